#pragma once
// quorva-cli's progress bar: one line on standard error, redrawn in place
// while standard error is a terminal, for every mode. Lines on standard output
// go out between draws: whoever writes one clears the bar first (Clear), so
// the two never share a line on the terminal.
//
// The line shows the bytes read of the bytes known, the speed and, once the
// total is final, the time left:
//   [########            ]  40%  1.50 GiB of 3.75 GiB  112 MiB/s  0:20 left
//   3.20 MiB of 12.0 MiB+  45.1 MiB/s
// A "+" after the total says it still grows: files are still being found, or
// not yet opened (a file's size is learnt when it is opened).

#include "cli/rate_meter.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <optional>

namespace quorva {

class FilePool;

// What a run has read and what it knows it will read.
struct ByteCount {
    qint64 done = 0;
    qint64 known = 0;
    bool final = false;  // known is the whole: every file is found and opened
    qint64 sized = 0;    // the files whose sizes known holds
    qint64 files = -1;   // the files of the run, once all are found; -1 before
};

// The percent of the run's bytes done: exact once the total is final; before
// that, once every file is found, with the files not yet opened counted at
// the mean size of those opened. -1 while files are still being found.
int BytePercent(const ByteCount& bytes);

// "<done> of <known>[+][  <speed>][  <time> left]": the speed when known, the
// time left only when the total is final and the speed above 0.
QString ByteProgressText(const ByteCount& bytes, std::optional<double> bytesPerSecond);

// A checksum mode's count from its pool. allSubmitted: no file is to come;
// outstanding: files submitted whose outcome is not handed over yet. The
// total is final once every one of them has been opened.
ByteCount PoolByteCount(const FilePool& pool, bool allSubmitted, qsizetype outstanding);

class ProgressBar {
public:
    // terminal: where to draw, or null for no bar (standard error is not a
    // terminal).
    explicit ProgressBar(std::FILE* terminal) : terminal_(terminal) { sinceStart_.start(); }
    ~ProgressBar() { Clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    // Standard error when it is a terminal, else null.
    static std::FILE* TerminalOrNull();

    bool Enabled() const { return terminal_ != nullptr; }
    // True when a draw now would show something new: nothing is shown yet, or
    // the last draw is kRedrawMilliseconds old.
    bool Due() const;
    // "[####      ]  40%  <text>": percent of the whole run (0 to 100, or -1
    // when the whole is not known: the bar is left out).
    void Draw(int percent, const QString& text);
    // Draw with BytePercent and ByteProgressText, the speed taken over the
    // draws of the last few seconds. DrawBytesAt takes the moment
    // (milliseconds on a steady clock) in place of the bar's own clock.
    void DrawBytes(const ByteCount& bytes) { DrawBytesAt(sinceStart_.elapsed(), bytes); }
    void DrawBytesAt(qint64 milliseconds, const ByteCount& bytes);
    void Clear();

    static constexpr qint64 kRedrawMilliseconds = 100;

private:
    std::FILE* terminal_;
    bool shown_ = false;
    QElapsedTimer sinceDraw_;
    QElapsedTimer sinceStart_;
    RateMeter rate_;
};

}  // namespace quorva
