#include "cli/console_options.h"

#include "platform/path_codec.h"

#include <cstring>

namespace {

const char* const kUsageTemplate =
    "Usage: quorva-cli [--lines LIST] PATH...\n"
    "       quorva-cli --sums ALGO [--tag] PATH...\n"
    "       quorva-cli --check [--quiet|--status] [--ignore-missing] [--strict] FILE...\n"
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
    "                name; '' or 'none' leaves the name line alone. sha256 and\n"
    "                sha512 lines follow the CRC-32 line.\n"
    "  --sums ALGO   write a checksum file instead, in the same order: one line per\n"
    "                file, 'hex  path' (ALGO: %2). crc32 writes SFV\n"
    "                lines ('path HEX8'). A file that fails is named on standard\n"
    "                error with the reason.\n"
    "  --tag         with --sums: BSD lines, 'SHA256 (path) = hex'.\n"
    "  -c, --check   verify checksum files (GNU, BSD tag or SFV lines; '-' is\n"
    "                standard input). The algorithm comes from the tag, else the\n"
    "                file's extension, else the digest's length. Relative names are\n"
    "                taken from the checksum file's folder. Writes 'path: OK',\n"
    "                'path: FAILED' or 'path: FAILED open or read' per file and a\n"
    "                summary on standard error.\n"
    "  --quiet       with --check: no OK lines.\n"
    "  --status      with --check: nothing on standard output; see the exit status.\n"
    "  --ignore-missing  with --check: pass over listed files that do not exist.\n"
    "  --strict      with --check: an improperly formatted line fails the check.\n"
    "  --help        show this text.\n"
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

bool ParseDigestName(const QString& name, quorva::DigestKind& kind, QString& error) {
    if (const quorva::DigestRow* row = quorva::FindDigestByName(name.toStdString())) {
        kind = row->kind;
        return true;
    }
    error = QStringLiteral("unknown algorithm '%1' for --sums (choose from %2)").arg(name, DigestNameList(u','));
    return false;
}

namespace {

// The --check switches and --tag: each sets one flag and belongs to one mode.
struct SwitchRow {
    const char* name;
    bool TConsoleOptions::*flag;  // null for the --check switches, which live in check
    bool TCheckFlags::*checkFlag;
};

constexpr SwitchRow kSwitches[] = {
    {"--tag", &TConsoleOptions::tag, nullptr},
    {"--quiet", nullptr, &TCheckFlags::quiet},
    {"--status", nullptr, &TCheckFlags::status},
    {"--ignore-missing", nullptr, &TCheckFlags::ignoreMissing},
    {"--strict", nullptr, &TCheckFlags::strict},
};

const SwitchRow* FindSwitch(const char* argument) {
    for (const SwitchRow& row : kSwitches)
        if (std::strcmp(argument, row.name) == 0) return &row;
    return nullptr;
}

// The value of "--name VALUE" or "--name=VALUE"; null when argument is another
// option, missing set when the value is absent.
const char* OptionValue(const char* name, int argc, const char* const* argv, int& i, bool& missing) {
    const std::size_t length = std::strlen(name);
    const char* argument = argv[i];
    if (std::strncmp(argument, name, length) != 0) return nullptr;
    if (argument[length] == '=') return argument + length + 1;
    if (argument[length] != '\0') return nullptr;
    if (i + 1 < argc) return argv[++i];
    missing = true;
    return nullptr;
}

// The choices that do not fit together, found once everything is read.
QString ConflictError(const TConsoleOptions& options, bool linesGiven, const QStringList& checkSwitches) {
    if (options.mode != TConsoleMode::Blocks && linesGiven) return QStringLiteral("--lines goes with neither --sums nor --check");
    if (options.tag && options.mode != TConsoleMode::Sums) return QStringLiteral("--tag only goes with --sums");
    if (!checkSwitches.isEmpty() && options.mode != TConsoleMode::Check)
        return QStringLiteral("%1 only goes with --check").arg(checkSwitches.front());
    // --sums with no PATH reads standard input, as sha256sum does.
    if (options.help || !options.paths.isEmpty() || options.mode == TConsoleMode::Sums) return {};
    if (options.mode == TConsoleMode::Check) return QStringLiteral("no FILE given for --check ('-' reads standard input)");
    return QStringLiteral("no PATH given");
}

void SetMode(TConsoleOptions& options, TConsoleMode mode) {
    if (options.mode != TConsoleMode::Blocks && options.mode != mode)
        options.error = QStringLiteral("--sums and --check cannot be combined");
    options.mode = mode;
}

}  // namespace

TConsoleOptions ParseConsoleOptions(int argc, const char* const* argv) {
    TConsoleOptions options;
    bool optionsEnded = false;
    bool linesGiven = false;
    QStringList checkSwitches;
    for (int i = 1; i < argc && options.error.isEmpty(); ++i) {
        const char* argument = argv[i];
        bool missing = false;
        if (optionsEnded || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
            options.paths.append(quorva::PathFromBytes(QByteArray(argument)));
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            options.help = true;
        } else if (std::strcmp(argument, "--check") == 0 || std::strcmp(argument, "-c") == 0) {
            SetMode(options, TConsoleMode::Check);
        } else if (const char* list = OptionValue("--lines", argc, argv, i, missing)) {
            linesGiven = ParseLineList(QString::fromLocal8Bit(list), options.lines, options.error);
        } else if (const char* algorithm = OptionValue("--sums", argc, argv, i, missing)) {
            SetMode(options, TConsoleMode::Sums);
            if (options.error.isEmpty()) ParseDigestName(QString::fromLocal8Bit(algorithm), options.sumsKind, options.error);
        } else if (missing) {
            options.error = QStringLiteral("%1 needs %2")
                                .arg(QString::fromLocal8Bit(argument), std::strcmp(argument, "--sums") == 0 ? "an ALGO" : "a LIST");
        } else if (const SwitchRow* row = FindSwitch(argument)) {
            if (row->flag) options.*(row->flag) = true;
            if (row->checkFlag) {
                options.check.*(row->checkFlag) = true;
                checkSwitches.append(QLatin1String(row->name));
            }
        } else {
            options.error = QStringLiteral("unknown option '%1'").arg(QString::fromLocal8Bit(argument));
        }
    }
    if (options.error.isEmpty()) options.error = ConflictError(options, linesGiven, checkSwitches);
    return options;
}
