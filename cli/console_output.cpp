#include "cli/console_output.h"

#include "platform/error_text.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool IsClosed(int fd) { return fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// Opens /dev/null, which takes the lowest free descriptor: fd itself, since
// every descriptor below it is open by now.
void FillWithNull(int fd) {
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened == fd) return;
    if (opened >= 0) ::close(opened);
    // Standard error may be the closed one: say it where it can be seen, if anywhere.
    static const char message[] = "quorva-cli: cannot open /dev/null\n";
    (void)!::write(STDERR_FILENO, message, sizeof message - 1);
    std::_Exit(1);
}

}  // namespace

TClosedAtStart MakeStandardDescriptorsValid() {
    TClosedAtStart closed;
    bool* const flags[] = {&closed.in, &closed.out, &closed.err};
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        *flags[fd] = IsClosed(fd);
        if (*flags[fd]) FillWithNull(fd);
    }
    return closed;
}

TConsoleOutput::TConsoleOutput(int fd, bool closedAtStart)
    : fd_(fd), closedAtStart_(closedAtStart), terminal_(!closedAtStart && isatty(fd) == 1) {}

bool TConsoleOutput::Write(const QByteArray& bytes) {
    if (Failed()) return false;
    if (bytes.isEmpty()) return true;
    if (closedAtStart_)
        error_ = EBADF;
    else if (!quorva::WriteAll(fd_, bytes))
        error_ = errno;
    return !Failed();
}

bool TConsoleOutput::Write(const QString& text) { return Write(quorva::PathToBytes(text)); }

int TConsoleOutput::Close(int status) {
    if (fd_ >= 0) {
        quorva::UniqueFd fd(fd_);
        fd_ = -1;
        if (!fd.Close() && !Failed() && errno != EINTR) error_ = errno;
    }
    if (!Failed()) return status;
    const QByteArray message = "quorva-cli: write error: " + quorva::ReasonText(Error()).toLocal8Bit() + '\n';
    (void)quorva::WriteAll(STDERR_FILENO, message);
    return 1;
}
