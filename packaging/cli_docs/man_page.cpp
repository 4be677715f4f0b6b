#include "packaging/cli_docs/man_page.h"

#include "cli/console_option_table.h"
#include "cli/console_synopsis.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorva {

namespace {

QString Roff(QString text) { return text.replace(u'-', QStringLiteral("\\-")); }

QString Bold(const QString& text) { return QStringLiteral("\\fB") + Roff(text) + QStringLiteral("\\fR"); }
QString Italic(const QString& text) { return QStringLiteral("\\fI") + Roff(text) + QStringLiteral("\\fR"); }

// "\fB\-j\fR\ \fIN\fR": an unpaddable space, so no line is broken inside it.
QString WordOf(const SynopsisWord& word) {
    return word.value.isEmpty() ? Bold(word.option) : Bold(word.option) + QStringLiteral("\\ ") + Italic(word.value);
}

// "\%" first: an item is never hyphenated (elsewhere in a word it would
// mark a place to hyphenate).
QString ItemOf(const SynopsisItem& item) {
    QStringList choices;
    for (const SynopsisWord& word : item.choices) choices.append(WordOf(word));
    return item.optional ? QStringLiteral("\\%[") + choices.join(u'|') + u']' : choices.join(QStringLiteral(" | "));
}

// "LIST [PATH...]": each upper-case word in italics.
QString OperandsOf(const QString& operands) {
    static const QRegularExpression kWord(QStringLiteral("([A-Z]+)"));
    return QString(operands).replace(kWord, QStringLiteral("\\fI\\1\\fR"));
}

// "\fB\-\-sums\fR or \fB\-\-check\fR".
QString ModesOf(unsigned modes) {
    QStringList names;
    for (const QString& name : ModeNames(modes)) names.append(Bold(name));
    return OneOf(names);
}

QString TagOf(const ConsoleOptionRow& row) {
    QString tag;
    if (row.shortName != 0) tag = Bold(QStringLiteral("-") + QLatin1Char(row.shortName)) + QStringLiteral(", ");
    tag += Bold(QStringLiteral("--") + QLatin1String(row.longName));
    if (row.valueName) tag += u' ' + Italic(QLatin1String(row.valueName));
    return tag;
}

// The block's line names, each in bold: ".BR path ," ... ".B xxh3", "and", ".B xxh128".
QString LineNames() {
    QStringList names;
    for (const OptionRow& row : kOptionTable) names.append(Roff(QLatin1String(row.lineName)));
    const QString last = names.takeLast();
    const QString nextToLast = names.takeLast();
    QString out;
    for (const QString& name : names) out += QStringLiteral(".BR ") + name + QStringLiteral(" ,\n");
    return out + QStringLiteral(".B ") + nextToLast + QStringLiteral("\nand\n.B ") + last;
}

// "md5, sha1, ... xxh3 and xxh128".
QString DigestNames() {
    QStringList names;
    for (const DigestRow& row : kDigestTable) names.append(Roff(QLatin1String(row.name)));
    return OneOf(names);
}

}  // namespace

QString ManSynopsis() {
    QStringList forms;
    for (const SynopsisForm& form : ConsoleSynopsis()) {
        QStringList items;
        for (const SynopsisItem& item : form.items) items.append(ItemOf(item));
        if (!form.operands.isEmpty()) items.append(OperandsOf(form.operands));
        // .SY hangs the lines of a long form under its first word, unadjusted.
        forms.append(QStringLiteral(".SY quorva-cli\n") + items.join(u'\n') + QStringLiteral("\n.YS"));
    }
    return forms.join(u'\n');
}

QString ManOptions() {
    QStringList entries;
    for (const ConsoleOptionRow& row : kConsoleOptionTable) {
        QString text = QLatin1String(row.manual);
        text.replace(QStringLiteral("{line-names}"), LineNames()).replace(QStringLiteral("{digests}"), DigestNames());
        if (SaysItsModes(row)) text = QStringLiteral("With ") + ModesOf(row.modes) + QStringLiteral(": ") + text;
        entries.append(QStringLiteral(".TP\n") + TagOf(row) + u'\n' + text);
    }
    return entries.join(u'\n');
}

}  // namespace quorva
