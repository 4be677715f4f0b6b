/*
 * Runs a program as a child of the test, feeds its input and gathers its output, error text and
 * exit status in run_. The constructor prepares everything that allocates, forks, and learns
 * through a report pipe whether exec worked. From then on Step does one round of polling over the
 * open descriptors, and OutputUntil and Finish repeat it up to a deadline. Reap alone records the
 * child's end and sets ended_, after which no signal may go to pid_, as the system may reuse the
 * number.
 */
#include "tests/support/child_process.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorva::test {

namespace {

// Words for exec, made before the fork: the child of a process with threads
// may not allocate.
class ExecWords {
public:
    void Add(const QByteArray& word) { words_.push_back(word); }
    // The pointers lead into words_, so a later Add makes them stale. The closing null ends the
    // list for exec. This allocates, so it has to be called before the fork.
    char* const* Pointers() {
        pointers_.clear();
        for (QByteArray& word : words_) pointers_.push_back(word.data());
        pointers_.push_back(nullptr);
        return pointers_.data();
    }
    std::vector<QByteArray>& Words() { return words_; }

private:
    std::vector<QByteArray> words_;
    std::vector<char*> pointers_;
};

// The test's environment with the entries of extra set over it.
ExecWords EnvironmentWith(const QByteArrayList& extra) {
    ExecWords environment;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray setting(*entry);
        const qsizetype equals = setting.indexOf('=');
        // The name keeps its equals sign, so LANG=C in extra replaces LANG=de but not LANGUAGE=de.
        // An entry without one gives an empty name, which would match everything; the test on
        // equals keeps such an entry.
        const QByteArray name = setting.left(equals + 1);
        const bool replaced = equals >= 0 && std::any_of(extra.begin(), extra.end(),
                                          [&](const QByteArray& other) { return other.startsWith(name); });
        if (!replaced) environment.Add(setting);
    }
    for (const QByteArray& setting : extra) environment.Add(setting);
    return environment;
}

// Puts fd on target for exec: a descriptor already there loses close-on-exec.
void MoveTo(int fd, int target) {
    // dup2 clears close-on-exec on the copy, but does nothing when both numbers are equal, so the
    // flag is cleared by hand there.
    if (fd == target) fcntl(fd, F_SETFD, 0);
    else dup2(fd, target);
}

// The parent's end of a write to a child that has gone is an error, not the
// end of the test process: what QProcess does for every process that uses it.
void IgnoreSigpipeInTests() {
    static const bool once = [] {
        struct sigaction current{};
        sigaction(SIGPIPE, nullptr, &current);
        // Only the default action is replaced; a handler that is already installed stays.
        if (current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)once;
}

// Reads the errno a failed exec sends back: 0 when the pipe just ends,
// which it does at a successful exec.
int ExecErrorFrom(int report) {
    // The parent must have closed its own write end first, or this read would never see the pipe
    // end.
    int error = 0;
    ssize_t got;
    do got = read(report, &error, sizeof error);
    while (got < 0 && errno == EINTR);
    return got == sizeof error ? error : 0;
}

struct Pipe {
    int read = -1;
    int write = -1;
    // Close-on-exec on both ends leaves the program only the copies on its standard streams. If it
    // kept the write end of its own input, it would never see that input end.
    bool Open() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return false;
        read = ends[0];
        write = ends[1];
        return true;
    }
};

