#pragma once
// Programs the tests start (quorva-cli, bash, the coreutils), started with
// fork and exec. QProcess starts its children through a clone of its own that
// ThreadSanitizer's runtime cannot follow in a process that has threads, so
// the tests that run under it start every child here instead.

#include "platform/posix_io.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

#include <sys/types.h>

namespace quorva::test {

struct ChildOptions {
    // The child's standard output: kCapture (a pipe the test reads), kClosed,
    // or a descriptor of the test's that the child writes to.
    static constexpr int kCapture = -2;
    static constexpr int kClosed = -1;

    QString folder;               // working folder; empty: the test's own
    QByteArrayList environment;   // "NAME=value" entries set on top of the test's
    int output = kCapture;
    bool ignoreSigpipe = false;   // else SIGPIPE keeps its default in the child
    // Runs in the child between fork and exec (e.g. setrlimit): only calls
    // that are safe after a fork of a process with threads.
    std::function<void()> beforeExec;
};

inline ChildOptions InFolder(const QString& folder) {
    ChildOptions options;
    options.folder = folder;
    return options;
}

// How a run ended and what it wrote.
struct ChildRun {
    int exitCode = -1;      // -1 when it did not exit on its own
    int signal = 0;         // the signal that ended it, if one did
    bool timedOut = false;  // killed by the runner at the deadline
    QByteArray out;
    QByteArray err;
};

// One child with pipes on standard input and error, and on standard output
// unless told otherwise. A test steps through its run (feed input, wait for
// output, signal it) and then finishes it; the destructor kills a child still
// running.
class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDefaultWait{60000};

    // program: a path, or a name looked up in PATH.
    ChildProcess(const QString& program, const QStringList& arguments, const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // True once the program is running (exec succeeded).
    bool Started() const { return started_; }
    pid_t Pid() const { return pid_; }

    // Writes all of bytes to standard input; false if the child no longer reads it.
    bool Feed(const QByteArray& bytes);
    void CloseInput() { in_.Reset(); }
    // Hands bytes to standard input as the child takes them, while the test
    // waits in OutputUntil or Finish, and then closes it.
    void FeedThenClose(const QByteArray& bytes);

    // Reads standard output (standard error too, so that neither pipe fills)
    // until enough(output so far) holds, the output ends or the wait is over;
    // gives the output read so far.
    const QByteArray& OutputUntil(const std::function<bool(const QByteArray&)>& enough,
                                  std::chrono::milliseconds wait = kDefaultWait);
    const QByteArray& OutputOf(qsizetype size, std::chrono::milliseconds wait = kDefaultWait) {
        return OutputUntil([size](const QByteArray& out) { return out.size() >= size; }, wait);
    }

    // True while the child has not ended.
    bool Running();
    void Signal(int signal) const;

    // Waits for the end, reading both outputs to theirs; a child still running
    // at the deadline is killed. False when it was. Standard input stays as
    // the test left it.
    bool Finish(std::chrono::milliseconds wait = kDefaultWait);

    // After Finish: the exit status and all output.
    const ChildRun& Result() const { return run_; }
    int ExitCode() const { return run_.exitCode; }
    int TermSignal() const { return run_.signal; }
    const QByteArray& Out() const { return run_.out; }
    const QByteArray& Err() const { return run_.err; }

private:
    // One poll over the open outputs and the child's end; false once the
    // deadline has passed.
    bool Step(Clock::time_point deadline);
    void WriteSomeInput();
    void Reap(int options);

    pid_t pid_ = -1;
    bool started_ = false;
    bool ended_ = false;
    QByteArray pendingInput_;  // FeedThenClose's bytes not yet written
    UniqueFd in_, out_, err_, pidFd_;
    ChildRun run_;
};

// Runs a program to its end with input on its standard input (then closed);
// killed after wait.
ChildRun RunChild(const QString& program, const QStringList& arguments, const ChildOptions& options = {},
                  const QByteArray& input = {}, std::chrono::milliseconds wait = ChildProcess::kDefaultWait);

}  // namespace quorva::test
