#pragma once
// The checksum modes' standard output: lines gathered into blocks of about
// 64 KiB and written through the program's checked output, so that a run of
// 20,000 short lines costs a handful of writes rather than 20,000. The first
// failed write ends the run (Failed()); the output's Close() reports it.

#include "cli/console_output.h"

#include <QByteArray>

namespace quorva {

class OutputSink {
public:
    explicit OutputSink(TConsoleOutput& out) : out_(out) {}
    ~OutputSink() { Flush(); }
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    void Write(const QByteArray& bytes);
    // Writes what is gathered; before anything goes to standard error, so
    // that the two stay in order on a terminal.
    void Flush();
    bool Failed() const { return out_.Failed(); }

private:
    TConsoleOutput& out_;
    QByteArray pending_;
};

}  // namespace quorva
