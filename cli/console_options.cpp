#include "cli/console_options.h"

#include "platform/path_codec.h"

#include <cstring>

namespace {

const char* const kUsageTemplate =
    "Usage: quorva-cli [--lines LIST] PATH...\n"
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
    "  --help        show this text.\n"
    "\n"
    "A progress bar goes to standard error while it is a terminal.\n"
    "Ctrl-C stops the run before the next file: the file being read ends with its\n"
    "stop line; when no file is being read (no checksum line chosen) the output\n"
    "ends with the last whole block.\n"
    "\n"
    "Exit status: 0 every file hashed; 1 a file or folder was reported as a\n"
    "failure, or standard output could not be written; 2 usage error; 130\n"
    "stopped by Ctrl-C.\n";

}  // namespace

QString ConsoleUsage() { return QString::fromUtf8(kUsageTemplate).arg(LineNameList()); }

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

TConsoleOptions ParseConsoleOptions(int argc, const char* const* argv) {
    TConsoleOptions options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (optionsEnded || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
            options.paths.append(quorva::PathFromBytes(QByteArray(argument)));
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            options.help = true;
        } else if (std::strcmp(argument, "--lines") == 0 || std::strncmp(argument, "--lines=", 8) == 0) {
            const char* value = argument[7] == '=' ? argument + 8 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!value) {
                options.error = QStringLiteral("--lines needs a LIST");
                return options;
            }
            if (!ParseLineList(QString::fromLocal8Bit(value), options.lines, options.error)) return options;
        } else {
            options.error = QStringLiteral("unknown option '%1'").arg(QString::fromLocal8Bit(argument));
            return options;
        }
    }
    if (!options.help && options.paths.isEmpty()) options.error = QStringLiteral("no PATH given");
    return options;
}
