#include "platform/posix_io.h"

#include "platform/path_codec.h"

#include <cerrno>
#include <limits>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorva {
namespace {

// Both sequentially consistent: a canceller stores the flag and then looks
// for the descriptor, a waiter makes the descriptor and then looks at the
// flag, so one of them always sees the other.
std::atomic<bool> cancelled{false};
// Made by the first wait, not at start: a program whose standard output is
// closed must still find descriptor 1 free when main() begins.
std::atomic<int> cancelFd{-1};

int CancelFd() {
    int fd = cancelFd.load();
    if (fd >= 0) return fd;
    const int made = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (made < 0 || cancelFd.compare_exchange_strong(fd, made)) return made;
    ::close(made);  // another thread was first
    return fd;
}

}  // namespace

void CancelBlockingIo() noexcept {
    const int saved = errno;
    cancelled.store(true);
    const std::uint64_t one = 1;
    if (const int fd = cancelFd.load(); fd >= 0) (void)!::write(fd, &one, sizeof one);
    errno = saved;
}

bool BlockingIoCancelled() noexcept { return cancelled.load(); }

// ThreadSanitizer follows descriptors as one table for the whole process: the
// same number open at once on two threads would look like a race to it.
#if defined(__SANITIZE_THREAD__)
constexpr bool kOwnTablesAllowed = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kOwnTablesAllowed = false;
#else
constexpr bool kOwnTablesAllowed = true;
#endif
#else
constexpr bool kOwnTablesAllowed = true;
#endif

bool UseOwnDescriptorTable() noexcept {
    if (!kOwnTablesAllowed || CancelFd() < 0) return false;
    return ::unshare(CLONE_FILES) == 0;
}

void ResumeBlockingIo() noexcept {
    const int saved = errno;
    // The count the cancel left in the descriptor goes first, or the next
    // wait would see it and end at once.
    std::uint64_t count = 0;
    if (const int fd = cancelFd.load(); fd >= 0) (void)!::read(fd, &count, sizeof count);
    cancelled.store(false);
    errno = saved;
}

bool RetryAfter(int error, int& tries) noexcept {
    return error == EINTR && !cancelled.load() && ++tries < kInterruptedRetries;
}

bool WaitReadable(int fd) {
    const int cancelWait = CancelFd();
    for (;;) {
        if (cancelled.load()) {
            errno = EINTR;
            return false;
        }
        pollfd waits[2] = {{fd, POLLIN, 0}, {cancelWait, POLLIN, 0}};
        const int ready = ::poll(waits, cancelWait >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && waits[0].revents != 0 && !cancelled.load()) return true;
    }
}

InterruptsHeldForNewThreads::InterruptsHeldForNewThreads() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &saved_);
}

InterruptsHeldForNewThreads::~InterruptsHeldForNewThreads() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) {
        const int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

bool UniqueFd::Close() {
    if (fd_ < 0) return true;
    // Linux releases the descriptor even when close() fails, EINTR included,
    // so it is never retried.
    return ::close(Release()) == 0;
}

namespace {

UniqueFd OpenBytesAt(int folderFd, const char* bytes, int flags, mode_t mode) {
    int fd;
    int tries = 0;
    do {
        fd = ::openat(folderFd, bytes, flags | O_CLOEXEC, mode);
    } while (fd < 0 && RetryAfter(errno, tries));
    return UniqueFd(fd);
}

// Opens each folder on the way with O_PATH, which asks for the same search
// right as the whole path would, then the last name with the caller's flags.
// Empty names (doubled or trailing slashes) are passed over as open() does; a
// trailing slash opens the folder itself.
UniqueFd OpenInSteps(const QByteArray& path, int flags, mode_t mode) {
    constexpr int kStepFlags = O_PATH | O_DIRECTORY;
    UniqueFd folder;
    int at = AT_FDCWD;
    qsizetype start = 0;
    if (path.startsWith('/')) {
        folder = OpenBytesAt(AT_FDCWD, "/", kStepFlags, 0);
        if (!folder.IsOpen()) return folder;
        at = folder.Get();
        start = 1;
    }
    for (qsizetype slash; (slash = path.indexOf('/', start)) >= 0; start = slash + 1) {
        if (slash == start) continue;
        UniqueFd next = OpenBytesAt(at, path.mid(start, slash - start).constData(), kStepFlags, 0);
        if (!next.IsOpen()) return next;
        folder = std::move(next);
        at = folder.Get();
    }
    const QByteArray last = start < path.size() ? path.mid(start) : QByteArray(".");
    return OpenBytesAt(at, last.constData(), flags, mode);
}

}  // namespace

UniqueFd OpenPath(const QString& path, int flags, mode_t mode) {
    const QByteArray bytes = PathToBytes(path);
    UniqueFd fd = OpenBytesAt(AT_FDCWD, bytes.constData(), flags, mode);
    if (!fd.IsOpen() && errno == ENAMETOOLONG) return OpenInSteps(bytes, flags, mode);
    return fd;
}

UniqueFd OpenAt(int folderFd, const QString& name, int flags, mode_t mode) {
    return OpenBytesAt(folderFd, PathToBytes(name).constData(), flags, mode);
}

bool StatPath(const QString& path, struct stat& info) {
    return ::stat(PathToBytes(path).constData(), &info) == 0;
}

long DescriptorLimit() {
    constexpr long kUnlimited = std::numeric_limits<int>::max();
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
    return long(std::min<rlim_t>(limit.rlim_cur, rlim_t(kUnlimited)));
}

bool MakeFolders(const QString& path) {
    QByteArray bytes = PathToBytes(path);
    while (bytes.size() > 1 && bytes.endsWith('/')) bytes.chop(1);
    // Each folder from the top down; one that exists already fails with EEXIST,
    // and any other failure shows in the final test.
    for (qsizetype slash = bytes.indexOf('/', 1); slash > 0; slash = bytes.indexOf('/', slash + 1))
        ::mkdir(bytes.left(slash).constData(), 0777);
    if (::mkdir(bytes.constData(), 0777) == 0) return true;
    struct stat info {};
    if (::stat(bytes.constData(), &info) != 0) return false;
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

bool StatOpen(int fd, struct stat& info) { return ::fstat(fd, &info) == 0; }

std::optional<QString> ReadLink(const QString& path) {
    const QByteArray bytes = PathToBytes(path);
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::readlink(bytes.constData(), target.data(), std::size_t(target.size()));
        if (got < 0) return std::nullopt;
        // A full buffer may have cut the text short: try again with more room.
        if (got < target.size()) return PathFromBytes(target.left(got));
        target.resize(target.size() * 2);
    }
}

// A pipe, FIFO, terminal or socket: read only once poll says so, so that a
// cancel ends the wait whenever it comes (a check of the flag just before
// read() would leave a moment in which the signal is missed).
bool IsStream(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode);
}

