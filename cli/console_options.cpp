#include "cli/console_options.h"

#include "platform/path_codec.h"
#include "quorva_version.h"

#include <cstring>

namespace {

const char* const kUsageTemplate =
    "Usage: quorva-cli [--lines LIST] PATH...\n"
    "       quorva-cli --sums ALGO [--tag] [-b|-t] [-z] PATH...\n"
    "       quorva-cli --check [--quiet|--status|-w] [--ignore-missing] [--strict]\n"
    "                  [-a ALGO] [-z] [FILE...]\n"
    "       quorva-cli --help | --version\n"
    "\n"
    "Writes a checksum block for every file named or found below a named folder.\n"
    "Folders are walked recursively: sub-folders first, then the folder's own files,\n"
    "sorted by name; hidden sub-folders are skipped, hidden files are listed. Anything\n"
    "else is taken as a file path as given; relative paths stay relative.\n"
    "\n"
    "Each block goes to standard output as UTF-8 with LF line ends, followed by one\n"
    "empty line; names that are not valid UTF-8 are written as their original\n"
    "bytes, and line breaks and control characters in names are shown as their\n"
    "Unicode control pictures (LF as U+240A). A file, or a folder, that cannot be\n"
    "read gets a failure text with the reason.\n"
    "\n"
    "Options:\n"
    "  --lines LIST  comma-separated subset of\n"
    "                %1\n"
    "                (default: the first seven, the window's lines). The name line\n"
    "                is always there; 'path' shows the whole path instead of the\n"
    "                name; '' or 'none' leaves the name line alone. The other\n"
    "                digests' lines follow the CRC-32 line.\n"
    "  --sums ALGO   write a checksum file instead, in the same order: one line per\n"
    "                file, 'hex  path' (ALGO: %2). crc32 writes SFV\n"
    "                lines ('path HEX8'). A file that fails is named on standard\n"
    "                error with the reason.\n"
    "  --tag         with --sums: BSD lines, 'SHA256 (path) = hex'.\n"
    "  -b, --binary  with --sums: 'hex *path', as sha256sum -b writes; -t, --text\n"
    "                goes back to 'hex  path'. The checksums are the same; --check\n"
    "                takes both and reads either form.\n"
    "  -z, --zero    with --sums or --check: lines end with NUL, not LF, and names\n"
    "                are not escaped (with --check: the lists read and the verdicts).\n"
    "  -c, --check   verify checksum files (GNU, BSD tag or SFV lines; '-' or no\n"
    "                FILE reads standard input). The algorithm comes from the tag,\n"
    "                else the list's file name (SHA256SUMS, B2SUMS, *.sha384, *.sfv,\n"
    "                ...), else the digest's length. Relative names are taken from\n"
    "                the current folder. Writes 'path: OK', 'path: FAILED' or\n"
    "                'path: FAILED open or read' per file and a summary on standard\n"
    "                error.\n"
    "  -a, --algorithm ALGO  with --check: every line is ALGO; a tag naming another\n"
    "                algorithm makes the line improperly formatted.\n"
    "  --quiet       with --check: no OK lines.\n"
    "  --status      with --check: nothing on standard output; see the exit status.\n"
    "  -w, --warn    with --check: name each improperly formatted line, not only\n"
    "                their number. Of --quiet, --status and -w the last one holds.\n"
    "  --ignore-missing  with --check: pass over listed files that do not exist.\n"
    "  --strict      with --check: an improperly formatted line fails the check.\n"
    "  -h, --help    show this text.\n"
    "  --version     show the version.\n"
    "\n"
    "A progress bar goes to standard error while it is a terminal (blocks only).\n"
    "Ctrl-C stops the run before the next file: the file being read ends with its\n"
    "stop line; when no file is being read (no checksum line chosen) the output\n"
    "ends with the last whole block.\n"
    "\n"
    "Exit status: 0 every file hashed (--check: every listed file matched); 1 a\n"
    "file or folder was reported as a failure, or standard output could not be\n"
    "written; 2 usage error; 130 stopped by Ctrl-C.\n";

QString DigestNameList(QChar separator) {
    QStringList names;
    for (const quorva::DigestRow& row : quorva::kDigestTable) names.append(QLatin1String(row.name));
    return names.join(separator);
}

}  // namespace

QString ConsoleUsage() { return QString::fromUtf8(kUsageTemplate).arg(LineNameList(), DigestNameList(u'|')); }

QString LineNameList() {
    QStringList names;
    for (const TOptionRow& row : kOptionTable) names.append(QLatin1String(row.lineName));
    return names.join(u',');
}

