#pragma once
// Standard output of the checksum modes, checked: the first failed write is
// kept, later writes are dropped, and the run asks Failed() to end early and
// report the reason instead of losing lines without a word.

#include <QByteArray>

#include <cstdio>

namespace quorva {

class OutputSink {
public:
    explicit OutputSink(std::FILE* out) : out_(out) {}

    void Write(const QByteArray& bytes);
    // Flushes what is buffered; false once any write failed.
    bool Flush();
    bool Failed() const { return error_ != 0; }
    int error() const { return error_; }

private:
    std::FILE* out_;
    int error_ = 0;
};

// "quorva-cli: write error: <reason>" on standard error; gives the exit status 1.
int ReportWriteError(const OutputSink& sink);

}  // namespace quorva
