#include "platform/file_reader.h"

#include "platform/error_text.h"
#include "platform/posix_io.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace quorva {
namespace {

// The kernel's default read-ahead window.
constexpr off_t kSmallFileBytes = 128 * 1024;

bool IsStreamType(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode); }

}  // namespace

// Regular files and block devices have contents to check; streams are read
// only when asked for, and then they are read to their end.
int ErrorForFileType(mode_t mode, OpenFor what) {
    if (S_ISREG(mode) || S_ISBLK(mode)) return 0;
    if (S_ISDIR(mode)) return EISDIR;
    if (what == OpenFor::ContentsAndStreams && IsStreamType(mode)) return 0;
    if (S_ISFIFO(mode)) return kIsFifo;
    if (S_ISSOCK(mode)) return kIsSocket;
    if (S_ISCHR(mode)) return kIsCharDevice;
    return EOPNOTSUPP;
}

int OpenErrorFor(const QString& path, int error) {
    if (error != ENXIO) return error;
    struct stat info {};
    return StatPath(path, info) && S_ISSOCK(info.st_mode) ? kIsSocket : error;
}

ReadableFile::~ReadableFile() { Close(); }

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      ownsFd_(other.ownsFd_),
      stream_(other.stream_),
      error_(other.error_),
      blockDevice_(other.blockDevice_),
      regularSize_(other.regularSize_),
      modifiedSeconds_(other.modifiedSeconds_),
      modifiedNanos_(other.modifiedNanos_),
      offset_(other.offset_),
      nonBlocking_(other.nonBlocking_),
      finished_(std::exchange(other.finished_, false)) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        ownsFd_ = other.ownsFd_;
        stream_ = other.stream_;
        error_ = other.error_;
        blockDevice_ = other.blockDevice_;
        regularSize_ = other.regularSize_;
        modifiedSeconds_ = other.modifiedSeconds_;
        modifiedNanos_ = other.modifiedNanos_;
        offset_ = other.offset_;
        nonBlocking_ = other.nonBlocking_;
        finished_ = std::exchange(other.finished_, false);
    }
    return *this;
}

ReadableFile ReadableFile::Open(const QString& path, OpenFor what) {
    ReadableFile file;
    // Non-blocking so that opening a FIFO without a writer returns at once;
    // its reads then wait in poll, which sees no end until a writer has come
    // and gone.
    UniqueFd opened = OpenPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    const int fd = opened.Get();
    if (fd < 0) {
        file.error_ = OpenErrorFor(path, errno);
        return file;
    }
    struct stat info {};
    const int error = fstat(fd, &info) == 0 ? ErrorForFileType(info.st_mode, what) : errno;
    if (error != 0) {
        file.error_ = error;
        return file;
    }
    // O_NONBLOCK stays: reads of regular files and block devices ignore it.
    // Should some file system answer EAGAIN all the same, ReadFull clears it.
    // A file within the kernel's first read-ahead is read whole at the first
    // read anyway; the advice would only cost a system call per small file.
    if (!S_ISREG(info.st_mode) || info.st_size > kSmallFileBytes) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    file.fd_ = opened.Release();
    file.stream_ = IsStreamType(info.st_mode);
    file.blockDevice_ = S_ISBLK(info.st_mode);
    file.regularSize_ = S_ISREG(info.st_mode) ? qint64(info.st_size) : -1;
    file.modifiedSeconds_ = qint64(info.st_mtim.tv_sec);
    file.modifiedNanos_ = info.st_mtim.tv_nsec;
    return file;
}

ReadableFile::Now ReadableFile::LookAgain() const {
    struct stat info {};
    if (fd_ < 0 || regularSize_ < 0 || fstat(fd_, &info) != 0) return {};
    return {.size = qint64(info.st_size),
            .moved = qint64(info.st_size) != regularSize_ || qint64(info.st_mtim.tv_sec) != modifiedSeconds_ ||
                     info.st_mtim.tv_nsec != modifiedNanos_};
}

static std::atomic<bool> standardInputClosed{false};

void ReadableFile::MarkStandardInputClosed() { standardInputClosed.store(true); }
bool ReadableFile::StandardInputWasClosed() { return standardInputClosed.load(); }

ReadableFile ReadableFile::ReadElsewhere(qint64 size, qint64 modifiedSeconds, int error) {
    ReadableFile file;
    file.finished_ = true;
    file.regularSize_ = size;
    file.offset_ = size;
    file.modifiedSeconds_ = modifiedSeconds;
    file.error_ = error;
    return file;
}

ReadableFile ReadableFile::FailedElsewhere(int error) {
    ReadableFile file;
    file.error_ = error;
    return file;
}

ReadableFile ReadableFile::StandardInput() {
    ReadableFile file;
    if (standardInputClosed.load()) {
        file.error_ = EBADF;
        return file;
    }
    struct stat info {};
    if (fstat(STDIN_FILENO, &info) != 0) {
        file.error_ = errno;
        return file;
    }
    if (S_ISDIR(info.st_mode)) {
        file.error_ = EISDIR;
        return file;
    }
    // Shared with whoever started the program: its flags stay as they are, and
    // a regular file is read from where it stands, so its size says nothing.
    file.fd_ = STDIN_FILENO;
    file.ownsFd_ = false;
    file.nonBlocking_ = false;
    file.stream_ = !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode);
    file.modifiedSeconds_ = qint64(info.st_mtim.tv_sec);
    return file;
}

qint64 ReadableFile::Size() {
    if (blockDevice_) {
        std::uint64_t bytes = 0;
        if (ioctl(fd_, BLKGETSIZE64, &bytes) != 0) {
            error_ = errno;
            return -1;
        }
        return qint64(bytes);
    }
    if (regularSize_ >= 0) return regularSize_;
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
        error_ = errno;
        return -1;
    }
    return qint64(info.st_size);
}

qint64 ReadableFile::ReadFull(void* buffer, std::size_t size) {
    if (finished_) return 0;
    const qint64 got = quorva::ReadFull(
        fd_, buffer, size,
        {.stream = stream_, .nonBlocking = &nonBlocking_, .knownEnd = regularSize_ >= 0 ? regularSize_ - offset_ : -1});
    if (got < 0) {
        error_ = errno;
        return -1;
    }
    offset_ += got;
    return got;
}

void ReadableFile::AdviseAhead(std::size_t skip, std::size_t bytes) {
    if (fd_ >= 0) posix_fadvise(fd_, off_t(offset_) + off_t(skip), off_t(bytes), POSIX_FADV_WILLNEED);
}

void ReadableFile::Release() {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ownsFd_) ::close(fd);
}

void ReadableFile::Finish() {
    if (fd_ >= 0) {
        Release();
        finished_ = true;
    }
}

void ReadableFile::Close() {
    Release();
    finished_ = false;
}

}  // namespace quorva
