#include "platform/posix_io.h"

#include "platform/path_codec.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace quorva {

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

UniqueFd OpenPath(const QString& path, int flags, mode_t mode) {
    const QByteArray bytes = PathToBytes(path);
    int fd;
    do {
        fd = ::open(bytes.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

UniqueFd OpenAt(int folderFd, const QString& name, int flags, mode_t mode) {
    const QByteArray bytes = PathToBytes(name);
    int fd;
    do {
        fd = ::openat(folderFd, bytes.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

qint64 ReadFull(int fd, void* buffer, std::size_t size) {
    auto* target = static_cast<char*>(buffer);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(fd, target + filled, size - filled);
        if (got > 0) filled += std::size_t(got);
        else if (got == 0) break;
        else if (errno != EINTR) return -1;
    }
    return qint64(filled);
}

qint64 PreadFull(int fd, void* buffer, std::size_t size, qint64 offset) {
    auto* target = static_cast<char*>(buffer);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::pread(fd, target + filled, size - filled, off_t(offset) + off_t(filled));
        if (got > 0) filled += std::size_t(got);
        else if (got == 0) break;
        else if (errno != EINTR) return -1;
    }
    return qint64(filled);
}

std::optional<QByteArray> ReadToEnd(int fd) {
    QByteArray content;
    char buffer[16384];
    for (;;) {
        const qint64 got = ReadFull(fd, buffer, sizeof buffer);
        if (got < 0) return std::nullopt;
        content.append(buffer, qsizetype(got));
        if (got < qint64(sizeof buffer)) return content;
    }
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* source = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, source + done, size - done);
        if (put > 0) done += std::size_t(put);
        else if (put < 0 && errno == EINTR) continue;
        else {
            if (put == 0) errno = EIO;  // a regular file that takes nothing: call it an I/O error
            return false;
        }
    }
    return true;
}

bool PwriteAll(int fd, const void* data, std::size_t size, qint64 offset) {
    const auto* source = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::pwrite(fd, source + done, size - done, off_t(offset) + off_t(done));
        if (put > 0) done += std::size_t(put);
        else if (put < 0 && errno == EINTR) continue;
        else {
            if (put == 0) errno = EIO;
            return false;
        }
    }
    return true;
}

}  // namespace quorva
