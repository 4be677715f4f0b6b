/*
 * Reads an open folder's entries and tells what a file is. ReadFolder passes on the type in the
 * folder's own record, which may be Unknown; StatAt can settle such a name against the same
 * descriptor. Both stat functions build their answer in StatusOf, so type and id come from one
 * look.
 */
#include "platform/folders.h"

#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace quorva {
namespace {

EntryType TypeOfDirent(unsigned char type) {
    switch (type) {
    case DT_REG: return EntryType::File;
    case DT_DIR: return EntryType::Folder;
    case DT_LNK: return EntryType::Link;
    case DT_FIFO: return EntryType::Fifo;
    case DT_SOCK: return EntryType::Socket;
    case DT_CHR: return EntryType::CharDevice;
    case DT_BLK: return EntryType::BlockDevice;
    default: return EntryType::Unknown;
    }
}

EntryType TypeOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryType::File;
    if (S_ISDIR(mode)) return EntryType::Folder;
    if (S_ISLNK(mode)) return EntryType::Link;
    if (S_ISFIFO(mode)) return EntryType::Fifo;
    if (S_ISSOCK(mode)) return EntryType::Socket;
    if (S_ISCHR(mode)) return EntryType::CharDevice;
    if (S_ISBLK(mode)) return EntryType::BlockDevice;
    return EntryType::Unknown;
}

FileStatus StatusOf(const struct stat& info) { return FileStatus{.type = TypeOfMode(info.st_mode), .id = FileIdOf(info)}; }

}  // namespace

int ReadFolder(int folderFd, const FolderEntryVisitor& onEntry) {
    // fdopendir takes over the descriptor it is given; the caller keeps its own.
    const int own = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        // Kept before close, which may overwrite errno.
        const int error = errno;
        if (own >= 0) ::close(own);
        return error;
    }
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared on every round because onEntry may have left a value there.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        // Points into the entry's own buffer, which the next readdir may overwrite, so a visitor
        // that keeps the name must copy it.
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        onEntry(name, TypeOfDirent(entry->d_type), quint64(entry->d_ino));
    }
    ::closedir(dir);
    return error;
}

std::optional<FileStatus> StatAt(int folderFd, const QString& name, bool followLinks) {
    struct stat info {};
    if (::fstatat(folderFd, PathToBytes(name).constData(), &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return StatusOf(info);
}

std::optional<FileStatus> StatFollowing(const QString& path) {
    struct stat info {};
    if (::stat(PathToBytes(path).constData(), &info) == 0) return StatusOf(info);
    if (errno != ENAMETOOLONG) return std::nullopt;
    // O_PATH needs no read permission on the file and does not open a FIFO or device for reading,
    // yet fstat works on it.
    const UniqueFd fd = OpenPath(path, O_PATH);  // opened a folder at a time
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0) return std::nullopt;
    return StatusOf(info);
}

std::optional<QByteArray> CurrentFolder() {
    QByteArray folder(PATH_MAX, Qt::Uninitialized);
    while (::getcwd(folder.data(), std::size_t(folder.size())) == nullptr) {
        if (errno != ERANGE) return std::nullopt;
        // Doubled until the path and its final NUL fit: 4096, 8192, 16384 bytes.
        folder.resize(folder.size() * 2);
    }
    // Copies up to the NUL, dropping the unused rest of the buffer.
    return QByteArray(folder.constData());
}

}  // namespace quorva
