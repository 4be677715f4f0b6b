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
    bool ascii = false;  // the name is all ASCII: compared without Unicode's case tables
};

bool IsAscii(const char* bytes) {
    for (; *bytes != '\0'; ++bytes)
        if (static_cast<unsigned char>(*bytes) >= 0x80) return false;
    return true;
}

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

// The order of QString::compare with Qt::CaseInsensitive, for two ASCII
// names: their case folds compared, the shorter first when one starts the
// other.
int CompareFoldedAscii(const QString& a, const QString& b) {
    const qsizetype common = std::min(a.size(), b.size());
    const QChar* left = a.constData();
    const QChar* right = b.constData();
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t l = FoldAscii(left[i].unicode()), r = FoldAscii(right[i].unicode());
        if (l != r) return l < r ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Case-folded name first, then the name exactly, so a folder gives the same
// order on every machine. Most names are ASCII and are folded in place; any
// other pair takes Qt's folding, which agrees with it on ASCII.
bool SortsBefore(const DirEntry& a, const DirEntry& b) {
    const int folded = a.ascii && b.ascii ? CompareFoldedAscii(a.name, b.name)
                                          : a.name.compare(b.name, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a.name < b.name;
}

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
        entries.push_back({.name = PathFromBytes(name), .type = entry->d_type, .inode = entry->d_ino,
                           .ascii = IsAscii(entry->d_name)});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), SortsBefore);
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

}  // namespace

bool IsFolder(const QString& path) {
    FolderId id;
    return StatFolder(path, id);
}

namespace {

// Both intakes gather a walk's steps into a list.
bool AddSteps(PathWalk& walk, QStringList& list, WalkFailures& failures,
              const std::function<void(const QString&, ManifestSkip)>& onSkipped = {}) {
    while (std::optional<WalkStep> step = walk.Next()) {
        switch (step->kind) {
        case WalkStep::Kind::File: list.append(step->path); break;
        case WalkStep::Kind::Failure:
            failures.Record(list.size(), step->error);
            list.append(step->path);
            break;
        case WalkStep::Kind::Skipped:
            if (onSkipped) onSkipped(step->path, step->skip);
            break;
        }
    }
    return !walk.Stopped();
}

}  // namespace

bool AddFolder(const QString& folder, QStringList& list, WalkFailures& failures, const WalkEntryCallback& onEntry) {
    if (!IsFolder(folder)) return true;
    return AddPaths({folder}, list, failures, onEntry);
}

bool AddPaths(const QStringList& paths, QStringList& list, WalkFailures& failures,
              const WalkEntryCallback& onEntry) {
    PathWalk walk(paths, WalkStyle::List, std::nullopt, onEntry);
    return AddSteps(walk, list, failures);
}

// A folder being walked: its entries, sorted, in two passes. The first meets
// every entry in order, walking sub-folders at once (and, for a manifest,
// telling streams left out); the second lists the folder's own files, after
// its sub-folders.
struct PathWalk::Level {
    UniqueFd fd;
    QString folder;  // as the entries are joined to it
    FileId id;
    std::vector<DirEntry> entries;
    std::size_t next = 0;  // the first pass's next entry
    std::vector<std::pair<std::size_t, std::optional<FileId>>> files;  // entries, with a link's target
    std::size_t nextFile = 0;    // the second pass's next file
    std::size_t nextSecond = 0;  // a list's second pass meets every entry again
};

