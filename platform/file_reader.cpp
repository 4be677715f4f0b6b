#include "platform/file_reader.h"

#include "platform/path_codec.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace quorva {
namespace {

// Only regular files and block devices have contents to check: anything else
// (a FIFO, socket or character device) could block or feed the run forever.
int ErrorForFileType(mode_t mode) {
    if (S_ISREG(mode) || S_ISBLK(mode)) return 0;
    if (S_ISDIR(mode)) return EISDIR;
    return EOPNOTSUPP;
}

}  // namespace

ReadableFile::~ReadableFile() { Close(); }

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      blockDevice_(other.blockDevice_),
      regularSize_(other.regularSize_),
      position_(other.position_) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
        blockDevice_ = other.blockDevice_;
        regularSize_ = other.regularSize_;
        position_ = other.position_;
    }
    return *this;
}

ReadableFile ReadableFile::Open(const QString& path) {
    ReadableFile file;
    // Non-blocking so that opening a FIFO without a writer returns at once.
    const int fd = ::open(PathToBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        file.error_ = errno;
        return file;
    }
    struct stat info {};
    int error = fstat(fd, &info) == 0 ? ErrorForFileType(info.st_mode) : errno;
    // O_NONBLOCK is the only status flag the open set, so clearing them all
    // clears it without reading them first (one system call less per file).
    if (error == 0 && fcntl(fd, F_SETFL, 0) != 0) error = errno;
    if (error != 0) {
        ::close(fd);
        file.error_ = error;
        return file;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    file.fd_ = fd;
    file.blockDevice_ = S_ISBLK(info.st_mode);
    file.regularSize_ = S_ISREG(info.st_mode) ? qint64(info.st_size) : -1;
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
    auto* target = static_cast<char*>(buffer);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(fd_, target + filled, size - filled);
        if (got > 0) {
            filled += std::size_t(got);
            position_ += got;
            // A regular file read up to exactly the size its open saw has
            // ended: asking again would only return 0 (one system call less
            // for every small file). A file that grew reads on to its end.
            if (filled < size && position_ == regularSize_ && regularSize_ > 0) break;
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            error_ = errno;
            return -1;
        }
    }
    return qint64(filled);
}

void ReadableFile::Close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace quorva
