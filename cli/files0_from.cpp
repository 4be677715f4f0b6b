/*
 * Reads the whole source into memory, then cuts it at the NUL bytes in one pass. A source that
 * cannot be opened or read gives no value at all, while a refused entry costs only itself: the
 * loop goes on. An empty source gives an empty result, not a failure.
 */
#include "cli/files0_from.h"

#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "platform/error_text.h"
#include "platform/file_reader.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorva {

std::optional<NamesFromFile> ReadNamesFrom(const QString& source) {
    const bool standardInput = source == u"-";
    const QByteArray shown = ShownName(View(PathToBytes(source)));
    UniqueFd opened;
    // /dev/null fills a closed standard input: reading it would give no names.
    if (standardInput && ReadableFile::StandardInputWasClosed()) {
        ReportProblem(shown, QStringLiteral("cannot be read: %1").arg(ReasonText(EBADF)));
        return std::nullopt;
    }
    if (!standardInput) {
        opened = OpenPath(source, O_RDONLY | O_NOCTTY);
        if (!opened.IsOpen()) {
            ReportProblem(shown, QStringLiteral("cannot be read: %1").arg(ReasonText(errno)));
            return std::nullopt;
        }
    }
    std::optional<QByteArray> bytes = ReadToEnd(standardInput ? STDIN_FILENO : opened.Get());
    if (!bytes) {
        ReportProblem(shown, QStringLiteral("cannot be read: %1").arg(ReasonText(errno)));
        return std::nullopt;
    }
    NamesFromFile read;
    qsizetype entry = 0;
    for (qsizetype begin = 0; begin < bytes->size();) {
        // A closing NUL adds no empty entry: for "a\0" begin becomes 2, the size, and the loop
        // ends. Without one, begin ends one past the size.
        qsizetype end = bytes->indexOf('\0', begin);
        if (end < 0) end = bytes->size();
        const QByteArray name = bytes->mid(begin, end - begin);
        // Counted before any refusal, so the number is the place in the source: in "a\0\0b" the
        // empty name is 2.
        ++entry;
        begin = end + 1;
        if (name.isEmpty() || (standardInput && name == "-")) {
            ReportProblem(shown + ':' + QByteArray::number(entry),
                          name.isEmpty() ? QStringLiteral("invalid zero-length file name")
                                         : QStringLiteral("'-' cannot be a name when the names come from standard input"));
            ++read.refused;
            continue;
        }
        read.names.append(PathFromBytes(name));
    }
    return read;
}

}  // namespace quorva