namespace {

FileId AsFileId(const FolderId& id) { return FileId{.device = quint64(id.first), .inode = quint64(id.second)}; }

WalkStep Failed(const QString& folder, int error) {
    return WalkStep{.kind = WalkStep::Kind::Failure, .path = folder, .error = error};
}

WalkStep Skipped(const QString& path, ManifestSkip why) {
    return WalkStep{.kind = WalkStep::Kind::Skipped, .path = path, .skip = why};
}

WalkStep Listed(const QString& path) { return WalkStep{.kind = WalkStep::Kind::File, .path = path}; }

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

PathWalk::PathWalk(QStringList paths, WalkStyle style, std::optional<FileId> output, WalkEntryCallback onEntry)
    : paths_(std::move(paths)), style_(style), output_(output), onEntry_(std::move(onEntry)) {}

PathWalk::~PathWalk() = default;

std::optional<WalkStep> PathWalk::Next() {
    while (!stopped_) {
        std::optional<WalkStep> step;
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

// False once onEntry has ended the walk.
bool PathWalk::Pump() {
    if (!onEntry_ || onEntry_()) return true;
    stopped_ = true;
    levels_.clear();
    return false;
}

// A path as given: a folder is walked (link or not), anything else listed as
// it is. A manifest lists "-" (standard input, as coreutils' tools name it)
// without looking, joins a folder's entries with one "/" and leaves out its
// own output; a list keeps the folder as it was given ("rel/" lists "rel//a").
std::optional<WalkStep> PathWalk::Named(const QString& path) {
    const bool manifest = style_ == WalkStyle::Manifest;
    if (manifest && path == u"-") return Listed(path);
    FolderId id;
    if (StatFolder(path, id)) {
        const QString folder = manifest ? WithoutTrailingSlashes(path) : path;
        return Enter(-1, folder, folder, AsFileId(id));
    }
    struct stat info {};
    if (output_ && StatPath(path, info) && FileId{.device = quint64(info.st_dev), .inode = quint64(info.st_ino)} == *output_)
        return Skipped(path, ManifestSkip::TheOutput);
    return Listed(path);
}

// One entry of the innermost folder; nothing when it gives no step (a file
// kept for the second pass, a folder passed over, a folder entered).
std::optional<WalkStep> PathWalk::FromLevel() {
    Level& level = levels_.back();
    if (level.next < level.entries.size()) return FirstPass(level);
    if (style_ == WalkStyle::List ? level.nextSecond < level.entries.size() : level.nextFile < level.files.size())
        return SecondPass(level);
    levels_.pop_back();
    return std::nullopt;
}

// A list walks links to folders (unless that folder is being walked higher
// up) and no hidden folder; a manifest walks hidden folders, no link to a
// folder, and leaves out FIFOs, sockets and character devices.
std::optional<WalkStep> PathWalk::FirstPass(Level& level) {
    if (!Pump()) return std::nullopt;
    const std::size_t index = level.next++;
    const DirEntry& entry = level.entries[index];
    const int fd = level.fd.Get();
    if (style_ == WalkStyle::List) {
        FolderId id;
        if (!EntryIsFolder(entry, fd, id)) {
            level.files.emplace_back(index, std::nullopt);
            return std::nullopt;
        }
        if (entry.name.startsWith(u'.') || IsBeingWalked(AsFileId(id))) return std::nullopt;
        return Enter(fd, entry.name, Joined(level.folder, entry.name, false), AsFileId(id));
    }
    std::optional<FileId> target;
    switch (ClassifyForManifest(entry, fd, target)) {
    case ManifestEntry::Folder: {
        FolderId id;
        struct stat info {};
        if (fstatat(fd, PathToBytes(entry.name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !FolderIdOf(info, id) || IsBeingWalked(AsFileId(id)))
            return std::nullopt;  // gone since the listing, or a mount of a folder higher up
        return Enter(fd, entry.name, Joined(level.folder, entry.name, true), AsFileId(id));
    }
    case ManifestEntry::File: level.files.emplace_back(index, target); return std::nullopt;
    case ManifestEntry::LinkToFolder: return std::nullopt;
    case ManifestEntry::Stream: return Skipped(Joined(level.folder, entry.name, true), ManifestSkip::NotAFile);
    }
    return std::nullopt;
}

// The folder's own files. A list's second pass meets every entry again (its
// onEntry is called for each, as the window's walk has always pumped).
std::optional<WalkStep> PathWalk::SecondPass(Level& level) {
    if (style_ == WalkStyle::List) {
        if (!Pump()) return std::nullopt;
        const std::size_t index = level.nextSecond++;
        if (level.nextFile >= level.files.size() || level.files[level.nextFile].first != index) return std::nullopt;
        ++level.nextFile;
        return Listed(Joined(level.folder, level.entries[index].name, false));
    }
    const auto& [index, target] = level.files[level.nextFile++];
    const DirEntry& entry = level.entries[index];
    const QString path = Joined(level.folder, entry.name, true);
    if (IsOutput(output_, entry, level.fd.Get(), target)) return Skipped(path, ManifestSkip::TheOutput);
    return Listed(path);
}

// Opens the folder, through parentFd unless that is -1, and reads its
// entries. A folder that cannot be opened is a failure step; one that cannot
// be read to its end is one too, before the entries read up to then. The walk
// goes through folder descriptors, so no path grows too long, however deep.
std::optional<WalkStep> PathWalk::Enter(int parentFd, const QString& name, const QString& folder, FileId id) {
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
bool PathWalk::IsBeingWalked(const FileId& id) const {
    return std::any_of(levels_.begin(), levels_.end(), [&](const Level& level) { return level.id == id; });
}

bool AddManifestPaths(const QStringList& paths, QStringList& list, WalkFailures& failures,
                      const ManifestRules& rules, const WalkEntryCallback& onEntry) {
    PathWalk walk(paths, WalkStyle::Manifest, rules.output, onEntry);
    return AddSteps(walk, list, failures, rules.onSkipped);
}

}  // namespace quorva
