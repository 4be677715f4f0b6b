/*
 * Turns the rows of the console option table into the text with which bash, zsh and fish complete
 * quorva-cli's options. The public functions walk a table in its own order and join one piece per
 * row, or two where bash needs the short name as well; the helpers above them build those pieces
 * and quote them for the shell concerned. The zsh and fish pieces name the shell variables $lines
 * and $algorithms, which the script around them has to set. No state is kept between calls.
 */
#include "packaging/cli_docs/completions.h"

#include "cli/console_option_table.h"

#include <QStringList>

namespace quorva {

namespace {

QString ShortOf(const ConsoleOptionRow& row) { return QStringLiteral("-") + QLatin1Char(row.shortName); }
QString LongOf(const ConsoleOptionRow& row) { return QStringLiteral("--") + QLatin1String(row.longName); }

// What the completion says of an option, with the modes it goes with.
QString Summary(const ConsoleOptionRow& row) {
    const QString summary = QLatin1String(row.summary);
    return SaysItsModes(row) ? QStringLiteral("with ") + OneOf(ModeNames(row.modes)) + QStringLiteral(": ") + summary : summary;
}

// What follows an option: the bash script's word for it, or empty.
QString FollowerOf(const ConsoleOptionRow& row) {
    switch (row.value) {
    case OptionValue::LineNames: return QStringLiteral("lines");
    case OptionValue::Algorithm: return QStringLiteral("algorithm");
    case OptionValue::Number: return QStringLiteral("number");
    case OptionValue::Name: return QStringLiteral("name");
    case OptionValue::None: break;
    }
    // Reached only by an option without a value, so the group matters only when no value follows.
    return row.group == OptionGroup::Alone ? QStringLiteral("alone") : QString();
}

// Inside single quotes of zsh, and inside an _arguments description's brackets.
QString ZshQuoted(QString text) {
    // The quote goes first: it closes the string, adds an escaped quote and opens the string
    // again, and brings in no bracket for the later steps to change. For example, don't [x]
    // becomes don'\''t \[x\].
    return text.replace(u'\'', QStringLiteral("'\\''")).replace(u'[', QStringLiteral("\\[")).replace(u']', QStringLiteral("\\]"));
}

// The options that one option sets aside: itself, and the others of its group.
QString ZshExclusions(const ConsoleOptionRow& row) {
    // For _arguments, "-" in this list rules out the other options and "*" the remaining
    // arguments.
    if (row.group == OptionGroup::Alone) return QStringLiteral("(- *)");
    const bool grouped = row.group == OptionGroup::Report || row.group == OptionGroup::LineMark;
    // An ungrouped option with no short name has no second spelling to set aside.
    if (row.shortName == 0 && !grouped) return {};
    QStringList names;
    for (const ConsoleOptionRow& other : kConsoleOptionTable) {
        // An ungrouped row matches only itself, so letter a with long name sums gives (-a --sums);
        // a grouped row takes in both spellings of its whole group.
        if (&other != &row && (!grouped || other.group != row.group)) continue;
        if (other.shortName != 0) names.append(ShortOf(other));
        names.append(LongOf(other));
    }
    return u'(' + names.join(u' ') + u')';
}

// The part of an _arguments item after the description: a message, then what to complete. A number
// has only the message, as there is nothing to offer.
QString ZshValue(const ConsoleOptionRow& row) {
    switch (row.value) {
    case OptionValue::LineNames: return QStringLiteral(":line names:_values -s , \"line\" $lines");
    case OptionValue::Algorithm: return QStringLiteral(":algorithm:($algorithms)");
    case OptionValue::Name: return QStringLiteral(":") + QLatin1String(row.valueNeed) + QStringLiteral(":_files");
    case OptionValue::Number: return QStringLiteral(":") + QLatin1String(row.valueNeed);
    case OptionValue::None: break;
    }
    return {};
}

// With a short name the braces must stand outside the single quotes, so that zsh expands them into
// two items sharing exclusions and description: '(-a --sums)'{-a+,--sums=}'[...]'. The "+" lets
// the value follow in the same word or the next, the "=" after an equals sign or in the next word.
QString ZshSpec(const ConsoleOptionRow& row) {
    const bool valued = row.value != OptionValue::None;
    const QString longName = LongOf(row) + (valued ? QStringLiteral("=") : QString());
    const QString description = u'[' + ZshQuoted(Summary(row)) + u']' + ZshQuoted(ZshValue(row));
    const QString exclusions = ZshExclusions(row);
    if (row.shortName == 0) return u'\'' + exclusions + longName + description + u'\'';
    const QString shortName = ShortOf(row) + (valued ? QStringLiteral("+") : QString());
    return u'\'' + exclusions + QStringLiteral("'{") + shortName + u',' + longName + QStringLiteral("}'") + description + u'\'';
}

// Inside single quotes of fish.
QString FishQuoted(QString text) {
    // Backslashes are doubled first; the other way round, the one put before a quote would be
    // doubled too and the quote would end the string.
    return u'\'' + text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'")) + u'\'';
}

QString FishValue(const ConsoleOptionRow& row) {
    switch (row.value) {
    case OptionValue::LineNames:
        // Fish expands $lines inside the double quotes when the complete command is run, while the
        // parenthesised command stays text and runs at each completion. The list helper completes
        // names separated by commas.
        return QStringLiteral(" -x -a \"(__fish_complete_list , 'string split \\\" \\\" -- \\\"$lines\\\"')\"");
    case OptionValue::Algorithm: return QStringLiteral(" -x -a \"$algorithms\"");
    // -r asks for a value and -F offers files for it, even where file completion is otherwise
    // turned off; -x asks for a value and offers no files.
    case OptionValue::Name: return QStringLiteral(" -r -F");
    case OptionValue::Number: return QStringLiteral(" -x");
    case OptionValue::None: break;
    }
    return {};
}

}  // namespace

QString AlgorithmWords() {
    QStringList names;
    for (const DigestRow& row : kDigestTable) names.append(QLatin1String(row.name));
    return names.join(u' ');
}

QString LineWords() {
    QStringList names;
    for (const OptionRow& row : kOptionTable) names.append(QLatin1String(row.lineName));
    return names.join(u' ');
}

QString BashValues() {
    QStringList entries;
    for (const ConsoleOptionRow& row : kConsoleOptionTable) {
        const QString follower = FollowerOf(row);
        if (follower.isEmpty()) continue;
        entries.append(QStringLiteral("[") + LongOf(row) + QStringLiteral("]=") + follower);
        // The same follower is entered under the short spelling, since the script looks up the
        // word as it was typed.
        if (row.shortName != 0) entries.append(QStringLiteral("[") + ShortOf(row) + QStringLiteral("]=") + follower);
    }
    return entries.join(u' ');
}

QString BashOptions() {
    QStringList words;
    for (const ConsoleOptionRow& row : kConsoleOptionTable)
        words.append(LongOf(row) + (row.value != OptionValue::None ? QStringLiteral("=") : QString()));
    return words.join(u' ');
}

QString ZshOptions() {
    QStringList specs;
    // The last line also ends with a backslash, so the shell joins it to whatever the template
    // puts on the next line.
    for (const ConsoleOptionRow& row : kConsoleOptionTable) specs.append(QStringLiteral("  ") + ZshSpec(row) + QStringLiteral(" \\"));
    return specs.join(u'\n');
}

QString FishOptions() {
    QStringList lines;
    for (const ConsoleOptionRow& row : kConsoleOptionTable) {
        QString summary = Summary(row);
        // Done after the modes are put in front, so "with ..." becomes "With ...". The summary
        // must not be empty, as its first character is accessed directly.
        summary[0] = summary[0].toUpper();
        QString line = QStringLiteral("complete -c quorva-cli");
        if (row.shortName != 0) line += QStringLiteral(" -s ") + QLatin1Char(row.shortName);
        line += QStringLiteral(" -l ") + QLatin1String(row.longName) + FishValue(row) + QStringLiteral(" -d ") + FishQuoted(summary);
        lines.append(line);
    }
    return lines.join(u'\n');
}

}  // namespace quorva
