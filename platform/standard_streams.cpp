#include "platform/standard_streams.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace quorva {

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool IsClosedDescriptor(int fd) { return fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// open() takes the lowest free descriptor: fd itself, when every one below it
// is open. Without O_CLOEXEC: a standard descriptor stays one for a program
// this one starts.
bool FillWithNull(int fd) {
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened == fd) return true;
    if (opened >= 0) ::close(opened);
    return false;
}

}  // namespace quorva