// The child's side, from fork to exec; exec's failure goes back through report.
[[noreturn]] void ExecChild(const char* program, char* const* argv, char* const* envp, const ChildOptions& options,
                            const QByteArray& folder, const Pipe& in, const Pipe& out, const Pipe& err, int report) {
    // A blocked signal mask and ignored signals survive exec, so both are set anew and the program
    // does not inherit the test's.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, options.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    MoveTo(in.read, STDIN_FILENO);
    if (options.output == ChildOptions::kCapture) MoveTo(out.write, STDOUT_FILENO);
    else if (options.output == ChildOptions::kClosed) close(STDOUT_FILENO);
    else MoveTo(options.output, STDOUT_FILENO);
    MoveTo(err.write, STDERR_FILENO);
    if (!folder.isEmpty() && chdir(folder.constData()) != 0) {
        const int error = errno;
        (void)!write(report, &error, sizeof error);
        // _exit skips the exit handlers and stdio buffers copied from the test process, which must
        // not run or be flushed twice.
        _exit(126);
    }
    if (options.beforeExec) options.beforeExec();
    // The program is looked up in the PATH of the test process, not the one in envp.
    execvpe(program, argv, envp);
    const int error = errno;
    (void)!write(report, &error, sizeof error);
    _exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments, const ChildOptions& options) {
    IgnoreSigpipeInTests();
    ExecWords argv;
    argv.Add(QFile::encodeName(program));
    for (const QString& argument : arguments) argv.Add(QFile::encodeName(argument));
    ExecWords envp = EnvironmentWith(options.environment);
    const QByteArray folder = QFile::encodeName(options.folder);
    Pipe in, out, err, report;
    if (!in.Open() || !err.Open() || !report.Open()) return;
    if (options.output == ChildOptions::kCapture && !out.Open()) return;
    char* const* argvPointers = argv.Pointers();
    char* const* envpPointers = envp.Pointers();
    pid_ = fork();
    if (pid_ == 0)
        ExecChild(argv.Words()[0].constData(), argvPointers, envpPointers, options, folder, in, out, err, report.write);
    // While the parent holds these write ends, reads from the output, error and report pipes
    // cannot reach their end.
    for (const int childEnd : {in.read, out.write, err.write, report.write})
        if (childEnd >= 0) close(childEnd);
    in_ = UniqueFd(in.write);
    out_ = UniqueFd(out.read);
    err_ = UniqueFd(err.read);
    // The report pipe ends at exec (close-on-exec) or carries exec's errno.
    started_ = pid_ > 0 && ExecErrorFrom(report.read) == 0;
    close(report.read);
    // A pidfd lets poll wait for the child's exit together with its pipes. Where the kernel has
    // none the call gives -1, and Step waits in another way.
    if (pid_ > 0) pidFd_ = UniqueFd(int(syscall(SYS_pidfd_open, pid_, 0)));
    if (!started_ && pid_ > 0) Reap(0);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        Reap(0);
    }
}

bool ChildProcess::Feed(const QByteArray& bytes) { return in_.IsOpen() && WriteAll(in_.Get(), bytes); }

// Sends nothing itself: Step writes as the pipe takes bytes. Non-blocking mode keeps a large input
// from stalling the parent while the child waits for its output to be read.
void ChildProcess::FeedThenClose(const QByteArray& bytes) {
    pendingInput_ = bytes;
    if (in_.IsOpen()) fcntl(in_.Get(), F_SETFL, fcntl(in_.Get(), F_GETFL) | O_NONBLOCK);
    if (pendingInput_.isEmpty()) CloseInput();
}

const QByteArray& ChildProcess::OutputUntil(const std::function<bool(const QByteArray&)>& enough,
                                            std::chrono::milliseconds wait) {
    const Clock::time_point deadline = Clock::now() + wait;
    // enough is asked before each step, so output gathered earlier can satisfy it without waiting.
    while (out_.IsOpen() && !enough(run_.out) && Step(deadline)) {}
    return run_.out;
}

bool ChildProcess::Running() {
    if (pid_ > 0 && !ended_) Reap(WNOHANG);
    return pid_ > 0 && !ended_;
}

void ChildProcess::Signal(int signal) const {
    if (pid_ > 0 && !ended_) kill(pid_, signal);
}

