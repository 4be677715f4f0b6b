#pragma once
// quorva-cli's progress bar: one line on standard error, redrawn in place
// while standard error is a terminal, for every mode. Lines on standard output
// go out between draws: whoever writes one clears the bar first (Clear), so
// the two never share a line on the terminal.

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

namespace quorva {

class ProgressBar {
public:
    // terminal: where to draw, or null for no bar (standard error is not a
    // terminal).
    explicit ProgressBar(std::FILE* terminal) : terminal_(terminal) {}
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
    void Clear();

    static constexpr qint64 kRedrawMilliseconds = 100;

private:
    std::FILE* terminal_;
    bool shown_ = false;
    QElapsedTimer sinceDraw_;
};

}  // namespace quorva
