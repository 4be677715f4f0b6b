/*
 * Turns the command line into a ConsoleOptions record and writes the help text; a mistake comes
 * back as a message in options.error, and nothing is printed here. getopt_long returns one option
 * at a time, OptionTaker stores each, and the first error ends the reading. Rules that depend on
 * the whole command line wait for ConflictError, and the default operand is filled in after that.
 * Help and error messages take their names from the same tables the parsing looks in, so they
 * cannot drift apart. getopt_long keeps its place in global variables, so two parses must not run
 * at the same time.
 */
#include "cli/console_options.h"

#include "cli/sums_line.h"

#include "platform/path_codec.h"
#include "quorva_version.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// ConsoleUsage fills the markers: %1 the line names, %2 the digest names, %3 the default lines, %4
// the digests with other line styles. %1 and %2 stand at the very start of their lines because
// WrapList brings the indent itself. Any further '%' followed by a digit in this text would be
// read as a marker too.
const char* const kUsageTemplate =
    "Usage: quorva-cli [--lines LIST] [-j N] PATH...\n"
    "       quorva-cli --sums ALGO [--tag] [-b|-t] [-z] [--base64] [-l BITS] PATH...\n"
    "       quorva-cli --check [--quiet|--status|-w] [--ignore-missing] [--strict]\n"
    "                  [-a ALGO] [-l BITS] [-z] [--tree] [FILE...]\n"
    "       quorva-cli --update LIST [--prune] [-a ALGO] [-z] [PATH...]\n"
    "       quorva-cli --help | --version\n"
    "\n"
    "Writes a checksum block for every file named or found below a named folder.\n"
    "Folders are walked recursively: sub-folders first, then the folder's own\n"
    "files, sorted by name; hidden sub-folders are skipped, hidden files are\n"
    "listed. Anything else is taken as a file path as given; relative paths stay\n"
    "relative.\n"
    "\n"
    "Each block goes to standard output as UTF-8 with LF line ends, followed by one\n"
    "empty line; names that are not valid UTF-8 are written as their original\n"
    "bytes, and line breaks and control characters in names are shown as their\n"
    "Unicode control pictures (LF as U+240A). A file, or a folder, that cannot be\n"
    "read gets a failure text with the reason.\n"
    "\n"
    "Options may stand before, between or after the paths; '--' ends them. A long\n"
    "option may be shortened to any unambiguous start ('--ignore-m').\n"
    "\n"
    "Options:\n"
    "  --lines LIST  comma-separated subset of\n"
    "%1\n"
    "                (default: %3).\n"
    "                The name line is always there; 'path' shows the whole path\n"
    "                instead of the name; '' or 'none' leaves the name line alone.\n"
    "                The other digests' lines follow the CRC-32 line.\n"
    "  --sums ALGO   write a checksum file instead, in the same order: one line per\n"
    "                file, 'hex  path'. ALGO is one of\n"
    "%2;\n"
    "                %4.\n"
    "                A file that fails is named on standard error with the reason.\n"
    "  --tag         with --sums: BSD lines, 'SHA256 (path) = hex'.\n"
    "  -b, --binary  with --sums: 'hex *path', as sha256sum -b writes; -t, --text\n"
    "                goes back to 'hex  path'. The checksums are the same; --check\n"
    "                takes both and reads either form.\n"
    "  -z, --zero    with --sums, --check or --update: lines end with NUL, not LF,\n"
    "                and names are not escaped (with --check: the lists read and the\n"
    "                verdicts).\n"
    "  --base64      with --sums: digests in base64, as cksum --base64 writes them.\n"
    "  -l, --length BITS  with --sums blake2b or --check: BLAKE2b's digest length,\n"
    "                a multiple of 8 up to 512 (0: the whole 512), as b2sum -l.\n"
    "  -c, --check   verify checksum files (GNU, BSD tag or SFV lines; '-' or no\n"
    "                FILE reads standard input). The algorithm comes from the tag,\n"
    "                else the list's file name (SHA256SUMS, B2SUMS, *.sha384, *.sfv,\n"
    "                ...), else the digest's length: the file is hashed with\n"
    "                every cryptographic algorithm of that length and the one\n"
    "                that matches is taken (crc32 and xxHash only when named).\n"
    "                Digests may be hex or base64. Relative names are taken from\n"
    "                the current folder. Writes 'path: OK', 'path: FAILED' or\n"
    "                'path: FAILED open or read' per file and a summary on standard\n"
    "                error.\n"
    "  -a, --algorithm ALGO  with --check or --update: every line is ALGO; a tag\n"
    "                naming another algorithm makes the line improperly formatted.\n"
    "  --quiet       with --check: no OK lines.\n"
    "  --status      with --check: nothing on standard output; see the exit status.\n"
    "  -w, --warn    with --check: name each improperly formatted line, not only\n"
    "                their number. Of --quiet, --status and -w the last one holds.\n"
    "  --ignore-missing  with --check: pass over listed files that do not exist.\n"
    "  --strict      with --check: an improperly formatted line fails the check.\n"
    "  --tree        with --check: also name the files below the PATHs that no list\n"
    "                names, and the listed files that only moved.\n"
    "  --update LIST  add a line to LIST for every file below the PATHs (default:\n"
    "                the current folder) that it does not name, in the list's own\n"
    "                form; the lines already there stay as they are.\n"
    "  --prune       with --update: also drop the lines of files that are gone.\n"
    "  --files0-from F  take the PATHs (with --check the FILEs) from F, each ended\n"
    "                by a NUL, as find -print0 writes them; '-' reads standard\n"
    "                input. No PATH may be given beside it.\n"
    "  -j, --jobs N  read up to N files at once; -j 1 reads one file at a time, in\n"
    "                list order. By default the hashing uses every core, and the\n"
    "                reading follows the storage: small files in batches, big\n"
    "                ones one at a time on a disk that rotates, many requests\n"
    "                at once on a network or FUSE file system.\n"
    "  -h, --help    show this text.\n"
    "  --version     show the version.\n"
    "\n"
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

