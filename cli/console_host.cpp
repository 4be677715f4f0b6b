#include "cli/console_host.h"

#include "cli/console_output.h"
#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "engine/hash_thread.h"
#include "platform/path_codec.h"
#include "platform/text_codec.h"

namespace quorva {

namespace {

// Thrown from a hand-off to end the run: the worker rethrows it, runs its
// clean-ups and SyncRunEnd, and ends quietly. main() tells why from the output
// and the interrupt flag.
struct RunEnded {};

// CR LF to LF, in place: one pass, no new buffer (every block goes through it).
void DropCarriageReturns(QByteArray& bytes) {
    char* const data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype kept = 0;
    for (qsizetype i = 0; i < size; ++i)
        if (data[i] != '\r' || i + 1 == size || data[i + 1] != '\n') data[kept++] = data[i];
    bytes.truncate(kept);
}

}  // namespace

ConsoleHost::ConsoleHost(ConsoleOutput& out, std::FILE* progress, const LineOptionStates& lines)
    : bar_(progress), blocks_(out, false, &bar_), lines_(lines) {}

bool ConsoleHost::IsRunEnd(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RunEnded&) {
        return true;
    } catch (...) {
        return false;
    }
}

quorva::EntrySource ConsoleHost::Entries() {
    if (!walk_) return [] { return std::optional<quorva::RunEntry>(); };
    return quorva::WalkEntries(*walk_);
}

void ConsoleHost::SyncRunStart(THashThread&) {}

void ConsoleHost::SyncProgress(THashThread& thread) {
    if (thread.BytesDone() < thread.FileSize()) {
        blocks_.Flush();  // a file of several reads: what is done goes out first
        if (blocks_.Failed()) throw RunEnded{};
    }
    if (bar_.Due()) {
        blocks_.Flush();
        bar_.DrawBytes({.done = thread.RunBytesDone(), .known = thread.RunBytesKnown(), .final = thread.RunBytesFinal(),
                        .sized = thread.RunFilesSized(), .files = thread.RunFileCount()});
    }
}

void ConsoleHost::SyncAppendText(THashThread& thread) {
    switch (thread.Outcome()) {
        case FileOutcome::OpenFailed:
        case FileOutcome::SizeFailed:
        case FileOutcome::ReadFailed:
            ++failures_;
            break;
        default:
            break;
    }
    // The engine ends a block's lines as the window does; the console's are
    // LF. Replaced in the bytes, which hold the same CR LF pairs.
    QByteArray bytes = quorva::PathToBytes(thread.Text());
    DropCarriageReturns(bytes);
    bytes += '\n';
    blocks_.Write(bytes);
    if (blocks_.Failed()) throw RunEnded{};
    // A file that moved under the read is said on standard error too, as
    // the checksum modes and tar say it: its block alone is easy to miss.
    if (thread.Outcome() == FileOutcome::ReadFailed && thread.Change().Any()) {
        blocks_.Flush();
        ReportProblem(ShownName(View(quorva::PathToBytes(thread.FilePath()))), thread.Change().Text());
    }
    if (thread.Terminated() && thread.Outcome() != FileOutcome::Stopped) throw RunEnded{};
}

void ConsoleHost::SyncRunEnd(THashThread&) {
    blocks_.Flush();
    bar_.Clear();
}

}  // namespace quorva
