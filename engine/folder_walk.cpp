#include "engine/folder_walk.h"

#include "engine/thread_start.h"
#include "platform/folders.h"
#include "platform/path_codec.h"
#include "platform/path_tidy.h"
#include "platform/posix_io.h"
#include "platform/usable_cores.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace quorva {
namespace {

// A folder's entry as read, before the walk decides what it is.
struct DirEntry {
    QString name;
    EntryType type = EntryType::Unknown;
    quint64 inode = 0;
    bool ascii = false;  // the name is all ASCII: compared without Unicode's case tables
};

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY;

// Folders read ahead of the one being walked, and their entries, at most:
// enough that the readers seldom wait, few enough that the memory and the
// descriptors they hold stay small. Readers sleep once either is reached and
// are woken when half of it is walked.
constexpr std::size_t kAheadFolders = 64;
constexpr std::size_t kAheadEntries = 16 * 1024;
// Readers on local storage, and where each request waits for a round trip.
constexpr int kLocalReaders = 4;
constexpr int kRemoteReaders = 8;
// Descriptors the rest of the run keeps (the hashing's files, the standard
// streams, a list); of the rest, the walk takes at most a quarter.
constexpr long kDescriptorsKept = 64;

// A read of a folder from a rotating disk's platter costs a seek or more
// (several milliseconds); one from the page cache about a microsecond an
// entry. Below this the folders are taken to be cached.
constexpr std::chrono::microseconds kCachedReadBase{1000};
constexpr std::chrono::microseconds kCachedReadPerEntry{2};

std::size_t AheadFolders(long descriptorLimit) {
    return std::size_t(std::clamp<long>((descriptorLimit - kDescriptorsKept) / 4, 0, long(kAheadFolders)));
}

bool IsStreamType(EntryType type) {
    return type == EntryType::Fifo || type == EntryType::Socket || type == EntryType::CharDevice;
}

}  // namespace

int WalkReaders(int cores, StorageTraits storage, long descriptorLimit) {
    if (AheadFolders(descriptorLimit) < 2) return 0;
    if (storage.remote) return kRemoteReaders;
    if (cores <= 1) return 0;
    return std::min(cores - 1, kLocalReaders);
}

