#include "cli/progress_bar.h"

#include "platform/standard_streams.h"

#include <unistd.h>

namespace quorva {
namespace {
constexpr int kBarWidth = 30;
}  // namespace

std::FILE* ProgressBar::TerminalOrNull() { return IsTerminal(STDERR_FILENO) ? stderr : nullptr; }

bool ProgressBar::Due() const {
    return terminal_ && (!shown_ || !sinceDraw_.isValid() || sinceDraw_.elapsed() >= kRedrawMilliseconds);
}

void ProgressBar::Draw(int percent, const QString& text) {
    if (!terminal_) return;
    if (percent >= 0) {
        const int filled = percent * kBarWidth / 100;
        std::fprintf(terminal_, "\r[%.*s%.*s] %3d%%  %s\033[K", filled, "##############################",
                     kBarWidth - filled, "                              ", percent, text.toLocal8Bit().constData());
    } else {
        std::fprintf(terminal_, "\r%s\033[K", text.toLocal8Bit().constData());
    }
    std::fflush(terminal_);
    shown_ = true;
    sinceDraw_.start();
}

void ProgressBar::Clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", terminal_);
    std::fflush(terminal_);
    shown_ = false;
}

}  // namespace quorva
