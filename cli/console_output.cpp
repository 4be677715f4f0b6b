/*
 * Keeps a console program's output honest from its first descriptor check to its exit status.
 * MakeStandardDescriptorsValid() fills closed descriptors and reports which they were, and
 * ConsoleOutput takes that as a flag that makes its writes fail. Both Write overloads end in the
 * byte one, which stores the first errno in error_, and Close() turns that into the status
 * returned.
 */
#include "cli/console_output.h"

#include "platform/error_text.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"
#include "platform/standard_streams.h"

#include <cstdlib>

#include <unistd.h>

namespace quorva {

namespace {

// Ends the program when the closed descriptor cannot be filled.
void FillWithNullOrExit(int fd) {
    if (quorva::FillWithNull(fd)) return;
    // Standard error may be the closed one: say it where it can be seen, if anywhere.
    (void)quorva::WriteAll(STDERR_FILENO, QByteArrayLiteral("quorva-cli: cannot open /dev/null\n"));
    std::_Exit(1);
}

}  // namespace

ClosedAtStart MakeStandardDescriptorsValid() {
    ClosedAtStart closed;
    bool* const flags[] = {&closed.in, &closed.out, &closed.err};
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        *flags[fd] = quorva::IsClosedDescriptor(fd);
        if (*flags[fd]) FillWithNullOrExit(fd);
    }
    return closed;
}

ConsoleOutput::ConsoleOutput(int fd, bool closedAtStart)
    : fd_(fd), closedAtStart_(closedAtStart), terminal_(!closedAtStart && quorva::IsTerminal(fd)) {}

bool ConsoleOutput::Write(const QByteArray& bytes) {
    if (Failed()) return false;
    // Tested before closedAtStart_, so an empty write never sets EBADF.
    if (bytes.isEmpty()) return true;
    if (closedAtStart_)
        error_ = EBADF;
    else if (!quorva::WriteAll(fd_, bytes))
        error_ = errno;
    return !Failed();
}

bool ConsoleOutput::Write(const QString& text) { return Write(quorva::PathToBytes(text)); }

int ConsoleOutput::Close(int status) {
    if (fd_ >= 0) {
        quorva::UniqueFd fd(fd_);
        fd_ = -1;
        // On Linux a close that gives EINTR has already released the descriptor, so it is not a
        // failure. An earlier write's errno is kept over this one.
        if (!fd.Close() && !Failed() && errno != EINTR) error_ = errno;
    }
    if (!Failed()) return status;
    const QByteArray message = "quorva-cli: write error: " + quorva::ReasonText(Error()).toLocal8Bit() + '\n';
    (void)quorva::WriteAll(STDERR_FILENO, message);
    return 1;
}

}  // namespace quorva