bool ChildProcess::Finish(std::chrono::milliseconds wait) {
    const Clock::time_point deadline = Clock::now() + wait;
    const auto waiting = [&] {
        // The streams must end too, not just the child: a grandchild that still holds stdout keeps
        // this true until the deadline.
        return out_.IsOpen() || err_.IsOpen() || (pid_ > 0 && !ended_) || !pendingInput_.isEmpty();
    };
    while (waiting())
        if (!Step(deadline)) break;
    // Taken before the kill, because Reap sets ended_ and would hide that the child overran.
    run_.timedOut = waiting();
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        Reap(0);
    }
    out_.Reset();
    err_.Reset();
    return !run_.timedOut;
}

bool ChildProcess::Step(Clock::time_point deadline) {
    // Whole milliseconds only: with 0.9 ms left the count is 0 and the step counts as too late.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    if (!out_.IsOpen() && !err_.IsOpen() && !ended_ && !pidFd_.IsOpen()) {
        Reap(0);  // no pidfd to wait on: nothing else to wait for but the end
        return true;
    }
    struct Watched {
        UniqueFd* fd;
        QByteArray* into;
    };
    // polled and watched run in parallel: entry i of one belongs to entry i of the other.
    std::vector<pollfd> polled;
    std::vector<Watched> watched;
    const auto watch = [&](UniqueFd& fd, short events, QByteArray* into) {
        if (!fd.IsOpen()) return;
        polled.push_back({fd.Get(), events, 0});
        watched.push_back({.fd = &fd, .into = into});
    };
    // An idle pipe is nearly always writable, so watching it with nothing to send would make poll
    // return at once.
    if (!pendingInput_.isEmpty()) watch(in_, POLLOUT, nullptr);
    watch(out_, POLLIN, &run_.out);
    watch(err_, POLLIN, &run_.err);
    if (!ended_) watch(pidFd_, POLLIN, nullptr);
    if (poll(polled.data(), polled.size(), int(left.count())) < 0) return errno == EINTR;
    for (std::size_t i = 0; i < polled.size(); ++i) {
        // Hang-ups and errors are reported unasked; any of them leads to a read, which then finds
        // the end and closes the descriptor.
        if (polled[i].revents == 0) continue;
        UniqueFd& fd = *watched[i].fd;
        if (&fd == &pidFd_) {
            Reap(WNOHANG);
        } else if (&fd == &in_) {
            WriteSomeInput();
        } else {
            char buffer[65536];
            const ssize_t got = read(fd.Get(), buffer, sizeof buffer);
            if (got > 0) watched[i].into->append(buffer, got);
            else if (got == 0 || errno != EINTR) fd.Reset();
        }
    }
    return true;
}

void ChildProcess::WriteSomeInput() {
    const ssize_t wrote = write(in_.Get(), pendingInput_.constData(), std::size_t(pendingInput_.size()));
    // A pipe may take only part: if 65536 of 100000 bytes go, 34464 stay for later rounds.
    if (wrote > 0) pendingInput_.remove(0, wrote);
    else if (wrote < 0 && errno != EINTR && errno != EAGAIN) pendingInput_.clear();  // the child stopped reading
    if (pendingInput_.isEmpty()) CloseInput();
}

void ChildProcess::Reap(int options) {
    if (pid_ <= 0) return;
    int status = 0;
    pid_t got;
    do got = waitpid(pid_, &status, options);
    while (got < 0 && errno == EINTR);
    // With WNOHANG a child still running gives 0, and nothing is recorded.
    if (got != pid_) return;
    ended_ = true;
    pidFd_.Reset();
    // A child killed by SIGKILL gets exit code -1 and signal 9; one that returns 3 gets 3 and
    // signal 0.
    run_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

ChildRun RunChild(const QString& program, const QStringList& arguments, const ChildOptions& options,
                  const QByteArray& input, std::chrono::milliseconds wait) {
    ChildProcess child(program, arguments, options);
    child.FeedThenClose(input);
    child.Finish(wait);
    return child.Result();
}

}  // namespace quorva::test
