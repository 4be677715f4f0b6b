#pragma once
// A file by its device and inode: how a walk knows a folder it is in already,
// and how a manifest knows its own output among the files it meets.

#include <QtGlobal>

#include <optional>

#include <sys/stat.h>

namespace quorva {

struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileId&) const = default;
};

inline FileId FileIdOf(const struct stat& info) {
    return FileId{.device = quint64(info.st_dev), .inode = quint64(info.st_ino)};
}

// The file behind an open descriptor; nothing when it cannot be looked at.
std::optional<FileId> FileIdOf(int fd);

// The same, only for a regular file: the output a manifest writes into and
// must never list (a pipe or a terminal is no file a walk could meet).
std::optional<FileId> RegularFileIdOf(int fd);

}  // namespace quorva
