#pragma once
// The one layer between the program and the system's file calls: an owning
// descriptor, opening by the program's path text, and read and write loops
// with one rule for interruptions. Every loop here retries EINTR and partial
// transfers, so a short result means end of file and -1 / false means a real
// error, left in errno.
//
// The one exception is a cancel (CancelBlockingIo, e.g. from a Ctrl-C
// handler installed without SA_RESTART): from then on an open or a read that
// a signal interrupts fails with EINTR instead of waiting on, and
// WaitReadable returns at once, so that no thread stays blocked on a FIFO or
// a pipe that never delivers. Writes still retry: what the program has
// decided to write goes out whole, as long as the reader takes it.
//
// A call interrupted kInterruptedRetries times in a row fails with EINTR
// ("Interrupted system call"): no signal comes that often, but a FUSE or
// network file system that keeps answering EINTR would hold the run for ever.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace quorva {

// Closes its descriptor when it goes, unless released first.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    int Release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held now (errors ignored) and takes fd.
    void Reset(int fd = -1);
    // Closes and reports: false with errno set when close() failed, which for a
    // written file can be the first sign that the data did not reach the disk.
    bool Close();

private:
    int fd_ = -1;
};

// open() of a path as the program writes it (path_codec's byte rule); O_CLOEXEC
// is always added. Not open, with errno set, on failure. A path too long for
// the system to take whole (ENAMETOOLONG) is opened one folder at a time, as a
// deep walk lists it, so such a file can still be read.
UniqueFd OpenPath(const QString& path, int flags, mode_t mode = 0);

// openat() of one name below an open folder, the same way.
UniqueFd OpenAt(int folderFd, const QString& name, int flags, mode_t mode = 0);

// stat() of a path as the program writes it, links followed; false with errno
// set on failure.
bool StatPath(const QString& path, struct stat& info);

// fstat() of an open descriptor; false with errno set on failure.
bool StatOpen(int fd, struct stat& info);

// The descriptors the process may hold open at once (its soft limit); a large
// number when there is no limit or it cannot be read.
long DescriptorLimit();

// Makes the folder at path and every missing folder above it (0777 less the
// umask); true when a folder stands at path afterwards, else false with errno set.
bool MakeFolders(const QString& path);

// The text a symbolic link holds, unresolved (it may be relative to the link's
// folder); nothing, with errno set, for anything that is not a link.
std::optional<QString> ReadLink(const QString& path);

// Ends every wait on blocking I/O, until ResumeBlockingIo. Safe in a signal
// handler.
void CancelBlockingIo() noexcept;
bool BlockingIoCancelled() noexcept;
// Lets blocking I/O wait again after a cancel, for a program that goes on
// after stopping what it was doing (the window's next run). Only once no
// thread is still in a wait or a read that the cancel was meant to end.
void ResumeBlockingIo() noexcept;

// Gives the calling thread a descriptor table of its own, a copy of the
// process's: its opens and closes then take no lock that the other threads
// take for theirs. Only for a thread whose descriptors never pass to another
// thread (the threads it starts share its table). The cancel's descriptor is
// made first, so every table holds it under the same number. False, errno
// set, when the copy is refused: the thread goes on with the shared table.
bool UseOwnDescriptorTable() noexcept;

inline constexpr int kInterruptedRetries = 64;
// Whether a call that failed with error is tried again: EINTR, no cancel, and
// fewer than kInterruptedRetries such failures so far (tries counts them).
bool RetryAfter(int error, int& tries) noexcept;

// Sleeps until fd (a pipe, FIFO, terminal or other stream) has something to
// read or has reached its end; false, with errno EINTR, once blocking I/O is
// cancelled, or with errno set when poll fails.
bool WaitReadable(int fd);

// While one lives, threads started by the calling thread are born with SIGINT
// blocked, so Ctrl-C always lands on the thread that made it (the program's
// main thread) and interrupts the system call that thread may be blocked in.
class InterruptsHeldForNewThreads {
public:
    InterruptsHeldForNewThreads();
    ~InterruptsHeldForNewThreads();
    InterruptsHeldForNewThreads(const InterruptsHeldForNewThreads&) = delete;
    InterruptsHeldForNewThreads& operator=(const InterruptsHeldForNewThreads&) = delete;

private:
    sigset_t saved_;
};

// How the read loop treats a descriptor.
struct ReadRules {
    // A pipe, FIFO, terminal or socket (O_NONBLOCK or not): read only when
    // WaitReadable says so, so that a cancel ends the wait.
    bool stream = false;
    // Not null while O_NONBLOCK is set on a file: a file system that answers
    // EAGAIN all the same gets the flag cleared (and *nonBlocking false).
    bool* nonBlocking = nullptr;
    // Bytes left before the size the file was seen to have (-1: unknown): a
    // read that stops short exactly there is the end, without one more read.
    qint64 knownEnd = -1;
};

// The one read loop: reads until size bytes are in or the file ends; bytes
// read, or -1 with errno set. Once blocking I/O is cancelled, -1 with EINTR.
qint64 ReadFull(int fd, void* buffer, std::size_t size, const ReadRules& rules);
// The same, the descriptor looked at to tell a stream.
qint64 ReadFull(int fd, void* buffer, std::size_t size);

// One read of what is there, up to size bytes: bytes read, 0 at the end, or
// -1. A stream is read as ReadFull reads it, and when nothing is there yet,
// beforeWait (if given) runs first: the moment to finish what was begun
// before the program sleeps on a reader that may stay quiet for long.
qint64 ReadSome(int fd, void* buffer, std::size_t size, const std::function<void()>& beforeWait = {});

// The same from offset on, without moving the file position; -1 with EINVAL
// for a range that does not fit in a file offset.
qint64 PreadFull(int fd, void* buffer, std::size_t size, qint64 offset);

// Reads the rest of the file (a regular file in one read of its size);
// nothing on error.
std::optional<QByteArray> ReadToEnd(int fd);

// Writes every byte at the file position; false on error.
bool WriteAll(int fd, const void* data, std::size_t size);
inline bool WriteAll(int fd, const QByteArray& bytes) { return WriteAll(fd, bytes.constData(), std::size_t(bytes.size())); }

// Writes every byte from offset on, without moving the file position.
bool PwriteAll(int fd, const void* data, std::size_t size, qint64 offset);

}  // namespace quorva
