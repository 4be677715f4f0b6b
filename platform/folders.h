#pragma once
// Folders at the system: the entries of an open folder, what one entry (or a
// path) is, and the current folder. The walk reads folders opened with OpenAt
// through these, so it never builds a path the system would find too long.

#include "platform/file_id.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

namespace quorva {

// What a folder entry, or a file looked at, is.
enum class EntryType { Unknown, File, Folder, Link, Fifo, Socket, CharDevice, BlockDevice };

// Calls onEntry for every entry of the open folder but "." and "..", with the
// type the folder itself records (Unknown where the file system keeps none)
// and the inode. Returns 0, or the errno of a folder that could not be read to
// its end (the entries read up to then were given). folderFd stays open and
// is not moved.
using FolderEntryVisitor = std::function<void(std::string_view name, EntryType type, quint64 inode)>;
int ReadFolder(int folderFd, const FolderEntryVisitor& onEntry);

// What a file is, as a stat tells it.
struct FileStatus {
    EntryType type = EntryType::Unknown;
    FileId id;
};

// One name below an open folder, links followed or not; nothing, with errno
// set, when it cannot be looked at.
std::optional<FileStatus> StatAt(int folderFd, const QString& name, bool followLinks);

// A path, links followed, however long it is (a path the system finds too
// long is looked at a folder at a time); nothing, with errno set, on failure.
std::optional<FileStatus> StatFollowing(const QString& path);

// The current folder's path as bytes; nothing when it is gone.
std::optional<QByteArray> CurrentFolder();

}  // namespace quorva