// The digests whose lines --sums writes in another form than GNU's.
QString OtherStyles() {
    QStringList sfv, tag;
    for (const quorva::DigestRow& row : quorva::kDigestTable) {
        if (row.plainStyle == quorva::SumsStyle::Sfv) sfv.append(QLatin1String(row.name));
        if (row.plainStyle == quorva::SumsStyle::Tag) tag.append(QLatin1String(row.name));
    }
    // A style that no digest has leaves no part behind. The separator carries the line break and
    // 16 blanks, since the template indents only the first part.
    QStringList parts;
    if (!sfv.isEmpty()) parts.append(sfv.join(u',') + QStringLiteral(" writes SFV lines ('path HEX8')"));
    if (!tag.isEmpty()) parts.append(tag.join(u',') + QStringLiteral(" BSD lines, as its own tool writes them"));
    return parts.join(QStringLiteral(",\n                "));
}

// The caller picks the separator: '|' for the help, where WrapList splits at it again, and ',' for
// error messages.
QString DigestNameList(QChar separator) {
    QStringList names;
    for (const quorva::DigestRow& row : quorva::kDigestTable) names.append(QLatin1String(row.name));
    return names.join(separator);
}

// A list of names cut after a separator into lines that fit the help's
// 80 columns, each indented as the options' descriptions are.
QString WrapList(const QString& list, QChar separator) {
    // Must equal the column at which the descriptions start in kUsageTemplate.
    constexpr qsizetype kIndent = 16;
    constexpr qsizetype kWidth = 79;
    const QString indent(kIndent, u' ');
    QString wrapped = indent;
    qsizetype lineStart = 0;
    const QStringList names = list.split(separator);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The separator stays with the name before it, so a wrapped line ends with it and never
        // starts with it. The last name gets none, because the template goes on with its own
        // punctuation.
        const QString item = names[i] + (i + 1 < names.size() ? QString(separator) : QString());
        // lineStart is the index in wrapped where the current line begins, so the difference is
        // the line's width with its indent. At 75 columns, an item of 7 would reach 82, more than
        // 79, and moves to a new line. An item is never cut: one longer than 63 still overruns its
        // line.
        if (wrapped.size() - lineStart + item.size() > kWidth) {
            wrapped += u'\n';
            lineStart = wrapped.size();
            wrapped += indent;
        }
        wrapped += item;
    }
    return wrapped;
}

// The lines a block has when --lines is not given.
QString DefaultLineList() {
    // Reads the defaults from WindowDefaultOptions rather than repeating them, so the help follows
    // a change there. The names come in the order of kOptionTable.
    const LineOptionStates defaults = WindowDefaultOptions();
    QStringList names;
    for (const OptionRow& row : kOptionTable)
        if (defaults[OptionIndex(row.option)]) names.append(QLatin1String(row.lineName));
    return names.join(u',');
}

}  // namespace

