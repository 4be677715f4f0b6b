/*
 * Writes the program's messages on standard error. Each goes through Say, which adds the program's
 * name and the line end, and flushes at once. The text is made terminal-safe only when standard
 * error is a terminal; elsewhere its bytes go out unchanged.
 */
#include "cli/run_report.h"

#include "cli/output_sink.h"
#include "engine/digests.h"
#include "platform/standard_streams.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace quorva {
namespace {

void Say(const QByteArray& text) {
    const QByteArray line = "quorva-cli: " + text + '\n';
    const QByteArray shown = IsTerminal(STDERR_FILENO) ? TerminalSafe(line) : line;
    std::fwrite(shown.constData(), 1, std::size_t(shown.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

void ReportProblem(const QByteArray& what, const QString& reason) { Say(what + ": " + reason.toLocal8Bit()); }

void ReportStopped(qint64 done, qint64 total) {
    const QString count = total < 0 ? QString::number(done) : QStringLiteral("%1 of %2").arg(done).arg(total);
    // With 1 of 3 done the noun follows the 3, "1 of 3 files done"; without a total, 1 done gives
    // "1 file done".
    const qint64 last = total < 0 ? done : total;  // the number the noun follows
    Say("stopped: " + count.toLatin1() + (last == 1 ? " file done" : " files done"));
}

void ReportRunError(const std::exception_ptr& error) {
    try {
        // Rethrown to sort it by type; error must not be null. Handlers are tried in order, so
        // std::bad_alloc has to stand before its base std::exception.
        std::rethrow_exception(error);
    } catch (const DigestUnavailable& unavailable) {
        Say(unavailable.what());  // names the digest and where it was sought
    } catch (const std::bad_alloc&) {
        Say("run ended: out of memory");
    } catch (const std::exception& other) {
        Say(QByteArray("run ended: ") + other.what());
    } catch (...) {
        Say("run ended: unknown error");
    }
}

}  // namespace quorva
