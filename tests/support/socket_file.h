#pragma once
// A Unix socket on disk, for the tests of what the program makes of one named
// to it or met in a folder (header-only: the window tests use it too).

#include <QString>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorva::test {

// Binds a socket to path and closes it; the socket file stays. False when the
// path is too long for a socket address or the bind fails.
inline bool MakeUnixSocket(const QString& path) {
    const QByteArray bytes = path.toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(bytes.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

}  // namespace quorva::test