// The arg() call with four arguments replaces the markers in one pass, so text put in for one
// marker is not searched for the next. Chained single calls would lose that.
QString ConsoleUsage() {
    return QString::fromUtf8(kUsageTemplate)
        .arg(WrapList(LineNameList(), u','), WrapList(DigestNameList(u'|'), u'|'), DefaultLineList(), OtherStyles());
}
// The result is itself a valid value for --lines, and the comma is also where the help wraps it.
QString LineNameList() {
    QStringList names;
    for (const OptionRow& row : kOptionTable) names.append(QLatin1String(row.lineName));
    return names.join(u',');
}

// Clears lines before reading, so the list replaces what was set and does not add to it; of two
// --lines the last one counts alone. When it returns false, the names before the unknown one are
// already set, so lines must not be used then.
bool ParseLineList(const QString& list, LineOptionStates& lines, QString& error) {
    lines.fill(false);
    // Nothing chosen, or "none": the block is the name line alone.
    const QString whole = list.trimmed().toLower();
    // 'none' has this meaning only as the whole value. Inside a longer list it is looked up like
    // any other name.
    if (whole.isEmpty() || whole == u"none") return true;
    for (const QString& item : list.split(u',')) {
        const QString name = item.trimmed().toLower();
        const OptionRow* found = nullptr;
        for (const OptionRow& row : kOptionTable)
            if (name == QLatin1String(row.lineName)) found = &row;
        if (!found) {
            // Shows the item as it was typed, before trimming and lower-casing, so the user can
            // find it in the command.
            error = QStringLiteral("unknown line '%1' in --lines (choose from %2)").arg(item, LineNameList());
            return false;
        }
        lines[OptionIndex(found->option)] = true;
    }
    return true;
}

// Writes kind only when the name is found, and error only when it is not. option is the spelling
// the message names, so that --sums and -a can share this lookup.
bool ParseDigestName(const QString& name, quorva::DigestKind& kind, QString& error, const char* option) {
    if (const quorva::DigestRow* row = quorva::FindDigestByName(name.toStdString())) {
        kind = row->kind;
        return true;
    }
    error = QStringLiteral("unknown algorithm '%1' for %2 (choose from %3)").arg(name, QLatin1String(option), DigestNameList(u','));
    return false;
}

QString ConsoleVersion() { return QStringLiteral("quorva-cli %1\n").arg(QLatin1String(kQuorvaVersion)); }

