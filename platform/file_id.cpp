/*
 * Identifies the file behind a descriptor with one fstat, so a later rename of its path cannot
 * change the answer.
 */
#include "platform/file_id.h"

namespace quorva {

std::optional<FileId> FileIdOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return FileIdOf(info);
}

std::optional<FileId> RegularFileIdOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileIdOf(info);
}

}  // namespace quorva
