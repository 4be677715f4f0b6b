#include "engine/folder_walk.h"

#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace quorva {
namespace {

struct DirEntry {
    QString name;
    unsigned char type = DT_UNKNOWN;
    ino_t inode = 0;
};

using FolderId = std::pair<dev_t, ino_t>;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY;

// Every entry of the open folder but "." and "..", sorted by case-folded name
// and then exactly, so a folder gives the same order on every machine. error
// is set when the folder cannot be read to its end; the entries read up to
// then are given all the same.
std::vector<DirEntry> ReadSortedEntries(int folderFd, int& error) {
    std::vector<DirEntry> entries;
    error = 0;
    // fdopendir takes over the descriptor it is given; the walk keeps its own.
    const int own = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = own >= 0 ? fdopendir(own) : nullptr;
    if (!dir) {
        error = errno;
        if (own >= 0) UniqueFd(own).Reset();
        return entries;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        entries.push_back({.name = PathFromBytes(name), .type = entry->d_type, .inode = entry->d_ino});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
    return entries;
}

bool FolderIdOf(const struct stat& info, FolderId& id) {
    if (!S_ISDIR(info.st_mode)) return false;
    id = {info.st_dev, info.st_ino};
    return true;
}

bool StatFolder(const QString& path, FolderId& id) {
    struct stat info {};
    if (stat(PathToBytes(path).constData(), &info) == 0) return FolderIdOf(info, id);
    if (errno != ENAMETOOLONG) return false;
    const UniqueFd fd = OpenPath(path, O_PATH);  // opened a folder at a time
    return fd.IsOpen() && fstat(fd.Get(), &info) == 0 && FolderIdOf(info, id);
}

// The directory entry's type saves a stat for plain files and folders; links
// and unknown types are followed with fstatat.
bool EntryIsFolder(const DirEntry& entry, int folderFd, FolderId& id) {
    if (entry.type == DT_REG || entry.type == DT_FIFO || entry.type == DT_SOCK || entry.type == DT_CHR ||
        entry.type == DT_BLK)
        return false;
    struct stat info {};
    return fstatat(folderFd, PathToBytes(entry.name).constData(), &info, 0) == 0 && FolderIdOf(info, id);
}

bool Pump(const WalkEntryCallback& onEntry) { return !onEntry || onEntry(); }

// What a manifest makes of a folder's entry.
enum class ManifestEntry { Folder, File, LinkToFolder, Stream };

ManifestEntry ManifestKindOf(mode_t mode) {
    if (S_ISDIR(mode)) return ManifestEntry::Folder;
    if (S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode)) return ManifestEntry::Stream;
    return ManifestEntry::File;
}

// The entry's kind without following a link to a folder; target gets the
// file's id when a stat was needed (links and unknown types).
ManifestEntry ClassifyForManifest(const DirEntry& entry, int folderFd, std::optional<FileId>& target) {
    switch (entry.type) {
    case DT_DIR: return ManifestEntry::Folder;
    case DT_REG:
    case DT_BLK: return ManifestEntry::File;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR: return ManifestEntry::Stream;
    default: break;
    }
    const QByteArray name = PathToBytes(entry.name);
    struct stat info {};
    if (fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return ManifestEntry::File;
    if (S_ISLNK(info.st_mode)) {
        // A broken link is listed: reading it says what is wrong.
        if (fstatat(folderFd, name.constData(), &info, 0) != 0) return ManifestEntry::File;
        if (S_ISDIR(info.st_mode)) return ManifestEntry::LinkToFolder;
    }
    target = FileId{.device = quint64(info.st_dev), .inode = quint64(info.st_ino)};
    return ManifestKindOf(info.st_mode);
}

// A manifest joins with one "/": the folder as given, less trailing slashes.
QString WithoutTrailingSlashes(QString folder) {
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    return folder;
}

QString Joined(const QString& folder, const QString& name, bool oneSlash) {
    return oneSlash && folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Each folder is opened through its parent's descriptor, so the walk never
// resolves a whole path and a deep tree cannot make one too long.
class Walker {
public:
    Walker(QStringList& list, WalkFailures& failures, const WalkEntryCallback& onEntry)
        : list_(list), failures_(failures), onEntry_(onEntry) {}

    // Opens the folder, through parentFd unless that is -1, and walks it.
    bool Walk(int parentFd, const QString& name, const QString& folder, FolderId id) {
        const UniqueFd folderFd = parentFd < 0 ? OpenPath(folder, kFolderFlags) : OpenAt(parentFd, name, kFolderFlags);
        if (!folderFd.IsOpen()) {
            Fail(folder, errno);
            return true;
        }
        walking_.push_back(id);
        const bool finished = WalkEntries(folderFd.Get(), folder);
        walking_.pop_back();
        return finished;
    }

private:
    bool WalkEntries(int folderFd, const QString& folder) {
        int error = 0;
        const std::vector<DirEntry> entries = ReadSortedEntries(folderFd, error);
        if (error != 0) Fail(folder, error);
        // Sub-folders first, each walked at once; hidden ones are not walked.
        for (const DirEntry& entry : entries) {
            if (!Pump(onEntry_)) return false;
            if (entry.name.startsWith(u'.')) continue;
            FolderId id;
            if (!EntryIsFolder(entry, folderFd, id) || IsBeingWalked(id)) continue;
            if (!Walk(folderFd, entry.name, folder + u'/' + entry.name, id)) return false;
        }
        // Then the folder's own files, hidden ones included.
        for (const DirEntry& entry : entries) {
            if (!Pump(onEntry_)) return false;
            FolderId id;
            if (!EntryIsFolder(entry, folderFd, id)) list_.append(folder + u'/' + entry.name);
        }
        return true;
    }

    // The folder stands in the list where its files would have been; the run
    // reports it there with the reason.
    void Fail(const QString& folder, int error) {
        failures_.Record(list_.size(), error);
        list_.append(folder);
    }

    // A link back to a folder higher up the same walk would never end.
    bool IsBeingWalked(const FolderId& id) const {
        return std::find(walking_.begin(), walking_.end(), id) != walking_.end();
    }

    QStringList& list_;
    WalkFailures& failures_;
    const WalkEntryCallback& onEntry_;
    std::vector<FolderId> walking_;
};

}  // namespace

bool IsFolder(const QString& path) {
    FolderId id;
    return StatFolder(path, id);
}

bool AddFolder(const QString& folder, QStringList& list, WalkFailures& failures, const WalkEntryCallback& onEntry) {
    FolderId id;
    if (!StatFolder(folder, id)) return true;
    return Walker(list, failures, onEntry).Walk(-1, folder, folder, id);
}

bool AddPaths(const QStringList& paths, QStringList& list, WalkFailures& failures,
              const WalkEntryCallback& onEntry) {
    for (const QString& path : paths) {
        if (!IsFolder(path))
            list.append(path);
        else if (!AddFolder(path, list, failures, onEntry))
            return false;
    }
    return true;
}

}  // namespace quorva

namespace quorva {

// A folder being walked: its entries, sorted, in two passes. The first meets
// every entry in order, walking sub-folders at once and telling streams left
// out; the second lists the folder's own files, after its sub-folders.
struct ManifestWalk::Level {
    UniqueFd fd;
    QString folder;  // as the entries are joined to it
    FileId id;
    std::vector<DirEntry> entries;
    std::size_t next = 0;  // the first pass's next entry
    std::vector<std::pair<std::size_t, std::optional<FileId>>> files;  // entries, with a link's target
    std::size_t nextFile = 0;  // the second pass's
};

namespace {

FileId AsFileId(const FolderId& id) { return FileId{.device = quint64(id.first), .inode = quint64(id.second)}; }

ManifestStep Failed(const QString& folder, int error) {
    return ManifestStep{.kind = ManifestStep::Kind::Failure, .path = folder, .error = error};
}

ManifestStep Skipped(const QString& path, ManifestSkip why) {
    return ManifestStep{.kind = ManifestStep::Kind::Skipped, .path = path, .skip = why};
}

ManifestStep Listed(const QString& path) { return ManifestStep{.kind = ManifestStep::Kind::File, .path = path}; }

// The directory entry's inode spares a stat for every file but the one that
// may be the output (a link's target has been stat'ed already).
bool IsOutput(const std::optional<FileId>& output, const DirEntry& entry, int folderFd,
              const std::optional<FileId>& target) {
    if (!output) return false;
    if (target) return *target == *output;
    if (quint64(entry.inode) != output->inode) return false;
    struct stat info {};
    return fstatat(folderFd, PathToBytes(entry.name).constData(), &info, 0) == 0 &&
           FileId{.device = quint64(info.st_dev), .inode = quint64(info.st_ino)} == *output;
}

}  // namespace

ManifestWalk::ManifestWalk(QStringList paths, std::optional<FileId> output, WalkEntryCallback onEntry)
    : paths_(std::move(paths)), output_(output), onEntry_(std::move(onEntry)) {}

ManifestWalk::~ManifestWalk() = default;

std::optional<ManifestStep> ManifestWalk::Next() {
    while (!stopped_) {
        std::optional<ManifestStep> step;
        if (!levels_.empty())
            step = FromLevel();
        else if (nextPath_ < paths_.size())
            step = Named(paths_[nextPath_++]);
        else
            return std::nullopt;
        if (step) return step;
    }
    return std::nullopt;
}

// A path as given: a folder is walked (link or not), "-" (standard input, as
// coreutils' tools name it) and anything else listed as it is.
std::optional<ManifestStep> ManifestWalk::Named(const QString& path) {
    if (path == u"-") return Listed(path);
    FolderId id;
    if (StatFolder(path, id)) {
        const QString folder = WithoutTrailingSlashes(path);
        return Enter(-1, folder, folder, AsFileId(id));
    }
    struct stat info {};
    if (output_ && StatPath(path, info) && FileId{.device = quint64(info.st_dev), .inode = quint64(info.st_ino)} == *output_)
        return Skipped(path, ManifestSkip::TheOutput);
    return Listed(path);
}

// One entry of the innermost folder; nothing when it gives no step (a file
// kept for the second pass, a link to a folder, a folder entered).
std::optional<ManifestStep> ManifestWalk::FromLevel() {
    Level& level = levels_.back();
    if (level.next < level.entries.size()) {
        if (onEntry_ && !onEntry_()) {
            stopped_ = true;
            levels_.clear();
            return std::nullopt;
        }
        const std::size_t index = level.next++;
        const DirEntry& entry = level.entries[index];
        std::optional<FileId> target;
        switch (ClassifyForManifest(entry, level.fd.Get(), target)) {
        case ManifestEntry::Folder: {
            FolderId id;
            struct stat info {};
            if (fstatat(level.fd.Get(), PathToBytes(entry.name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !FolderIdOf(info, id) || IsBeingWalked(AsFileId(id)))
                return std::nullopt;  // gone since the listing, or a mount of a folder higher up
            return Enter(level.fd.Get(), entry.name, Joined(level.folder, entry.name, true), AsFileId(id));
        }
        case ManifestEntry::File: level.files.emplace_back(index, target); return std::nullopt;
        case ManifestEntry::LinkToFolder: return std::nullopt;
        case ManifestEntry::Stream: return Skipped(Joined(level.folder, entry.name, true), ManifestSkip::NotAFile);
        }
    }
    if (level.nextFile < level.files.size()) {
        const auto& [index, target] = level.files[level.nextFile++];
        const DirEntry& entry = level.entries[index];
        const QString path = Joined(level.folder, entry.name, true);
        if (IsOutput(output_, entry, level.fd.Get(), target)) return Skipped(path, ManifestSkip::TheOutput);
        return Listed(path);
    }
    levels_.pop_back();
    return std::nullopt;
}

// Opens the folder, through parentFd unless that is -1, and reads its
// entries. A folder that cannot be opened is a failure step; one that cannot
// be read to its end is one too, before the entries read up to then.
std::optional<ManifestStep> ManifestWalk::Enter(int parentFd, const QString& name, const QString& folder, FileId id) {
    UniqueFd fd = parentFd < 0 ? OpenPath(folder, kFolderFlags) : OpenAt(parentFd, name, kFolderFlags);
    if (!fd.IsOpen()) return Failed(folder, errno);
    int error = 0;
    std::vector<DirEntry> entries = ReadSortedEntries(fd.Get(), error);
    // name may be an entry of the level below: not used once levels_ grows.
    Level& level = levels_.emplace_back();
    level.fd = std::move(fd);
    level.folder = folder;
    level.id = id;
    level.entries = std::move(entries);
    if (error != 0) return Failed(folder, error);
    return std::nullopt;
}

// A link back to a folder higher up the same walk would never end.
bool ManifestWalk::IsBeingWalked(const FileId& id) const {
    return std::any_of(levels_.begin(), levels_.end(), [&](const Level& level) { return level.id == id; });
}

bool AddManifestPaths(const QStringList& paths, QStringList& list, WalkFailures& failures,
                      const ManifestRules& rules, const WalkEntryCallback& onEntry) {
    ManifestWalk walk(paths, rules.output, onEntry);
    while (std::optional<ManifestStep> step = walk.Next()) {
        switch (step->kind) {
        case ManifestStep::Kind::File: list.append(step->path); break;
        case ManifestStep::Kind::Failure:
            failures.Record(list.size(), step->error);
            list.append(step->path);
            break;
        case ManifestStep::Kind::Skipped:
            if (rules.onSkipped) rules.onSkipped(step->path, step->skip);
            break;
        }
    }
    return !walk.Stopped();
}

}  // namespace quorva