namespace {

// The modes an option goes with.
enum : unsigned { kInBlocks = 1, kInSums = 2, kInCheck = 4, kInUpdate = 8, kInEvery = 15 };

// Options without a letter return a value past every letter.
enum : int {
    // Letters fit in an unsigned char, so values from UCHAR_MAX + 1 up cannot meet one, and a
    // single switch can serve letters and long-only options. The values only have to differ from
    // each other; their order means nothing.
    kLines = UCHAR_MAX + 1,
    kSums,
    kTag,
    kBase64,
    kQuiet,
    kStatus,
    kIgnoreMissing,
    kStrict,
    kTree,
    kUpdate,
    kPrune,
    kFiles0From,
    kVersion,
};

// The letters; the leading ':' makes a missing value its own return, and no
// message is printed by getopt itself.
constexpr char kShortOptions[] = ":a:bchj:l:tzw";

// With a null flag pointer getopt_long returns the last column, so '--zero' and '-z' arrive as the
// same value. A new option needs a row here, a case in Take or TakeSwitch, and one in ModesOf
// unless it goes with every mode; one with a value also needs its wording in ValueName. The row of
// nulls ends the table for getopt_long and for the loops below.
constexpr option kLongOptions[] = {
    {"algorithm", required_argument, nullptr, 'a'},
    {"base64", no_argument, nullptr, kBase64},
    {"binary", no_argument, nullptr, 'b'},
    {"check", no_argument, nullptr, 'c'},
    {"files0-from", required_argument, nullptr, kFiles0From},
    {"help", no_argument, nullptr, 'h'},
    {"ignore-missing", no_argument, nullptr, kIgnoreMissing},
    {"jobs", required_argument, nullptr, 'j'},
    {"length", required_argument, nullptr, 'l'},
    {"lines", required_argument, nullptr, kLines},
    {"prune", no_argument, nullptr, kPrune},
    {"quiet", no_argument, nullptr, kQuiet},
    {"status", no_argument, nullptr, kStatus},
    {"strict", no_argument, nullptr, kStrict},
    {"sums", required_argument, nullptr, kSums},
    {"tag", no_argument, nullptr, kTag},
    {"text", no_argument, nullptr, 't'},
    {"tree", no_argument, nullptr, kTree},
    {"update", required_argument, nullptr, kUpdate},
    {"version", no_argument, nullptr, kVersion},
    {"warn", no_argument, nullptr, 'w'},
    {"zero", no_argument, nullptr, 'z'},
    {nullptr, 0, nullptr, 0},
};

// The modes each option goes with; an option not named here goes with every mode.
unsigned ModesOf(int value) {
    // ConflictError tests these bits against the bit of the chosen mode. For '-l' they are 2 | 4 =
    // 6: 6 & 4 lets it pass with --check, while 6 & 8 is 0 and refuses it with --update.
    switch (value) {
    case kLines: return kInBlocks;
    case kTag:
    case kBase64: return kInSums;
    case 'b':
    case 't':
    case 'l': return kInSums | kInCheck;
    case 'z': return kInSums | kInCheck | kInUpdate;
    case 'a': return kInCheck | kInUpdate;
    case 'w':
    case kQuiet:
    case kStatus:
    case kIgnoreMissing:
    case kStrict:
    case kTree: return kInCheck;
    case kPrune: return kInUpdate;
    // The options that choose a mode land here as well. Two of them that clash are reported by
    // SetMode, not by these bits.
    default: return kInEvery;
    }
}

// Finds letters too: 'a' gives the row of --algorithm. An unknown letter gives nullptr, which
// RefusedOption uses to tell the cases apart.
const option* LongOptionOf(int value) {
    for (const option* row = kLongOptions; row->name; ++row)
        if (row->val == value) return row;
    return nullptr;
}

// What the argument that names a value is called in messages.
const char* ValueName(int value) {
    // Meant for options that take a value; the default serves --files0-from.
    switch (value) {
    case kLines: return "a LIST";
    case kSums:
    case 'a': return "an ALGO";
    case 'j': return "a number N";
    case 'l': return "a number of BITS";
    case kUpdate: return "a LIST";
    default: return "a FILE";
    }
}

// Empty for Blocks, the mode that no option selects, so callers must not build a message from it.
// There is no default label, which lets a compiler point out an enumerator added later and not
// handled.
QString ModeName(ConsoleMode mode) {
    switch (mode) {
    case ConsoleMode::Sums: return QStringLiteral("--sums");
    case ConsoleMode::Check: return QStringLiteral("--check");
    case ConsoleMode::Update: return QStringLiteral("--update");
    case ConsoleMode::Blocks: break;
    }
    return {};
}

unsigned ModeBit(ConsoleMode mode) {
    switch (mode) {
    case ConsoleMode::Sums: return kInSums;
    case ConsoleMode::Check: return kInCheck;
    case ConsoleMode::Update: return kInUpdate;
    case ConsoleMode::Blocks: break;
    }
    return kInBlocks;
}

// "--sums", "--sums or --check", "--sums, --check or --update".
QString WhereItGoes(unsigned modes) {
    QStringList names;
    for (const ConsoleMode mode : {ConsoleMode::Sums, ConsoleMode::Check, ConsoleMode::Update})
        if (modes & ModeBit(mode)) names.append(ModeName(mode));
    // takeLast() needs a name in the list, so modes must hold a bit other than kInBlocks.
    // ConflictError keeps to this by answering for block-only options before it calls here.
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(u", ") + QStringLiteral(" or ") + last;
}

// Clears all three reports before setting the chosen one, which makes the last of --quiet,
// --status and -w hold. ignoreMissing and strict are left as they are.
void ReportWith(CheckFlags& check, bool CheckFlags::*chosen) {
    check.quiet = check.status = check.warn = false;
    check.*chosen = true;
}

// A whole decimal number from low to high, or nullopt.
std::optional<int> ParseCount(const char* text, int low, int high) {
    // strtol would skip leading blanks and take a sign, so the first character must be a digit.
    // This refuses '', ' 5', '+5' and '-1'.
    if (*text < '0' || *text > '9') return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so an old value would make a
    // good number look bad.
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    // *end catches trailing text: '12x' stops at the 'x' and is refused. The range is tested on
    // the long, before the cast, and low and high are ints, so the cast loses nothing.
    if (errno != 0 || *end != '\0' || number < low || number > high) return std::nullopt;
    return int(number);
}

// An option as the user gave it, and the modes it goes with.
struct GivenOption {
    // A shortened long option is kept under its full name, '--len' as '--length', and a letter as
    // '-l'. ConflictError compares with these two forms.
    QString spelling;
    unsigned modes;
};

// Takes each option that getopt_long returns into the options, and keeps
// what the mode rules check once every option is read.
class OptionTaker {
public:
    explicit OptionTaker(ConsoleOptions& options) : options_(options) {}

