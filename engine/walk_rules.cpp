#include "engine/walk_rules.h"

#include "platform/folders.h"

#include <algorithm>
#include <cerrno>

namespace quorva {
namespace {

// A manifest's file: the directory entry's inode spares a stat for every
// file but one that may be left out.
EntryRole FileRole(const WalkFolder& folder, const DirEntry& entry, const std::vector<FileId>& leftOut) {
    const bool maybe = std::any_of(leftOut.begin(), leftOut.end(), [&](const FileId& id) { return id.inode == entry.inode; });
    if (!maybe) return EntryRole::File;
    const std::optional<FileStatus> status = StatAt(folder.fd.Get(), entry.name, true);
    return status && IsLeftOut(leftOut, status->id) ? EntryRole::Output : EntryRole::File;
}

}  // namespace

bool IsStreamType(EntryType type) {
    return type == EntryType::Fifo || type == EntryType::Socket || type == EntryType::CharDevice;
}

// Whether an entry is a folder a list walks: the directory entry's type saves
// a stat for plain files, links and unknown types are followed.
EntryRole ListRole(const WalkFolder& folder, const DirEntry& entry, FileId& id) {
    if (entry.type == EntryType::File || entry.type == EntryType::BlockDevice || IsStreamType(entry.type))
        return EntryRole::File;
    const bool hidden = entry.name.startsWith(u'.');
    if (hidden && entry.type == EntryType::Folder) return EntryRole::Passed;
    const std::optional<FileStatus> status = StatAt(folder.fd.Get(), entry.name, true);
    if (!status || status->type != EntryType::Folder) return EntryRole::File;
    if (hidden || IsBeingWalked(folder, status->id)) return EntryRole::Passed;
    id = status->id;
    return EntryRole::Folder;
}

bool IsLeftOut(const std::vector<FileId>& leftOut, const FileId& id) {
    return std::find(leftOut.begin(), leftOut.end(), id) != leftOut.end();
}

// A manifest walks hidden folders, no link to a folder, and leaves out FIFOs,
// sockets and character devices; a link to a file is listed as its target, a
// broken link as itself (its reading says what is wrong).
EntryRole ManifestRole(const WalkFolder& folder, const DirEntry& entry, const std::vector<FileId>& leftOut, FileId& id,
                       int& lookError) {
    if (entry.type == EntryType::File || entry.type == EntryType::BlockDevice) return FileRole(folder, entry, leftOut);
    if (IsStreamType(entry.type)) return EntryRole::Stream;
    const int fd = folder.fd.Get();
    std::optional<FileStatus> status = StatAt(fd, entry.name, false);
    if (status && status->type == EntryType::Link) {
        status = StatAt(fd, entry.name, true);
        if (status && status->type == EntryType::Folder) return EntryRole::Passed;
    }
    if (!status) {
        lookError = errno;  // gone since the listing, or a broken link
        return EntryRole::File;
    }
    if (status->type == EntryType::Folder)  // a mount of a folder higher up is not walked again
        return IsBeingWalked(folder, status->id) ? EntryRole::Passed : (id = status->id, EntryRole::Folder);
    if (IsStreamType(status->type)) return EntryRole::Stream;
    return IsLeftOut(leftOut, status->id) ? EntryRole::Output : EntryRole::File;
}

}  // namespace quorva
