/*
 * Builds the --help and --version texts as plain strings and prints nothing itself. ConsoleUsage
 * puts the synopsis first, then the fixed description, one entry per row of the option table and
 * the fixed closing. Synopsis and entries go through Wrap, which takes its words from WordsOf and
 * breaks lines by counting columns. Text that must stay together carries kFixedSpace until Wrap,
 * as its last step, turns it into ordinary spaces.
 */
#include "cli/console_usage.h"

#include "cli/console_option_table.h"
#include "cli/console_synopsis.h"
#include "cli/sums_line.h"

#include "quorva_version.h"

#include <QStringList>

namespace quorva {

namespace {

using quorva::ConsoleOptionRow;

constexpr qsizetype kWidth = 79;        // the last column a line may fill
constexpr qsizetype kTextColumn = 16;   // where the options' texts start
// WordsOf cuts only at u' ', so this character passes through as part of a word, and Wrap counts
// it as the one column its space will fill.
constexpr QChar kFixedSpace = u'\x1e';  // a space no line is broken at; written as a space

// Goes out as it stands, never through Wrap: whoever edits it breaks the lines by hand within
// kWidth. It is read as Latin-1, so keep it to ASCII; a UTF-8 character would come out as several
// wrong ones.
const char* const kDescription =
    "Writes a checksum block for every file named or found below a named folder.\n"
    "Folders are walked recursively: sub-folders first, then the folder's own\n"
    "files, sorted by name. For blocks, hidden sub-folders are skipped and hidden\n"
    "files are listed; --sums, --update and --check --tree walk hidden\n"
    "sub-folders too. Anything else is taken as a file path as given; relative\n"
    "paths stay relative.\n"
    "\n"
    "Each block goes to standard output as UTF-8 with LF line ends, followed by one\n"
    "empty line; names that are not valid UTF-8 are written as their original\n"
    "bytes, and line breaks and control characters in names are shown as their\n"
    "Unicode control pictures (LF as U+240A). A file, or a folder, that cannot be\n"
    "read gets a failure text with the reason.\n"
    "\n"
    "Options may stand before, between or after the paths; '--' ends them. A long\n"
    "option may be shortened to any unambiguous start ('--ignore-m').\n";

const char* const kClosing =
    "While standard error is a terminal, a progress line shows there the bytes\n"
    "read of the bytes known ('+' while the total still grows), the speed and the\n"
    "time left.\n"
    "Ctrl-C stops the run before the next file: the file being read ends with its\n"
    "stop line; when no file is being read (no checksum line chosen) the output\n"
    "ends with the last whole block.\n"
    "\n"
    "Exit status: 0 every file hashed (--check: every listed file matched); 1 a\n"
    "file or folder was reported as a failure, or standard output could not be\n"
    "written; 2 usage error; 130 stopped by Ctrl-C.\n";

// The words of a text: cut at spaces, but a quoted example ('hex  path')
// stays whole, spaces and all.
QStringList WordsOf(const QString& text) {
    QStringList words;
    qsizetype i = 0;
    while (i < text.size()) {
        // Spaces between words are dropped and Wrap puts a single one back, so only a quoted word
        // keeps a run of spaces.
        if (text[i] == u' ') {
            ++i;
            continue;
        }
        qsizetype end = i;
        if (text[i] == u'\'') {
            // For 'hex  path', the search starts after the opening quote and end lands past the
            // closing one; the loop below then takes in the comma. A quote that is never closed
            // takes the rest of the text.
            const qsizetype close = text.indexOf(u'\'', i + 1);
            end = close < 0 ? text.size() : close + 1;
        }
        while (end < text.size() && text[end] != u' ') ++end;
        words.append(text.mid(i, end - i));
        i = end;
    }
    return words;
}

// Fills lines up to kWidth from column (where the text starts), later lines
// indented to indent; a list too long for a line is cut after a ',' or '|'.
QString Wrap(const QString& text, qsizetype column, qsizetype indent) {
    QString out;
    // The caller has already written column characters on this line; out holds only what follows
    // them.
    qsizetype used = column;
    bool lineEmpty = true;
    const auto newLine = [&] {
        out += u'\n' + QString(indent, u' ');
        used = indent;
        lineEmpty = true;
    };
    for (QString word : WordsOf(text)) {
        while (!word.isEmpty()) {
            // The space before a word counts too, unless the word opens the line. After an
            // overlong word room can be negative, and then nothing fits and a new line starts.
            const qsizetype room = kWidth - used - (lineEmpty ? 0 : 1);
            if (word.size() <= room) {
                out += (lineEmpty ? QString() : QStringLiteral(" ")) + word;
                used += word.size() + (lineEmpty ? 0 : 1);
                lineEmpty = false;
                break;
            }
            // A list longer than a whole line fills this one first.
            qsizetype cut = -1;
            // Only a word that would not fit on a fresh line is cut. With indent 16 a line has 63
            // columns: a word of 63 moves down whole, one of 64 is split at the last ',' or '|'
            // within room, which stays at the line's end.
            if (word.size() > kWidth - indent)
                for (qsizetype k = std::min(room, word.size()) - 1; k >= 0 && cut < 0; --k)
                    if (word[k] == u',' || word[k] == u'|') cut = k + 1;
            if (cut > 0) {
                out += (lineEmpty ? QString() : QStringLiteral(" ")) + word.left(cut);
                word = word.mid(cut);
                newLine();
                continue;
            }
            // Starting another line would gain no room for such a word, and the loop would not
            // end.
            if (lineEmpty) {  // longer than a line, with nowhere to cut
                out += word;
                used += word.size();
                lineEmpty = false;
                break;
            }
            newLine();
        }
    }
    // Must come last: a fixed space turned back earlier would be a place to break.
    return out.replace(kFixedSpace, u' ');
}

// The digests whose lines --sums writes in another form than GNU's.
QString OtherStyles() {
    QStringList sfv, tag;
    for (const quorva::DigestRow& row : quorva::kDigestTable) {
        if (quorva::StyleFor(row.kind, false) == quorva::SumsStyle::Sfv) sfv.append(QLatin1String(row.name));
        if (quorva::StyleFor(row.kind, false) == quorva::SumsStyle::Tag) tag.append(QLatin1String(row.name));
    }
    // Joined from a list so that an empty group leaves no stray comma behind.
    QStringList parts;
    if (!sfv.isEmpty()) parts.append(sfv.join(u',') + QStringLiteral(" writes SFV lines ('path HEX8')"));
    if (!tag.isEmpty()) parts.append(tag.join(u',') + QStringLiteral(" BSD lines, as its own tool writes them"));
    return parts.join(QStringLiteral(", "));
}

// The lines a block has when --lines is not given, kept on one line.
QString DefaultLines() {
    const LineOptionStates defaults = WindowDefaultOptions();
    QStringList names;
    for (const OptionRow& row : kOptionTable)
        if (defaults[OptionIndex(row.option)]) names.append(QLatin1String(row.lineName));
    // With commas between the names and a fixed space after the colon, the whole is one word to
    // WordsOf, so Wrap moves it to the next line rather than splitting it, as long as it fits
    // there.
    return QStringLiteral("(default:") + kFixedSpace + names.join(u',') + u')';
}

QString HelpText(const ConsoleOptionRow& row) {
    QString text = QLatin1String(row.help);
    // The table's help texts hold placeholders in braces, filled here from the engine's tables
    // before wrapping, since the lists change the lengths Wrap counts.
    text.replace(QStringLiteral("{lines}"), LineNameList())
        .replace(QStringLiteral("{default-lines}"), DefaultLines())
        .replace(QStringLiteral("{algorithms}"), DigestNameList(u'|'))
        .replace(QStringLiteral("{other-styles}"), OtherStyles());
    if (quorva::SaysItsModes(row)) text = QStringLiteral("with ") + quorva::OneOf(quorva::ModeNames(row.modes)) + ": " + text;
    return text;
}

// "  -l, --length BITS  text...": the text at column 16, or two spaces after
// a label too long for that.
QString OptionEntry(const ConsoleOptionRow& row) {
    QString entry = QStringLiteral("  ") + quorva::OptionLabel(row);
    // At least two spaces part label and text. An entry of 12 characters gets 4 and its text
    // starts at column 16; one of 19 gets two, and its text starts at 21 with later lines back at
    // 16.
    entry += entry.size() + 2 <= kTextColumn ? QString(kTextColumn - entry.size(), u' ') : QStringLiteral("  ");
    return entry + Wrap(HelpText(row), entry.size(), kTextColumn) + u'\n';
}

QString SynopsisText() {
    QString out;
    const QString lead = QStringLiteral("quorva-cli ");
    const std::vector<quorva::SynopsisForm> forms = quorva::ConsoleSynopsis();
    for (std::size_t i = 0; i < forms.size(); ++i) {
        // Seven spaces stand in for "Usage: ", so each form starts its items at column 18, and its
        // wrapped lines are indented to there as well.
        const QString start = (i == 0 ? QStringLiteral("Usage: ") : QString(7, u' ')) + lead;
        QStringList items;
        for (const quorva::SynopsisItem& item : forms[i].items) {
            QStringList choices;
            for (const quorva::SynopsisWord& word : item.choices)
                choices.append(word.value.isEmpty() ? word.option : word.option + kFixedSpace + word.value);
            // The brackets hold an optional choice together; a required one has none, so fixed
            // spaces around '|' keep it one word for Wrap.
            items.append(item.optional ? u'[' + choices.join(u'|') + u']' : choices.join(kFixedSpace + QStringLiteral("|") + kFixedSpace));
        }
        if (!forms[i].operands.isEmpty()) items.append(QString(forms[i].operands).replace(u' ', kFixedSpace));
        out += start + Wrap(items.join(u' '), start.size(), start.size()) + u'\n';
    }
    return out;
}

}  // namespace

QString ConsoleUsage() {
    QString usage = SynopsisText() + u'\n' + QLatin1String(kDescription) + QStringLiteral("\nOptions:\n");
    for (const ConsoleOptionRow& row : quorva::kConsoleOptionTable) usage += OptionEntry(row);
    return usage + u'\n' + QLatin1String(kClosing);
}

QString ConsoleVersion() { return QStringLiteral("quorva-cli %1\n").arg(QLatin1String(kQuorvaVersion)); }

}  // namespace quorva
