#include "cli/console_host.h"

#include "cli/console_output.h"
#include "engine/hash_thread.h"
#include "engine/progress.h"
#include "platform/path_codec.h"

namespace {
constexpr int kBarWidth = 30;
constexpr qint64 kRedrawMilliseconds = 100;
constexpr qint64 kFlushMilliseconds = 100;

// Thrown from a hand-off to end the run: the worker rethrows it, runs its
// clean-ups and SyncRunEnd, and ends quietly. main() tells why from the output
// and the interrupt flag.
struct TRunEnded {};
}  // namespace

TConsoleHost::TConsoleHost(TConsoleOutput& out, std::FILE* progress, const TOptionStates& lines)
    : out_(out), blocks_(out), progress_(progress), lines_(lines) {}

void TConsoleHost::SyncRunStart(THashThread&) {
    sinceDraw_.start();
    sinceFlush_.start();
}

void TConsoleHost::Flush() {
    blocks_.Flush();
    sinceFlush_.restart();
}

void TConsoleHost::SyncProgress(THashThread& thread) {
    const quorva::BarPositions bars = quorva::ComputeBars(thread.FileSize(), thread.BytesDone(),
                                                          thread.FileIndex(), int(fileList_.size()));
    if (thread.BytesDone() < thread.FileSize()) {
        Flush();  // a file of several reads: what is done goes out first
        if (blocks_.Failed()) throw TRunEnded{};
    }
    if (progress_ && (!barShown_ || sinceDraw_.elapsed() >= kRedrawMilliseconds)) {
        DrawBar(bars.current, bars.total, thread.FileIndex() + 1);
        sinceDraw_.restart();
    }
}

void TConsoleHost::SyncAppendText(THashThread& thread) {
    switch (thread.Outcome()) {
        case TFileOutcome::OpenFailed:
        case TFileOutcome::SizeFailed:
        case TFileOutcome::ReadFailed:
            ++failures_;
            break;
        default:
            break;
    }
    ClearBar();
    QString text = thread.Text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text += u'\n';
    blocks_.Write(quorva::PathToBytes(text));
    if (sinceFlush_.elapsed() >= kFlushMilliseconds) Flush();
    if (blocks_.Failed()) throw TRunEnded{};
    if (thread.Terminated() && thread.Outcome() != TFileOutcome::Stopped) throw TRunEnded{};
}

void TConsoleHost::SyncRunEnd(THashThread&) {
    ClearBar();
    Flush();
}

void TConsoleHost::DrawBar(int current, int total, int fileNumber) {
    Flush();
    const int filled = total * kBarWidth / 100;
    std::fprintf(progress_, "\r[%.*s%.*s] %3d%%  file %d of %lld: %3d%%", filled,
                 "##############################", kBarWidth - filled, "                              ", total,
                 fileNumber, static_cast<long long>(fileList_.size()), current);
    std::fflush(progress_);
    barShown_ = true;
}

void TConsoleHost::ClearBar() {
    if (!barShown_) return;
    std::fputs("\r\033[K", progress_);
    std::fflush(progress_);
    barShown_ = false;
}
