#pragma once
// quorva-cli's standard output, every write checked. A console tool that loses
// its output (a full disk, a reader that went away, a closed descriptor) must
// not say it succeeded: the first write that fails is kept with its reason,
// every later write is dropped, and Close() turns it into the program's one
// message, "quorva-cli: write error: <reason>", and exit status 1.
//
// Writes are not buffered here: each Write is one loop of write() calls, so a
// failure is known at the write that met it and a caller can stop at once.
//
// Use: MakeStandardDescriptorsValid() first thing in main(), then one
// ConsoleOutput for standard output, then `return output.Close(status);`.

#include <QByteArray>
#include <QString>

#include <atomic>

namespace quorva {

// Which of descriptors 0 to 2 were closed when the program started.
struct ClosedAtStart {
    bool in = false;
    bool out = false;
    bool err = false;
};

// Opens /dev/null on each of descriptors 0 to 2 that is closed, so that no file
// opened later (by the program or by Qt) lands there and receives the output.
// Call it before anything else opens a file. Ends the program with status 1
// when /dev/null cannot be opened.
ClosedAtStart MakeStandardDescriptorsValid();

class ConsoleOutput {
public:
    // fd is written as it is; closedAtStart says it was closed when the program
    // started, so every write fails with EBADF as it would have without the
    // /dev/null that now fills its place. A run that writes nothing (--status,
    // an empty list) does not fail for it: only a write can.
    explicit ConsoleOutput(int fd, bool closedAtStart = false);
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    // Writes every byte; false when this or an earlier write failed.
    [[nodiscard]] bool Write(const QByteArray& bytes);
    // Text as UTF-8, except that names which are not valid UTF-8 go out as
    // their original bytes (the path text rule of platform/path_codec.h).
    [[nodiscard]] bool Write(const QString& text);

    // Safe from any thread (a run's workers ask whether it is ending).
    // True when fd is a terminal: output for a person, line by line.
    bool IsTerminal() const { return terminal_; }

    bool Failed() const { return error_.load(std::memory_order_relaxed) != 0; }
    int Error() const { return error_.load(std::memory_order_relaxed); }  // errno of the first failure, or 0

    // Ends the output: closes the descriptor (a failed close, the last chance
    // for a delayed write error to show, counts as a failed write). When a write
    // failed, writes the message to standard error and gives 1; else status.
    int Close(int status);

private:
    int fd_;
    bool closedAtStart_;
    bool terminal_;
    std::atomic<int> error_{0};
};

}  // namespace quorva
