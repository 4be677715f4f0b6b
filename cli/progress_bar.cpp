/*
 * Turns byte counts into one line redrawn on a terminal. PoolByteCount takes the counts from a
 * pool, DrawBytesAt feeds them to the rate meter, and BytePercent and ByteProgressText make the
 * number and the text that Draw prints. Due lets a caller skip draws that come too soon, and
 * shown_ tells Clear whether there is a line to wipe.
 */
#include "cli/progress_bar.h"

#include <algorithm>

#include "cli/byte_units.h"
#include "engine/file_pool.h"
#include "platform/standard_streams.h"

#include <cmath>

#include <unistd.h>

namespace quorva {
namespace {
constexpr int kBarWidth = 20;
// A time left beyond this says nothing a user can act on; it is left out.
constexpr double kLongestSecondsLeft = 100.0 * 3600;
}  // namespace

QString ByteProgressText(const ByteCount& bytes, std::optional<double> bytesPerSecond) {
    QString text = FormatBytes(bytes.done) + QStringLiteral(" of ") + FormatBytes(bytes.known);
    if (!bytes.final) text += u'+';
    if (!bytesPerSecond) return text;
    text += QStringLiteral("  ") + FormatRate(*bytesPerSecond);
    if (bytes.final && *bytesPerSecond > 0) {
        // Rounded up, and held at 0 when more was read than was known: 1000 bytes left at 300 a
        // second show 4 seconds.
        const double left = std::ceil(double(std::max<qint64>(bytes.known - bytes.done, 0)) / *bytesPerSecond);
        if (left <= kLongestSecondsLeft) text += QStringLiteral("  ") + FormatDuration(qint64(left)) + QStringLiteral(" left");
    }
    return text;
}

int BytePercent(const ByteCount& bytes) {
    qint64 whole = bytes.known;
    if (!bytes.final) {
        if (bytes.files < 0 || bytes.sized <= 0) return -1;
        const qint64 unsized = std::max<qint64>(bytes.files - bytes.sized, 0);
        // With 10 files, 4 of them sized at 400 bytes together, the other 6 count 100 each: whole
        // is 1000, and 250 bytes done give 25%.
        whole += qint64(double(unsized) * (double(bytes.known) / double(bytes.sized)));
    }
    // Keeps a zero total out of the division below: a final run without bytes is complete, an
    // unfinished one has no percent yet.
    if (whole <= 0) return bytes.final ? 100 : -1;
    const int percent = int(std::clamp<double>(100.0 * double(bytes.done) / double(whole), 0.0, 100.0));
    // Rounded down and never 100 while bytes are still to come.
    return !bytes.final || bytes.done < bytes.known ? std::min(percent, 99) : percent;
}

ByteCount PoolByteCount(const FilePool& pool, bool allSubmitted, qsizetype outstanding) {
    ByteCount count{.done = pool.BytesDone(), .known = pool.BytesKnown(), .final = false, .sized = pool.FilesSized(),
                    .files = allSubmitted ? pool.FilesSubmitted() : -1};
    if (allSubmitted) {
        // The oldest file is the last one left: final once it is open, unless
        // it is a stream (its size stays unknown until its end).
        qint64 done = 0, size = -1;
        count.final = outstanding <= 0 || (outstanding == 1 && pool.OldestProgress(done, size) && size >= 0);
    }
    return count;
}

std::FILE* ProgressBar::TerminalOrNull() { return IsTerminal(STDERR_FILENO) ? stderr : nullptr; }

bool ProgressBar::Due() const {
    return terminal_ && (!shown_ || !sinceDraw_.isValid() || sinceDraw_.elapsed() >= kRedrawMilliseconds);
}

void ProgressBar::Draw(int percent, const QString& text) {
    if (!terminal_) return;
    if (percent >= 0) {
        // Rounded down: 99% fills 19 of the 20 cells, so the bar is full only at 100%.
        const int filled = percent * kBarWidth / 100;
        // The carriage return goes back to the line's start, and the erase sequence at the end
        // removes the tail of a longer earlier line.
        std::fprintf(terminal_, "\r[%.*s%.*s] %3d%%  %s\033[K", filled, "####################",
                     kBarWidth - filled, "                    ", percent, text.toLocal8Bit().constData());
    } else {
        std::fprintf(terminal_, "\r%s\033[K", text.toLocal8Bit().constData());
    }
    std::fflush(terminal_);
    shown_ = true;
    sinceDraw_.start();
}

void ProgressBar::DrawBytesAt(qint64 milliseconds, const ByteCount& bytes) {
    if (!terminal_) return;
    rate_.Add(milliseconds, bytes.done);
    Draw(BytePercent(bytes), ByteProgressText(bytes, rate_.BytesPerSecond()));
}

void ProgressBar::Clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", terminal_);
    std::fflush(terminal_);
    shown_ = false;
}

}  // namespace quorva
