// What --help, the man page and the three shells' completions say of
// quorva-cli's options, read back from the texts the build made and held
// against the option table and the parser: an option added to one of them
// by hand, one left out, or a mode claimed that the parser refuses fails.

#include "cli/console_option_table.h"
#include "cli/console_options.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <set>
#include <string>
#include <vector>

using namespace quorva;

namespace {

using quorva::ConsoleOptionRow;
using quorva::kConsoleOptionTable;
using quorva::OptionValue;

QString Built(const char* relative) {
    QFile file(QStringLiteral(QUORVA_PACKAGING_DIR "/") + QLatin1String(relative));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
    return QString::fromUtf8(file.readAll());
}

std::string LongOf(const ConsoleOptionRow& row) { return std::string("--") + row.longName; }
std::string ShortOf(const ConsoleOptionRow& row) { return row.shortName ? std::string("-") + row.shortName : std::string(); }

// "-l, --length BITS", as the help and the man page tag an option.
std::string LabelOf(const ConsoleOptionRow& row) {
    std::string label = row.shortName ? ShortOf(row) + ", " : "";
    label += LongOf(row);
    if (row.valueName) label += std::string(" ") + row.valueName;
    return label;
}

const ConsoleOptionRow* RowSpelled(const QString& spelling) {
    for (const ConsoleOptionRow& row : kConsoleOptionTable)
        if (spelling.toStdString() == LongOf(row) || spelling.toStdString() == ShortOf(row)) return &row;
    return nullptr;
}

std::set<std::string> TableLongNames() {
    std::set<std::string> names;
    for (const ConsoleOptionRow& row : kConsoleOptionTable) names.insert(LongOf(row));
    return names;
}

// Roff as read: fonts and the no-hyphenation mark dropped, "\-" a hyphen.
QString Unroff(QString text) {
    static const QRegularExpression kFont(QStringLiteral(R"(\\f[BIRP])"));
    return text.remove(kFont).remove(QStringLiteral("\\%")).replace(QStringLiteral("\\-"), QStringLiteral("-")).replace(
        QStringLiteral("\\ "), QStringLiteral(" "));
}

// The options a text names, as spelled: "--sums", "-j".
QStringList OptionsIn(const QString& text) {
    static const QRegularExpression kOption(QStringLiteral(R"((?<![\w-])(--?[a-z0-9][a-z0-9-]*))"));
    QStringList options;
    for (const QRegularExpressionMatch& match : kOption.globalMatch(text)) options.append(match.captured(1));
    return options;
}

// The arguments that put the parser in a mode.
std::vector<std::string> ModeArguments(ConsoleMode mode) {
    switch (mode) {
    case ConsoleMode::Sums: return {"--sums", "blake2b"};
    case ConsoleMode::Check: return {"-c"};
    case ConsoleMode::Update: return {"--update", "L"};
    case ConsoleMode::Blocks: break;
    }
    return {};
}

// Whether the parser takes the option in the mode, given a value of its kind.
bool ParserTakes(ConsoleMode mode, const ConsoleOptionRow& row) {
    std::vector<std::string> words{"quorva-cli"};
    for (const std::string& word : ModeArguments(mode)) words.push_back(word);
    words.push_back(LongOf(row));
    switch (row.value) {
    case OptionValue::LineNames: words.push_back("md5"); break;
    case OptionValue::Algorithm: words.push_back("blake2b"); break;
    case OptionValue::Number: words.push_back("8"); break;
    case OptionValue::Name: words.push_back("L"); break;
    case OptionValue::None: break;
    }
    if (std::string_view(row.longName) != "files0-from") words.push_back("x");  // it takes no operand beside it
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    return ParseConsoleOptions(int(argv.size()), argv.data()).error.isEmpty();
}

// "with --sums or --check: " for an option that goes with some of the
// checksum modes only, from the modes the parser takes it in.
QString ModesSaid(const ConsoleOptionRow& row) {
    QStringList names;
    for (const ConsoleMode mode : {ConsoleMode::Sums, ConsoleMode::Check, ConsoleMode::Update})
        if (ParserTakes(mode, row)) names.append(mode == ConsoleMode::Check ? QStringLiteral("--check") : QString::fromStdString(ModeArguments(mode).front()));
    if (row.group == quorva::OptionGroup::Mode || ParserTakes(ConsoleMode::Blocks, row)) return {};
    const QString last = names.takeLast();
    return QStringLiteral("with ") + (names.isEmpty() ? last : names.join(u", ") + " or " + last) + ": ";
}

ConsoleMode ModeNamed(const QString& spelling) {
    if (spelling == u"--sums") return ConsoleMode::Sums;
    if (spelling == u"--check" || spelling == u"-c") return ConsoleMode::Check;
    if (spelling == u"--update") return ConsoleMode::Update;
    return ConsoleMode::Blocks;
}

// Each form of a synopsis: every option it names is one the parser takes in
// the form's mode; every option of the table is in some form.
void ExpectSynopsisTrue(const QStringList& forms, const char* where) {
    std::set<std::string> named;
    ASSERT_GE(forms.size(), 5) << where;
    for (const QString& form : forms) {
        const QStringList options = OptionsIn(form);
        ASSERT_FALSE(options.isEmpty()) << where << ": " << form.toStdString();
        const ConsoleMode mode = ModeNamed(options.front());
        const bool alone = RowSpelled(options.front()) && RowSpelled(options.front())->group == quorva::OptionGroup::Alone;
        for (const QString& option : options) {
            const ConsoleOptionRow* row = RowSpelled(option);
            ASSERT_TRUE(row) << where << " names " << option.toStdString() << ", which the table does not hold";
            named.insert(LongOf(*row));
            if (!alone && row->group != quorva::OptionGroup::Mode) {
                EXPECT_TRUE(ParserTakes(mode, *row)) << where << ": " << option.toStdString() << " in " << form.toStdString();
            }
        }
    }
    EXPECT_EQ(named, TableLongNames()) << where;
}

// The help's option entries: "  -l, --length BITS  text" as {label, text}.
std::vector<std::pair<std::string, QString>> HelpEntries(const QString& usage) {
    std::vector<std::pair<std::string, QString>> entries;
    const QString options = usage.section(QStringLiteral("\nOptions:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    for (const QString& line : options.split(u'\n')) {
        if (line.startsWith(QStringLiteral("  -"))) {
            const qsizetype end = line.indexOf(QStringLiteral("  "), 2);
            entries.push_back({line.mid(2, end < 0 ? -1 : end - 2).toStdString(), end < 0 ? QString() : line.mid(end).trimmed()});
        } else if (!entries.empty()) {
            entries.back().second += u' ' + line.trimmed();
        }
    }
    return entries;
}

}  // namespace

TEST(OptionDocs, HelpTagsEveryOptionOnceWithTheModesTheParserTakesItIn) {
    const QString usage = ConsoleUsage();
    const auto entries = HelpEntries(usage);
    ASSERT_EQ(entries.size(), kConsoleOptionTable.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ConsoleOptionRow& row = kConsoleOptionTable[i];
        EXPECT_EQ(entries[i].first, LabelOf(row));
        const QString said = ModesSaid(row);
        EXPECT_TRUE(said.isEmpty() ? !entries[i].second.startsWith(u"with ") : entries[i].second.startsWith(said))
            << LabelOf(row) << ": " << entries[i].second.toStdString();
    }
    // The synopsis: from "Usage:" to the first empty line, a form per "quorva-cli".
    QStringList forms;
    for (const QString& line : usage.section(QStringLiteral("\n\n"), 0, 0).split(u'\n')) {
        if (line.contains(QStringLiteral(" quorva-cli ")) || line.startsWith(QStringLiteral("Usage: quorva-cli")))
            forms.append(line.section(QStringLiteral("quorva-cli "), 1));
        else
            forms.back() += u' ' + line.trimmed();
    }
    ExpectSynopsisTrue(forms, "--help's synopsis");
    EXPECT_FALSE(usage.contains(QRegularExpression(QStringLiteral("\\{[a-z-]+\\}")))) << "a list left unfilled";
}

TEST(OptionDocs, ManPageTagsEveryOptionOnceWithTheModesTheParserTakesItIn) {
    const QString page = Built("quorva-cli.1");
    ASSERT_FALSE(page.isEmpty());
    const QString options = page.section(QStringLiteral("\n.SH OPTIONS\n"), 1).section(QStringLiteral("\n.SH "), 0, 0);
    const QStringList entries = options.split(QStringLiteral(".TP\n"), Qt::SkipEmptyParts);
    // The paragraph after the list (how options are read) is not an option.
    ASSERT_EQ(entries.size(), kConsoleOptionTable.size());
    for (std::size_t i = 0; i < kConsoleOptionTable.size(); ++i) {
        const ConsoleOptionRow& row = kConsoleOptionTable[i];
        EXPECT_EQ(Unroff(entries[int(i)].section(u'\n', 0, 0)).toStdString(), LabelOf(row));
        const QString text = Unroff(entries[int(i)].section(u'\n', 1));
        QString said = ModesSaid(row);
        if (!said.isEmpty()) said[0] = u'W';
        EXPECT_TRUE(said.isEmpty() ? !text.startsWith(u"With ") : text.startsWith(said)) << LabelOf(row) << ": " << text.left(80).toStdString();
    }
    const QString synopsis = page.section(QStringLiteral("\n.SH SYNOPSIS\n"), 1).section(QStringLiteral("\n.SH "), 0, 0);
    QStringList forms;
    for (const QString& form : synopsis.split(QStringLiteral(".SY quorva-cli\n"), Qt::SkipEmptyParts))
        forms.append(Unroff(form.section(QStringLiteral("\n.YS"), 0, 0)).replace(u'\n', u' '));
    ExpectSynopsisTrue(forms, "the man page's synopsis");
    EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("\\{[a-z-]+\\}|@[A-Z_]+@")))) << "a field left unfilled";
}