qint64 ReadFull(int fd, void* buffer, std::size_t size, const ReadRules& rules) {
    auto* target = static_cast<char*>(buffer);
    std::size_t filled = 0;
    int tries = 0;
    while (filled < size) {
        if (rules.stream && !WaitReadable(fd)) return -1;
        const ssize_t got = ::read(fd, target + filled, size - filled);
        if (got > 0) {
            tries = 0;
            filled += std::size_t(got);
            if (filled < size && qint64(filled) == rules.knownEnd) break;  // short, and at the size: the end
        } else if (got == 0) {
            break;
        } else if (errno == EAGAIN && rules.stream) {
            continue;  // poll said so, but another reader was first: wait again
        } else if (errno == EAGAIN && rules.nonBlocking != nullptr && *rules.nonBlocking) {
            *rules.nonBlocking = false;
            if (::fcntl(fd, F_SETFL, 0) != 0) return -1;
        } else if (!RetryAfter(errno, tries)) {
            return -1;
        }
    }
    return qint64(filled);
}

qint64 ReadFull(int fd, void* buffer, std::size_t size) {
    return ReadFull(fd, buffer, size, {.stream = IsStream(fd)});
}

qint64 ReadSome(int fd, void* buffer, std::size_t size, const std::function<void()>& beforeWait) {
    const bool stream = IsStream(fd);
    if (stream && beforeWait) {
        pollfd now{fd, POLLIN, 0};
        if (::poll(&now, 1, 0) == 0) beforeWait();
    }
    int tries = 0;
    for (;;) {
        if (stream && !WaitReadable(fd)) return -1;
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) return qint64(got);
        if (stream && errno == EAGAIN) continue;
        if (!RetryAfter(errno, tries)) return -1;
    }
}

qint64 PreadFull(int fd, void* buffer, std::size_t size, qint64 offset) {
    constexpr qint64 kLastOffset = std::numeric_limits<off_t>::max();
    if (offset < 0 || size > quint64(kLastOffset - offset)) {
        errno = EINVAL;
        return -1;
    }
    auto* target = static_cast<char*>(buffer);
    std::size_t filled = 0;
    int tries = 0;
    while (filled < size) {
        const ssize_t got = ::pread(fd, target + filled, size - filled, off_t(offset) + off_t(filled));
        if (got > 0) {
            filled += std::size_t(got);
            tries = 0;
        } else if (got == 0) {
            break;
        } else if (!RetryAfter(errno, tries)) {
            return -1;
        }
    }
    return qint64(filled);
}

std::optional<QByteArray> ReadToEnd(int fd) {
    QByteArray content;
    // A regular file is read into one buffer of the size it has, then on in
    // case it has grown since.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        content = QByteArray(qsizetype(info.st_size), Qt::Uninitialized);
        const qint64 got = ReadFull(fd, content.data(), std::size_t(info.st_size), {.knownEnd = qint64(info.st_size)});
        if (got < 0) return std::nullopt;
        if (got < qint64(info.st_size)) {
            content.truncate(qsizetype(got));
            return content;
        }
    }
    char buffer[16384];
    for (;;) {
        const qint64 got = ReadFull(fd, buffer, sizeof buffer);
        if (got < 0) return std::nullopt;
        content.append(buffer, qsizetype(got));
        if (got < qint64(sizeof buffer)) return content;
    }
}

namespace {

// Writes size bytes through put(source, count, done), which writes at offset
// done of the whole: partial writes go on from where they stopped, and an
// interruption is tried again, after a cancel too, but not for ever.
template <typename Put>
bool WriteWhole(const void* data, std::size_t size, Put put) {
    const auto* source = static_cast<const char*>(data);
    std::size_t done = 0;
    int tries = 0;
    while (done < size) {
        const ssize_t wrote = put(source + done, size - done, done);
        if (wrote > 0) {
            done += std::size_t(wrote);
            tries = 0;
        } else if (wrote < 0 && errno == EINTR && ++tries < kInterruptedRetries) {
            continue;
        } else {
            if (wrote == 0) errno = EIO;  // a regular file that takes nothing: call it an I/O error
            return false;
        }
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, const void* data, std::size_t size) {
    return WriteWhole(data, size, [fd](const char* from, std::size_t count, std::size_t) {
        return ::write(fd, from, count);
    });
}

bool PwriteAll(int fd, const void* data, std::size_t size, qint64 offset) {
    return WriteWhole(data, size, [fd, offset](const char* from, std::size_t count, std::size_t done) {
        return ::pwrite(fd, from, count, off_t(offset) + off_t(done));
    });
}

}  // namespace quorva