bool ParseLineList(const QString& list, TOptionStates& lines, QString& error) {
    lines.fill(false);
    // Nothing chosen, or "none": the block is the name line alone.
    const QString whole = list.trimmed().toLower();
    if (whole.isEmpty() || whole == u"none") return true;
    for (const QString& item : list.split(u',')) {
        const QString name = item.trimmed().toLower();
        const TOptionRow* found = nullptr;
        for (const TOptionRow& row : kOptionTable)
            if (name == QLatin1String(row.lineName)) found = &row;
        if (!found) {
            error = QStringLiteral("unknown line '%1' in --lines (choose from %2)").arg(item, LineNameList());
            return false;
        }
        lines[OptionIndex(found->option)] = true;
    }
    return true;
}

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

// Where a switch belongs.
enum : unsigned { kInSums = 1, kInCheck = 2 };

void ReportWith(TCheckFlags& check, bool TCheckFlags::*chosen) {
    check.quiet = check.status = check.warn = false;
    check.*chosen = true;
}

// The switches that set a flag: a long name, a short letter or 0, and the
// modes they go with.
struct SwitchRow {
    const char* name;
    char letter;
    unsigned modes;
    void (*apply)(TConsoleOptions&);
};

constexpr SwitchRow kSwitches[] = {
    {"--tag", 0, kInSums, [](TConsoleOptions& o) { o.tag = true; }},
    {"--binary", 'b', kInSums | kInCheck, [](TConsoleOptions& o) { o.binary = true; }},
    {"--text", 't', kInSums | kInCheck, [](TConsoleOptions& o) { o.binary = false; }},
    {"--zero", 'z', kInSums | kInCheck, [](TConsoleOptions& o) { o.zero = true; }},
    {"--quiet", 0, kInCheck, [](TConsoleOptions& o) { ReportWith(o.check, &TCheckFlags::quiet); }},
    {"--status", 0, kInCheck, [](TConsoleOptions& o) { ReportWith(o.check, &TCheckFlags::status); }},
    {"--warn", 'w', kInCheck, [](TConsoleOptions& o) { ReportWith(o.check, &TCheckFlags::warn); }},
    {"--ignore-missing", 0, kInCheck, [](TConsoleOptions& o) { o.check.ignoreMissing = true; }},
    {"--strict", 0, kInCheck, [](TConsoleOptions& o) { o.check.strict = true; }},
};

const SwitchRow* FindSwitch(const char* argument) {
    for (const SwitchRow& row : kSwitches)
        if (std::strcmp(argument, row.name) == 0) return &row;
    return nullptr;
}

const SwitchRow* FindLetter(char letter) {
    for (const SwitchRow& row : kSwitches)
        if (letter != 0 && row.letter == letter) return &row;
    return nullptr;
}

// A switch as the user spelled it, and where it belongs.
struct GivenSwitch {
    QString spelling;
    unsigned modes;
};

// Reads the arguments one by one; a short cluster ("-cw", "-asha256") is
// taken letter by letter, as getopt does.
class ArgumentReader {
public:
    ArgumentReader(int argc, const char* const* argv, TConsoleOptions& options)
        : argc_(argc), argv_(argv), options_(options) {}

    void Read() {
        for (i_ = 1; i_ < argc_ && options_.error.isEmpty(); ++i_) ReadOne(argv_[i_]);
    }

    bool linesGiven = false;
    QList<GivenSwitch> given;  // every switch that belongs to a mode, in order

private:
    void ReadOne(const char* argument) {
        if (optionsEnded_ || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
            options_.paths.append(quorva::PathFromBytes(QByteArray(argument)));
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded_ = true;
        } else if (argument[1] != '-') {
            ReadCluster(argument + 1);
        } else if (std::strcmp(argument, "--help") == 0) {
            options_.help = true;
        } else if (std::strcmp(argument, "--version") == 0) {
            options_.version = true;
        } else if (std::strcmp(argument, "--check") == 0) {
            SetMode(TConsoleMode::Check);
        } else if (const SwitchRow* row = FindSwitch(argument)) {
            Apply(*row, QLatin1String(row->name));
        } else if (!ReadValued(argument)) {
            options_.error = QStringLiteral("unknown option '%1'").arg(QString::fromLocal8Bit(argument));
        }
    }

