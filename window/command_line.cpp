/*
 * Matches a lone argument against two fixed options and returns the text to print, or nullopt when
 * the arguments are to be taken as paths.
 */
#include "window/command_line.h"

#include "quorva_version.h"

namespace quorva {

namespace {

constexpr char kHelp[] =
    "Usage: quorva [PATH...]\n"
    "Opens the Quorva window (Hash校验工具) and checks the files named, folders\n"
    "walked recursively: a block per file with its name, size, file version,\n"
    "modification time, MD5, SHA-1 and CRC-32.\n"
    "\n"
    "  --help      show this text and exit (as the only argument).\n"
    "  --version   show the version and exit (as the only argument).\n"
    "\n"
    "Every other argument is a path; a file named --help is ./--help.\n"
    "quorva-cli writes the same blocks to standard output.\n";

}  // namespace

std::optional<QByteArray> InformationRequest(const QStringList& arguments) {
    // Checked first, so front() is never called on an empty list.
    if (arguments.size() != 1) return std::nullopt;
    // The match is exact and case-sensitive: "--Help" yields nullopt and counts as a path.
    if (arguments.front() == QLatin1String("--help")) return QByteArray(kHelp);
    if (arguments.front() == QLatin1String("--version")) return QByteArray("quorva ") + kQuorvaVersion + '\n';
    return std::nullopt;
}

}  // namespace quorva
