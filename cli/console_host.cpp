#include "cli/console_host.h"

#include "engine/hash_thread.h"
#include "engine/progress.h"
#include "platform/path_codec.h"

namespace {
constexpr int kBarWidth = 30;
constexpr qint64 kRedrawMilliseconds = 100;
}  // namespace

TConsoleHost::TConsoleHost(std::FILE* out, std::FILE* progress, const TOptionStates& lines)
    : out_(out), progress_(progress), lines_(lines) {}

void TConsoleHost::SyncRunStart(THashThread&) { sinceDraw_.start(); }

void TConsoleHost::SyncProgress(THashThread& thread) {
    const quorva::BarPositions bars = quorva::ComputeBars(thread.FileSize(), thread.BytesDone(),
                                                          thread.FileIndex(), int(fileList_.size()));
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
    // Names that are not UTF-8 go out as the bytes they are on disk.
    const QByteArray bytes = quorva::PathToBytes(text);
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out_);
}

void TConsoleHost::SyncRunEnd(THashThread&) {
    ClearBar();
    std::fflush(out_);
}

void TConsoleHost::DrawBar(int current, int total, int fileNumber) {
    const int filled = total * kBarWidth / 100;
    std::fflush(out_);  // blocks and bar share the terminal: keep them in order
    std::fprintf(progress_, "\r[%.*s%.*s] %3d%%  file %d of %lld: %3d%%", filled,
                 "##############################", kBarWidth - filled, "                              ", total,
                 fileNumber, static_cast<long long>(fileList_.size()), current);
    std::fflush(progress_);
    barShown_ = true;
}

void TConsoleHost::ClearBar() {
    if (!barShown_) return;
    std::fflush(out_);
    std::fputs("\r\033[K", progress_);
    std::fflush(progress_);
    barShown_ = false;
}