    // "--lines LIST", "--sums ALGO", "--algorithm ALGO", each also with "=".
    bool ReadValued(const char* argument) {
        bool missing = false;
        if (const char* list = Value("--lines", missing)) {
            linesGiven = ParseLineList(QString::fromLocal8Bit(list), options_.lines, options_.error);
        } else if (const char* algorithm = Value("--sums", missing)) {
            SetMode(TConsoleMode::Sums);
            if (options_.error.isEmpty()) ParseDigestName(QString::fromLocal8Bit(algorithm), options_.sumsKind, options_.error);
        } else if (const char* algorithm = Value("--algorithm", missing)) {
            SetAlgorithm(algorithm, "--algorithm");
        } else if (!missing) {
            return false;
        }
        if (missing)
            options_.error = QStringLiteral("%1 needs %2").arg(QString::fromLocal8Bit(argument),
                                                                 std::strcmp(argument, "--lines") == 0 ? "a LIST" : "an ALGO");
        return true;
    }

    void ReadCluster(const char* letters) {
        for (; *letters && options_.error.isEmpty(); ++letters) {
            const char letter = *letters;
            if (letter == 'h') {
                options_.help = true;
            } else if (letter == 'c') {
                SetMode(TConsoleMode::Check);
            } else if (letter == 'a') {
                // The rest of the cluster is the value, else the next argument.
                if (letters[1] != '\0') return SetAlgorithm(letters + 1, "-a");
                if (i_ + 1 < argc_) return SetAlgorithm(argv_[++i_], "-a");
                options_.error = QStringLiteral("-a needs an ALGO");
            } else if (const SwitchRow* row = FindLetter(letter)) {
                Apply(*row, QStringLiteral("-%1").arg(QLatin1Char(letter)));
            } else {
                options_.error = QStringLiteral("unknown option '-%1'").arg(QLatin1Char(letter));
            }
        }
    }

    // The value of "NAME VALUE" or "NAME=VALUE" when argv_[i_] is NAME; null
    // when it is another option, missing set when the value is absent.
    const char* Value(const char* name, bool& missing) {
        const std::size_t length = std::strlen(name);
        const char* argument = argv_[i_];
        if (std::strncmp(argument, name, length) != 0) return nullptr;
        if (argument[length] == '=') return argument + length + 1;
        if (argument[length] != '\0') return nullptr;
        if (i_ + 1 < argc_) return argv_[++i_];
        missing = true;
        return nullptr;
    }

    void SetAlgorithm(const char* name, const char* spelling) {
        quorva::DigestKind kind{};
        if (!ParseDigestName(QString::fromLocal8Bit(name), kind, options_.error, spelling)) return;
        options_.check.algorithm = kind;
        given.append({QLatin1String(spelling), kInCheck});
    }

    void Apply(const SwitchRow& row, const QString& spelling) {
        row.apply(options_);
        given.append({spelling, row.modes});
    }

    void SetMode(TConsoleMode mode) {
        if (options_.mode != TConsoleMode::Blocks && options_.mode != mode)
            options_.error = QStringLiteral("--sums and --check cannot be combined");
        options_.mode = mode;
    }

    int argc_;
    const char* const* argv_;
    TConsoleOptions& options_;
    int i_ = 1;
    bool optionsEnded_ = false;
};

QString WhereItGoes(unsigned modes) {
    if (modes == kInSums) return QStringLiteral("--sums");
    if (modes == kInCheck) return QStringLiteral("--check");
    return QStringLiteral("--sums or --check");
}

// The choices that do not fit together, found once everything is read.
QString ConflictError(const TConsoleOptions& options, const ArgumentReader& reader) {
    if (options.mode != TConsoleMode::Blocks && reader.linesGiven) return QStringLiteral("--lines goes with neither --sums nor --check");
    const unsigned mode = options.mode == TConsoleMode::Sums ? unsigned(kInSums) : options.mode == TConsoleMode::Check ? unsigned(kInCheck) : 0u;
    for (const GivenSwitch& given : reader.given)
        if ((given.modes & mode) == 0) return QStringLiteral("%1 only goes with %2").arg(given.spelling, WhereItGoes(given.modes));
    // --check and --sums without a FILE or PATH read standard input, as
    // coreutils' checkers do.
    if (options.help || options.version || !options.paths.isEmpty() || options.mode != TConsoleMode::Blocks) return {};
    return QStringLiteral("no PATH given");
}

}  // namespace

TConsoleOptions ParseConsoleOptions(int argc, const char* const* argv) {
    TConsoleOptions options;
    ArgumentReader reader(argc, argv, options);
    reader.Read();
    if (options.error.isEmpty()) options.error = ConflictError(options, reader);
    // As coreutils: a check without FILE reads its list from standard input.
    if (options.mode == TConsoleMode::Check && options.paths.isEmpty()) options.paths.append(QStringLiteral("-"));
    return options;
}