    // argument is null for an option without a value. Problems go into options_.error and nothing
    // is returned, so the caller has to look there before it takes the next option.
    void Take(int value, const char* argument, const QString& spelling) {
        given.append({.spelling = spelling, .modes = ModesOf(value)});
        // A name that is empty names nothing: "--update=" is a LIST missing.
        if (argument && *argument == '\0' && (value == kUpdate || value == kFiles0From)) {
            options_.error = QStringLiteral("%1 needs %2").arg(spelling, QLatin1String(ValueName(value)));
            return;
        }
        // The decoded text serves names and messages. File names do not come from it: --update and
        // --files0-from hand their raw bytes to PathFromBytes, as the operands do.
        const QString text = argument ? QString::fromLocal8Bit(argument) : QString();
        switch (value) {
        case 'h': options_.help = true; break;
        case kVersion: options_.version = true; break;
        // The result can be dropped because the loop in ParseConsoleOptions looks at the error
        // text. '--lines=' is no error here: it leaves the name line alone.
        case kLines: ParseLineList(text, options_.lines, options_.error); break;
        case kSums:
            SetMode(ConsoleMode::Sums);
            // Looks up the name only if the mode was accepted, so an unknown algorithm cannot
            // overwrite the message about two modes.
            if (options_.error.isEmpty()) ParseDigestName(text, options_.sumsKind, options_.error);
            break;
        case 'c': SetMode(ConsoleMode::Check); break;
        case kUpdate:
            SetMode(ConsoleMode::Update);
            options_.updateList = quorva::PathFromBytes(QByteArray(argument));
            break;
        case kFiles0From: options_.files0From = quorva::PathFromBytes(QByteArray(argument)); break;
        case 'a': TakeAlgorithm(text, spelling); break;
        case 'j': TakeJobs(argument); break;
        case 'l': TakeLength(argument); break;
        default: TakeSwitch(value);
        }
    }

    // The order decides which option a message names: ConflictError reports the first one that
    // does not fit.
    QList<GivenOption> given;  // in the order given

private:
    void TakeSwitch(int value) {
        // Only options without a value come here. -b and -t write the same flag, so the later one
        // holds.
        switch (value) {
        case kTag: options_.tag = true; break;
        case 'b': options_.binary = true; break;
        case 't': options_.binary = false; break;
        case 'z': options_.zero = true; break;
        case kBase64: options_.base64 = true; break;
        case kQuiet: ReportWith(options_.check, &CheckFlags::quiet); break;
        case kStatus: ReportWith(options_.check, &CheckFlags::status); break;
        case 'w': ReportWith(options_.check, &CheckFlags::warn); break;
        case kIgnoreMissing: options_.check.ignoreMissing = true; break;
        case kStrict: options_.check.strict = true; break;
        case kTree: options_.tree = true; break;
        case kPrune: options_.prune = true; break;
        }
    }

    void TakeAlgorithm(const QString& name, const QString& spelling) {
        quorva::DigestKind kind{};
        // The local kind keeps a failed lookup from setting algorithm, whose being empty means
        // that none was named. The bytes behind qPrintable live until the end of this condition,
        // which is long enough for the call.
        if (ParseDigestName(name, kind, options_.error, qPrintable(spelling))) options_.check.algorithm = kind;
    }

    void TakeJobs(const char* argument) {
        // '-j 0' is refused: asking for the default means leaving the option out.
        if (const std::optional<int> jobs = ParseCount(argument, 1, INT_MAX)) {
            options_.jobs = *jobs;
            return;
        }
        options_.error = QStringLiteral("invalid number of jobs: '%1' (a whole number from 1)").arg(QString::fromLocal8Bit(argument));
    }

