#include "platform/file_time.h"

#include <sys/stat.h>
#include <ctime>

namespace quorva {

qint64 CurrentUtcOffsetSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    return local.tm_gmtoff;
}

std::optional<qint64> LocalModificationSeconds(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::nullopt;
    // The offset of this moment, not of the file's time: a file written in
    // summer shows summer's time shifted by winter's offset during winter.
    return qint64(info.st_mtim.tv_sec) + CurrentUtcOffsetSeconds();
}

}  // namespace quorva
