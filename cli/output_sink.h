#pragma once
// The checksum modes' and block mode's standard output. Into a pipe or a file,
// lines are gathered into blocks of about 64 KiB and written through the
// program's checked output, so that a run of 20,000 short lines costs a
// handful of writes rather than 20,000; what is gathered still goes out once
// it is kFlushMilliseconds old (at the next Write), and whenever the writer is
// about to wait (Flush). Live output (the checksum modes on a terminal) writes
// each line as it comes, with control characters in names shown as control
// pictures, so a hostile name cannot steer the terminal; into a pipe or a
// file the bytes stay as they are. The first failed write ends the run
// (Failed(), and blocking I/O is cancelled so nothing keeps it waiting); the
// output's Close() reports it.

#include "cli/console_output.h"

#include <QByteArray>
#include <QElapsedTimer>

namespace quorva {

class ProgressBar;

// lines (whole lines, each ending in "\n") with every control character but
// the line ends shown as its control picture, as a block shows names.
QByteArray TerminalSafe(const QByteArray& lines);

class OutputSink {
public:
    static constexpr qint64 kBlockBytes = 64 * 1024;
    static constexpr qint64 kFlushMilliseconds = 100;

    // live: write each line at once, terminal-safe (see above); bar, when
    // given, is cleared before anything goes out.
    explicit OutputSink(ConsoleOutput& out, bool live = false, ProgressBar* bar = nullptr);
    ~OutputSink() { Flush(); }
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // Whole lines.
    void Write(const QByteArray& lines);
    // Writes what is gathered; before anything goes to standard error, so
    // that the two stay in order on a terminal, and before a wait.
    void Flush();
    bool Failed() const { return out_.Failed(); }

private:
    ConsoleOutput& out_;
    const bool live_;
    ProgressBar* const bar_;
    QByteArray pending_;
    QElapsedTimer sinceFlush_;
};

}  // namespace quorva