    // As b2sum -l: a multiple of 8 up to the digest's 512 bits, 0 the whole.
    void TakeLength(const char* argument) {
        const std::optional<int> bits = ParseCount(argument, 0, 512);
        // 256 passes, 260 fails because 260 % 8 is 4, and 520 already failed the range. A 0 is
        // stored as 0 and not turned into 512 here.
        if (bits && *bits % 8 == 0) {
            options_.lengthBits = *bits;
            return;
        }
        options_.error = QStringLiteral("invalid length: '%1' (a multiple of 8 up to 512)").arg(QString::fromLocal8Bit(argument));
    }

    void SetMode(ConsoleMode mode) {
        // Naming the same mode twice is allowed. With --update the later LIST then replaces the
        // earlier one.
        if (options_.mode != ConsoleMode::Blocks && options_.mode != mode) {
            // The smaller enumerator is named first, so the message reads the same whichever of
            // the two options was typed first.
            const ConsoleMode first = std::min(options_.mode, mode);
            options_.error = QStringLiteral("%1 and %2 cannot be combined").arg(ModeName(first), ModeName(std::max(options_.mode, mode)));
        }
        options_.mode = mode;
    }

    ConsoleOptions& options_;
};

// The message for an option getopt_long refused: unknown, ambiguous, given a
// value it does not take, or missing its value. element is the argument it
// was reading when the value was missing or the long option was refused.
QString RefusedOption(int result, const char* element) {
    // For a long option that lacks its value or was given an unwanted one, getopt_long leaves the
    // option's table value in optopt; for an unknown or ambiguous long name it leaves 0. For a
    // letter optopt is the letter.
    const option* row = optopt != 0 ? LongOptionOf(optopt) : nullptr;
    if (result == ':') {
        // A letter such as 'l' has a row too, so the row alone cannot tell how the option was
        // typed; the element's two dashes can. For '-zl' at the end of the line the message names
        // '-l'.
        const bool isLong = std::strncmp(element, "--", 2) == 0;
        const QString spelling = isLong && row ? QStringLiteral("--") + QLatin1String(row->name)
                                               : QStringLiteral("-") + QLatin1Char(char(optopt));
        return QStringLiteral("%1 needs %2").arg(spelling, QLatin1String(ValueName(optopt)));
    }
    // An unknown letter is never one of the table's values; a long option
    // given a value it does not take is.
    if (row) return QStringLiteral("--%1 takes no value").arg(QLatin1String(row->name));
    // Must come before the code below, which skips two dashes in element. With optopt at 0 the
    // refused element is a long option and has them.
    if (optopt != 0) return QStringLiteral("unknown option '-%1'").arg(QString::fromLocal8Bit(QByteArray(1, char(optopt))));
    // getopt_long says the same for an unknown name and an ambiguous start.
    const std::size_t length = std::strcspn(element + 2, "=");
    // Only the part before '=' is compared. '--st' matches --status and --strict and is called
    // ambiguous, while '--foo' matches none and is unknown. A single match does not arise, since
    // getopt_long would have accepted it.
    QStringList matches;
    for (const option* candidate = kLongOptions; candidate->name; ++candidate)
        if (std::strncmp(candidate->name, element + 2, length) == 0) matches.append(QStringLiteral("--") + QLatin1String(candidate->name));
    if (matches.size() > 1)
        return QStringLiteral("option '%1' is ambiguous; possibilities: %2")
            .arg(QString::fromLocal8Bit(element, int(length) + 2), matches.join(u' '));
    return QStringLiteral("unknown option '%1'").arg(QString::fromLocal8Bit(element));
}

// The choices that do not fit together, found once everything is read.
QString ConflictError(const ConsoleOptions& options, const QList<GivenOption>& given) {
    // Options for blocks alone need their own sentence, because the blocks mode has no option that
    // WhereItGoes could name.
    if (options.mode != ConsoleMode::Blocks)
        for (const GivenOption& option : given)
            if (option.modes == kInBlocks)
                return QStringLiteral("%1 goes with neither --sums, --check nor --update").arg(option.spelling);
    const unsigned mode = ModeBit(options.mode);
    // With '--sums sha256 --strict' the mode is 2 and --strict has 4, so the answer is '--strict
    // only goes with --check'. Without a mode option the bit is 1, and '-z' gets all three modes
    // named.
    for (const GivenOption& option : given)
        if ((option.modes & mode) == 0) return QStringLiteral("%1 only goes with %2").arg(option.spelling, WhereItGoes(option.modes));
    // BLAKE2b is the one digest with a length to choose, as b2sum has it.
    const bool blake2b = options.mode == ConsoleMode::Sums ? options.sumsKind == quorva::DigestKind::BLAKE2b
                                                            : options.check.algorithm.value_or(quorva::DigestKind::BLAKE2b) ==
                                                                  quorva::DigestKind::BLAKE2b;
    // A check without -a counts as BLAKE2b here, since its lines may still turn out to be that.
    // The search goes through the given options and not lengthBits, so '-l 0' is refused for
    // another digest as well.
    if (!blake2b)
        for (const GivenOption& option : given)
            if (option.spelling == u"-l" || option.spelling == u"--length")
                return QStringLiteral("%1 only goes with blake2b").arg(option.spelling);
    if (options.base64 && options.mode == ConsoleMode::Sums &&
        quorva::StyleFor(options.sumsKind, options.tag) == quorva::SumsStyle::Sfv)
        return QStringLiteral("--base64 does not go with SFV lines (add --tag)");
    // As du: names come either from the command line or from the file. With
    // --check --tree the one operand is the list, the names are the tree's.
    const qsizetype operandsBesideNames = options.mode == ConsoleMode::Check && options.tree ? 1 : 0;
    // '--check LIST --tree --files0-from F' has one operand, not more than 1, and passes; a second
    // one is named through at(1). Everywhere else the first operand is already too many. The size
    // test also keeps the index within the list.
    if (!options.files0From.isEmpty() && options.paths.size() > operandsBesideNames)
        return QStringLiteral("extra operand '%1'\nfile operands cannot be combined with --files0-from")
            .arg(options.paths.at(operandsBesideNames));
    // --check and --sums without a FILE or PATH read standard input, as
    // coreutils' checkers do; --update walks the current folder.
    if (options.help || options.version || !options.paths.isEmpty() || !options.files0From.isEmpty() ||
        options.mode != ConsoleMode::Blocks)
        return {};
    // Reached only in the blocks mode, with no operand, no --files0-from and neither --help nor
    // --version.
    return QStringLiteral("no PATH given");
}

}  // namespace