TEST(OptionDocs, EachShellOffersEveryOptionOfTheTableAndNoOther) {
    std::set<std::string> valued, alone;
    for (const ConsoleOptionRow& row : kConsoleOptionTable) {
        for (const std::string& spelling : {LongOf(row), ShortOf(row)}) {
            if (spelling.empty()) continue;
            if (row.value != OptionValue::None) valued.insert(spelling);
            if (row.group == quorva::OptionGroup::Alone) alone.insert(spelling);
        }
    }

    // bash: the words offered for "-", and what follows each option.
    const QString bash = Built("completion/bash/quorva-cli");
    const QString offered = bash.section(QStringLiteral("compgen -W '"), 1).section(u'\'', 0, 0);
    std::set<std::string> bashLong, bashValued, bashAlone;
    for (const QString& word : offered.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        bashLong.insert(word.chopped(word.endsWith(u'=') ? 1 : 0).toStdString());
        EXPECT_EQ(word.endsWith(u'='), valued.count(word.chopped(word.endsWith(u'=') ? 1 : 0).toStdString()) == 1) << word.toStdString();
    }
    EXPECT_EQ(bashLong, TableLongNames());
    static const QRegularExpression kFollower(QStringLiteral(R"(\[(-[^\]]+)\]=(\w+))"));
    for (const QRegularExpressionMatch& match : kFollower.globalMatch(bash)) {
        (match.captured(2) == u"alone" ? bashAlone : bashValued).insert(match.captured(1).toStdString());
    }
    EXPECT_EQ(bashValued, valued);
    EXPECT_EQ(bashAlone, alone);

    // zsh: one item a line between _arguments and the files' item.
    const QString zsh = Built("completion/zsh/_quorva-cli");
    std::set<std::string> zshLong;
    for (const QString& line : zsh.section(QStringLiteral("_arguments -s -S \\\n"), 1).split(u'\n')) {
        if (line.contains(QStringLiteral("'*:file:_files'")) || line.trimmed().isEmpty()) continue;
        // The names stand before the description's "[", the exclusions in "(...)" before them.
        const QString names = line.section(u'[', 0, 0).section(u')', -1);
        const QStringList spelled = OptionsIn(names);
        ASSERT_FALSE(spelled.isEmpty()) << line.toStdString();
        const ConsoleOptionRow* row = RowSpelled(spelled.last());
        ASSERT_TRUE(row) << line.toStdString();
        EXPECT_TRUE(zshLong.insert(LongOf(*row)).second) << "twice: " << line.toStdString();
        EXPECT_EQ(spelled.size(), row->shortName ? 2 : 1) << line.toStdString();
        EXPECT_EQ(names.contains(u'='), row->value != OptionValue::None) << line.toStdString();
    }
    EXPECT_EQ(zshLong, TableLongNames());

    // fish: one "complete" a line.
    const QString fish = Built("completion/fish/quorva-cli.fish");
    std::set<std::string> fishLong;
    static const QRegularExpression kComplete(QStringLiteral(R"(^complete -c quorva-cli(?: -s (\w))? -l ([\w-]+)( -[xr])?)"),
                                              QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : kComplete.globalMatch(fish)) {
        const ConsoleOptionRow* row = RowSpelled(QStringLiteral("--") + match.captured(2));
        ASSERT_TRUE(row) << match.captured(0).toStdString();
        EXPECT_TRUE(fishLong.insert(LongOf(*row)).second) << "twice: " << match.captured(0).toStdString();
        EXPECT_EQ(match.captured(1).toStdString(), row->shortName ? std::string(1, row->shortName) : std::string());
        EXPECT_EQ(!match.captured(3).isEmpty(), row->value != OptionValue::None) << match.captured(0).toStdString();
    }
    EXPECT_EQ(fish.count(QRegularExpression(QStringLiteral("^complete "), QRegularExpression::MultilineOption)), int(fishLong.size()));
    EXPECT_EQ(fishLong, TableLongNames());
}
