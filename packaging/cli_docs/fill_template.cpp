// Fills a template of quorva-cli's man page or of a shell completion with the
// parts made from the program's tables, so that neither can drift from them:
//   quorva_cli_docs TEMPLATE OUTPUT   each @NAME@ of TEMPLATE replaced (an unknown one is an error)
//   quorva_cli_docs algorithms|lines  the digests' or the block lines' names, on one line

#include "packaging/cli_docs/completions.h"
#include "packaging/cli_docs/man_page.h"

#include "quorva_version.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

namespace {

// The names a template may use between @ signs, each with the function that makes its text.
// Functions are stored rather than texts, so a part is made only when a template asks for it, and
// again for each time it appears. A new name must keep to capitals and underscores, or the pattern
// in Fill will not find it.
const std::map<QString, std::function<QString()>>& Fields() {
    static const std::map<QString, std::function<QString()>> fields{
        {QStringLiteral("PROJECT_VERSION"), [] { return QString::fromLatin1(kQuorvaVersion); }},
        {QStringLiteral("QUORVA_MAN_SYNOPSIS"), quorva::ManSynopsis},
        {QStringLiteral("QUORVA_MAN_OPTIONS"), quorva::ManOptions},
        {QStringLiteral("QUORVA_ALGORITHMS"), quorva::AlgorithmWords},
        {QStringLiteral("QUORVA_LINES"), quorva::LineWords},
        {QStringLiteral("QUORVA_BASH_VALUES"), quorva::BashValues},
        {QStringLiteral("QUORVA_BASH_OPTIONS"), quorva::BashOptions},
        {QStringLiteral("QUORVA_ZSH_OPTIONS"), quorva::ZshOptions},
        {QStringLiteral("QUORVA_FISH_OPTIONS"), quorva::FishOptions},
    };
    return fields;
}

// Returns the exit status: 0 when written, 1 after a message on stderr. The output is opened only
// once the whole text is filled, so an unknown field leaves an existing output as it was.
int Fill(const char* templatePath, const char* outputPath) {
    QFile in(QString::fromLocal8Bit(templatePath));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "quorva_cli_docs: %s: %s\n", templatePath, qPrintable(in.errorString()));
        return 1;
    }
    const QString text = QString::fromUtf8(in.readAll());
    // Text between @ signs with small letters, digits or spaces does not match and is copied
    // unchanged.
    static const QRegularExpression kField(QStringLiteral("@([A-Z_]+)@"));
    QString filled;
    qsizetype done = 0;
    // Matches are sought in the template alone, so an @NAME@ inside a text put in is not replaced
    // in turn.
    for (const QRegularExpressionMatch& match : kField.globalMatch(text)) {
        const auto field = Fields().find(match.captured(1));
        if (field == Fields().end()) {
            std::fprintf(stderr, "quorva_cli_docs: %s: unknown field @%s@\n", templatePath, qPrintable(match.captured(1)));
            return 1;
        }
        // Copies the text since the last field, then the field's own. In "a @QUORVA_LINES@ b" the
        // match starts at 2 and ends at 16: "a " is copied, done becomes 16, and " b" is added
        // after the loop.
        filled += text.mid(done, match.capturedStart() - done) + field->second();
        done = match.capturedEnd();
    }
    filled += text.mid(done);
    QFile out(QString::fromLocal8Bit(outputPath));
    // QFile buffers what is written, so a full disk may show only at the flush; without it the
    // failure would be met at closing, after success was returned.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(filled.toUtf8()) < 0 || !out.flush()) {
        std::fprintf(stderr, "quorva_cli_docs: %s: %s\n", outputPath, qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Two arguments are always taken as paths, even when the first is "algorithms" or "lines".
    if (argc == 3) return Fill(argv[1], argv[2]);
    if (argc == 2 && (std::strcmp(argv[1], "algorithms") == 0 || std::strcmp(argv[1], "lines") == 0)) {
        const QString words = std::strcmp(argv[1], "algorithms") == 0 ? quorva::AlgorithmWords() : quorva::LineWords();
        std::printf("%s\n", qPrintable(words));
        return 0;
    }
    std::fprintf(stderr, "usage: quorva_cli_docs TEMPLATE OUTPUT | algorithms | lines\n");
    return 2;
}