// The caller must test error before using any other field: after a refused option the record is
// returned half filled, without operands or the default.
ConsoleOptions ParseConsoleOptions(int argc, const char* const* argv) {
    ConsoleOptions options;
    OptionTaker taker(options);
    // getopt_long moves the paths behind the options in the array it is
    // given, so it gets a copy; the strings themselves are never written.
    std::vector<char*> arguments;
    // The cast is needed because getopt_long takes pointers to non-const char. Only the pointers
    // in this vector change places; the caller's argv keeps its order.
    for (int i = 0; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
    arguments.push_back(nullptr);
    // Without this a second call in the same process would go on where the first one stopped.
    optind = 0;  // glibc: start afresh, environment included
    opterr = 0;
    while (options.error.isEmpty()) {
        // getopt_long sets this only for a long option. It starts at -1 each time round, or a
        // letter after a long option would be given that option's name.
        int longIndex = -1;
        const int result = getopt_long(argc, arguments.data(), kShortOptions, kLongOptions, &longIndex);
        if (result == -1) break;
        if (result == '?' || result == ':') {
            options.error = RefusedOption(result, arguments[optind - 1]);
            break;
        }
        const QString spelling = longIndex >= 0 ? QStringLiteral("--") + QLatin1String(kLongOptions[longIndex].name)
                                                : QStringLiteral("-") + QLatin1Char(char(result));
        taker.Take(result, optarg, spelling);
    }
    if (!options.error.isEmpty()) return options;
    // By now getopt_long has moved the operands to the end, in the order they were typed, so
    // everything from optind on is a path, including names after '--' that begin with a dash.
    for (int i = optind; i < argc; ++i) options.paths.append(quorva::PathFromBytes(QByteArray(arguments[i])));
    // Comes before the default operand is added, so that the checks count only what the user
    // typed.
    options.error = ConflictError(options, taker.given);
    // With --files0-from the names come from that file, and a default here would add one that
    // nobody gave.
    if (options.paths.isEmpty() && options.files0From.isEmpty()) {
        // As coreutils: a check without FILE reads its list from standard input.
        if (options.mode == ConsoleMode::Check) options.paths.append(QStringLiteral("-"));
        // --update without a PATH covers the current folder, as the help says.
        if (options.mode == ConsoleMode::Update) options.paths.append(QStringLiteral("."));
    }
    return options;
}