bool IsFolder(const QString& path) {
    const std::optional<FileStatus> status = StatFollowing(path);
    return status && status->type == EntryType::Folder;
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

bool AddManifestPaths(const QStringList& paths, QStringList& list, WalkFailures& failures,
                      const ManifestRules& rules, const WalkEntryCallback& onEntry) {
    PathWalk walk(paths, WalkStyle::Manifest, rules.output, onEntry);
    return AddSteps(walk, list, failures, rules.onSkipped);
}

// What the walk makes of a folder's entry, decided when the folder is read.
enum class EntryRole : unsigned char {
    File,    // listed in the second pass
    Folder,  // walked in the first pass
    Stream,  // a manifest leaves it out, said in the first pass
    Output,  // a manifest's own output: left out, said in the second pass
    Passed,  // nothing: a hidden folder, a folder walked higher up, a manifest's link to a folder
};

struct WalkEntry {
    QString name;
    EntryRole role = EntryRole::File;
    int lookError = 0;                        // File: a manifest could not look at it
    std::shared_ptr<PathWalk::Folder> folder;  // Folder: the one to walk
};

// A folder the walk will walk: made when the folder above it is read (a named
// folder when the walk reaches it), read once by a reader or by the walk
// itself. Until it is read, every folder above it is alive: the walk leaves a
// folder only after walking each of its sub-folders, so parent may be
// followed up to the top then, and only then.
struct PathWalk::Folder {
    enum class State { Unread, Reading, Read };

    Folder* parent = nullptr;
    QString name;          // a named folder: its path as its entries are joined to it
    FileId id;
    std::size_t rank = 0;  // among the parent's sub-folders: the order they are walked in
    int depth = 0;

    // Under the readers' lock:
    State state = State::Unread;
    bool readAhead = false;  // read by a reader, not yet reached by the walk
    std::size_t unopened = 0;  // sub-folders not opened yet: the descriptor is kept for them

    // Written by the one that reads it, read by the walk once it is Read:
    UniqueFd fd;
    int openError = 0;  // could not be opened
    int readError = 0;  // could not be read to its end; the entries read up to then are here
    std::vector<WalkEntry> entries;
};

namespace {

using Folder = PathWalk::Folder;

// A link back to a folder higher up the same walk would never end.
bool IsBeingWalked(const Folder& folder, const FileId& id) {
    for (const Folder* at = &folder; at; at = at->parent)
        if (at->id == id) return true;
    return false;
}

// The order in which the walk reaches two folders not read yet: the one in
// the sub-folder walked first, where their paths part.
struct WalkedBefore {
    bool operator()(const Folder* a, const Folder* b) const {
        if (a == b) return false;
        const Folder* x = a;
        const Folder* y = b;
        while (x->depth > y->depth) x = x->parent;
        while (y->depth > x->depth) y = y->parent;
        if (x == y) return a->depth < b->depth;  // one is below the other: the upper first
        while (x->parent != y->parent) {
            x = x->parent;
            y = y->parent;
        }
        return x->rank < y->rank;
    }
};

// Whether an entry is a folder a list walks: the directory entry's type saves
// a stat for plain files, links and unknown types are followed.
EntryRole ListRole(const Folder& folder, const DirEntry& entry, FileId& id) {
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

// A manifest's file: the directory entry's inode spares a stat for every
// file but one that may be left out.
EntryRole FileRole(const Folder& folder, const DirEntry& entry, const std::vector<FileId>& leftOut) {
    const bool maybe = std::any_of(leftOut.begin(), leftOut.end(), [&](const FileId& id) { return id.inode == entry.inode; });
    if (!maybe) return EntryRole::File;
    const std::optional<FileStatus> status = StatAt(folder.fd.Get(), entry.name, true);
    return status && IsLeftOut(leftOut, status->id) ? EntryRole::Output : EntryRole::File;
}

// A manifest walks hidden folders, no link to a folder, and leaves out FIFOs,
// sockets and character devices; a link to a file is listed as its target, a
// broken link as itself (its reading says what is wrong).
EntryRole ManifestRole(const Folder& folder, const DirEntry& entry, const std::vector<FileId>& leftOut, FileId& id,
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

}  // namespace

// The threads that read folders ahead of the walk, and the folders known and
// not read yet (the frontier), taken in the order the walk will reach them.
class PathWalk::Readers {
public:
    // rotating: while the folders come from the platter, only the first
    // reader reads, so the disk's head is not pulled between folders.
    Readers(WalkStyle style, const std::vector<FileId>& leftOut, int threads, std::size_t aheadFolders, bool rotating)
        : style_(style), leftOut_(leftOut), aheadFolders_(aheadFolders), rotating_(rotating) {
        for (int i = 0; i < threads; ++i) {
            try {
                threads_.push_back(StartThread([this, i] { Serve(i); }));
            } catch (const std::system_error&) {
                break;  // fewer readers; with none, the walk reads every folder itself
            }
        }
    }

    ~Readers() {
        {
            const std::lock_guard lock(lock_);
            closing_ = true;
            frontier_.clear();
        }
        work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;

    // Reads a folder that no reader has taken (a named folder, or any folder
    // when there are no readers); its sub-folders become known to the readers.
    void ReadHere(Folder& folder) {
        const bool cached = Read(folder);
        const std::lock_guard lock(lock_);
        Done(folder, cached);
    }

    // The folder, read: by a reader already, by one now (waited for), or here.
    void Reach(Folder& folder) {
        std::unique_lock lock(lock_);
        if (folder.state == Folder::State::Unread) {
            frontier_.erase(&folder);
            folder.state = Folder::State::Reading;
            lock.unlock();
            const bool cached = Read(folder);
            lock.lock();
            Done(folder, cached);
            return;
        }
        read_.wait(lock, [&] { return folder.state == Folder::State::Read; });
        if (!folder.readAhead) return;
        folder.readAhead = false;
        --aheadCount_;
        aheadEntries_ -= folder.entries.size();
        if (budgetWait_ && aheadCount_ <= aheadFolders_ / 2 && aheadEntries_ <= kAheadEntries / 2) {
            budgetWait_ = false;
            work_.notify_all();
        }
    }

private:
    bool HasRoom() const { return aheadCount_ < aheadFolders_ && aheadEntries_ < kAheadEntries; }

    void Serve(int reader) {
        std::unique_lock lock(lock_);
        for (;;) {
            if (closing_) return;
            if (frontier_.empty() || (reader > 0 && rotating_ && !cached_)) {
                work_.wait(lock);
                continue;
            }
            if (!HasRoom()) {
                budgetWait_ = true;
                work_.wait(lock);
                continue;
            }
            Folder& folder = **frontier_.begin();
            frontier_.erase(frontier_.begin());
            folder.state = Folder::State::Reading;
            lock.unlock();
            const bool cached = Read(folder);
            lock.lock();
            folder.readAhead = true;
            ++aheadCount_;
            aheadEntries_ += folder.entries.size();
            Done(folder, cached);
        }
    }

    // Under the lock: the folder is read, its sub-folders wait to be read,
    // and its parent's descriptor is closed once no sub-folder needs it.
    void Done(Folder& folder, bool cached) {
        folder.state = Folder::State::Read;
        const bool woken = cached && !cached_;
        cached_ = cached;
        if (folder.parent && --folder.parent->unopened == 0) folder.parent->fd.Reset();
        bool more = false;
        for (WalkEntry& entry : folder.entries) {
            if (entry.role != EntryRole::Folder) continue;
            ++folder.unopened;
            if (!closing_ && !threads_.empty()) {
                frontier_.insert(entry.folder.get());
                more = true;
            }
        }
        if (folder.unopened == 0) folder.fd.Reset();
        read_.notify_all();
        if (more || woken) work_.notify_all();
    }

    // Opens the folder (through its parent's descriptor, which no path too
    // long for the system needs), reads and sorts its entries and decides
    // what each is. Touches only this folder, and its parents' ids. True
    // when it came as fast as from the page cache.
    bool Read(Folder& folder) const {
        const auto start = std::chrono::steady_clock::now();
        folder.fd = folder.parent ? OpenAt(folder.parent->fd.Get(), folder.name, kFolderFlags)
                                  : OpenPath(folder.name, kFolderFlags);
        if (!folder.fd.IsOpen()) {
            folder.openError = errno;
            return false;
        }
        std::vector<DirEntry> read;
        folder.readError = ReadFolder(folder.fd.Get(), [&](std::string_view name, EntryType type, quint64 inode) {
            read.push_back({.name = PathFromBytes(QByteArray(name.data(), qsizetype(name.size()))),
                            .type = type,
                            .inode = inode,
                            .ascii = IsAscii(name)});
        });
        std::sort(read.begin(), read.end(), SortsBefore);
        folder.entries.reserve(read.size());
        std::size_t rank = 0;
        for (DirEntry& entry : read) {
            FileId id;
            int lookError = 0;
            const EntryRole role = style_ == WalkStyle::List ? ListRole(folder, entry, id)
                                                             : ManifestRole(folder, entry, leftOut_, id, lookError);
            WalkEntry& kept = folder.entries.emplace_back(
                WalkEntry{.name = std::move(entry.name), .role = role, .lookError = lookError, .folder = {}});
            if (role != EntryRole::Folder) continue;
            kept.folder = std::make_shared<Folder>();
            kept.folder->parent = &folder;
            kept.folder->name = kept.name;
            kept.folder->id = id;
            kept.folder->rank = rank++;
            kept.folder->depth = folder.depth + 1;
        }
        return std::chrono::steady_clock::now() - start <
               kCachedReadBase + kCachedReadPerEntry * qint64(folder.entries.size());
    }

    const WalkStyle style_;
    const std::vector<FileId>& leftOut_;
    const std::size_t aheadFolders_;
    const bool rotating_;
    std::mutex lock_;
    std::condition_variable work_;  // readers: a folder to read, or room to read it in
    std::condition_variable read_;  // the walk: a folder it reached is read
    std::set<Folder*, WalkedBefore> frontier_;
    std::size_t aheadCount_ = 0;
    std::size_t aheadEntries_ = 0;
    bool budgetWait_ = false;  // a reader sleeps for want of room
    bool cached_ = false;      // the last folder read came as from the page cache
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

// A folder being walked, in two passes over its entries. The first meets
// every entry in order, walking sub-folders at once (and, for a manifest,
// telling streams left out); the second lists the folder's own files, after
// its sub-folders.
struct PathWalk::Level {
    std::shared_ptr<Folder> folder;
    qsizetype pathSize = 0;      // path_'s length while this folder is the innermost
    std::size_t next = 0;        // the first pass's next entry
    std::size_t nextSecond = 0;  // the second pass's next entry
};

namespace {

WalkStep Failed(const QString& folder, int error) {
    return WalkStep{.kind = WalkStep::Kind::Failure, .path = folder, .error = error};
}

WalkStep Skipped(const QString& path, ManifestSkip why) {
    return WalkStep{.kind = WalkStep::Kind::Skipped, .path = path, .skip = why};
}

WalkStep Listed(const QString& path, int lookError = 0) {
    return WalkStep{.kind = WalkStep::Kind::File, .path = path, .lookError = lookError};
}

}  // namespace

PathWalk::PathWalk(QStringList paths, WalkStyle style, std::vector<FileId> leftOut, WalkEntryCallback onEntry,
                   std::optional<int> readers)
    : paths_(std::move(paths)), style_(style), leftOut_(std::move(leftOut)), onEntry_(std::move(onEntry)),
      readerCount_(readers) {}

PathWalk::PathWalk(QStringList paths, WalkStyle style, std::optional<FileId> output, WalkEntryCallback onEntry,
                   std::optional<int> readers)
    : PathWalk(std::move(paths), style, output ? std::vector<FileId>{*output} : std::vector<FileId>{},
               std::move(onEntry), readers) {}

PathWalk::~PathWalk() { EndReaders(); }

// The readers end before any folder they may read goes.
void PathWalk::EndReaders() { readers_.reset(); }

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
    if (!onEntry_ || onEntry_() == WalkState::Continue) return true;
    stopped_ = true;
    EndReaders();
    levels_.clear();
    return false;
}

// A manifest joins with one "/" (a folder's own trailing slashes are gone
// by then, but the root's); a list puts one after the folder as it is.
QString PathWalk::Joined(const QString& name) const {
    const bool slash = style_ == WalkStyle::List || !path_.endsWith(u'/');
    QString path;
    path.reserve(path_.size() + 1 + name.size());
    path += path_;
    if (slash) path += u'/';
    path += name;
    return path;
}

// A path as given: a folder is walked (link or not), anything else listed as
// it is. A manifest lists "-" (standard input, as coreutils' tools name it)
// without looking, joins a folder's entries with one "/" and leaves out its
// own output; a list keeps the folder as it was given ("rel/" lists "rel//a").
std::optional<WalkStep> PathWalk::Named(const QString& path) {
    const bool manifest = style_ == WalkStyle::Manifest;
    if (manifest && path == u"-") return Listed(path);
    const std::optional<FileStatus> status = StatFollowing(path);
    if (!status) return Listed(path, manifest ? errno : 0);
    if (status->type == EntryType::Folder) {
        auto folder = std::make_shared<Folder>();
        folder->name = manifest ? TidyPath(path, PathTidy::TrailingSlashes) : path;
        folder->id = status->id;
        folder->rank = std::size_t(nextPath_);
        path_.clear();
        return Enter(std::move(folder));
    }
    if (IsLeftOut(leftOut_, status->id)) return Skipped(path, ManifestSkip::TheOutput);
    return Listed(path);
}

// One entry of the innermost folder; nothing when it gives no step (a file
// kept for the second pass, a folder passed over, a folder entered).
std::optional<WalkStep> PathWalk::FromLevel() {
    Level& level = levels_.back();
    const std::size_t count = level.folder->entries.size();
    if (level.next < count) return FirstPass(level);
    if (level.nextSecond < count) return SecondPass(level);
    levels_.pop_back();
    if (!levels_.empty()) path_.truncate(levels_.back().pathSize);
    return std::nullopt;
}

std::optional<WalkStep> PathWalk::FirstPass(Level& level) {
    if (!Pump()) return std::nullopt;
    WalkEntry& entry = level.folder->entries[level.next++];
    switch (entry.role) {
    case EntryRole::Folder: return Enter(std::move(entry.folder));  // gone from here once walked
    case EntryRole::Stream: return Skipped(Joined(entry.name), ManifestSkip::NotAFile);
    default: return std::nullopt;
    }
}

// The folder's own files. A list's second pass meets every entry again (its
// onEntry is called for each, as the window's walk has always pumped); a
// manifest's meets its files only.
std::optional<WalkStep> PathWalk::SecondPass(Level& level) {
    const bool list = style_ == WalkStyle::List;
    if (list && !Pump()) return std::nullopt;
    const std::vector<WalkEntry>& entries = level.folder->entries;
    std::size_t index = level.nextSecond++;
    if (!list) {
        while (index < entries.size() && entries[index].role != EntryRole::File && entries[index].role != EntryRole::Output)
            index = level.nextSecond++;
        if (index >= entries.size()) return std::nullopt;
    }
    const WalkEntry& entry = entries[index];
    if (entry.role == EntryRole::Output) return Skipped(Joined(entry.name), ManifestSkip::TheOutput);
    if (entry.role != EntryRole::File) return std::nullopt;
    return Listed(Joined(entry.name), entry.lookError);
}

// The folder read (by a reader ahead, or now) and made the innermost. One
// that cannot be opened is a failure step; one that cannot be read to its end
// is one too, before the entries read up to then.
std::optional<WalkStep> PathWalk::Enter(std::shared_ptr<Folder> folder) {
    const bool named = folder->parent == nullptr;
    if (named) {
        // The readers are chosen at the first named folder, from its storage.
        if (!readers_) {
            const long descriptors = DescriptorLimit();
            const UniqueFd probe = OpenPath(folder->name, O_PATH | O_DIRECTORY);
            const StorageTraits storage = probe.IsOpen() ? SystemStorage().OfFile(probe.Get()) : StorageTraits{};
            const int cores = CoresInAffinity();
            const int threads = readerCount_.value_or(WalkReaders(cores > 0 ? cores : 2, storage, descriptors));
            readers_ = std::make_unique<Readers>(style_, leftOut_, threads,
                                                 std::max<std::size_t>(AheadFolders(descriptors), 2),
                                                 storage.rotating && !storage.remote);
        }
        readers_->ReadHere(*folder);
    } else {
        readers_->Reach(*folder);
    }
    const QString path = named ? folder->name : Joined(folder->name);
    if (folder->openError != 0) return Failed(path, folder->openError);
    const int readError = folder->readError;
    path_ = path;
    levels_.push_back(Level{.folder = std::move(folder), .pathSize = path_.size(), .next = 0, .nextSecond = 0});
    if (readError != 0) return Failed(path_, readError);
    return std::nullopt;
}

}  // namespace quorva
