#include "engine/walk_readers.h"

#include "engine/folder_entries.h"
#include "engine/thread_start.h"
#include "engine/walk_rules.h"
#include "platform/posix_io.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace quorva {
namespace {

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

}  // namespace

std::size_t AheadFolders(long descriptorLimit) {
    return std::size_t(std::clamp<long>((descriptorLimit - kDescriptorsKept) / 4, 0, long(kAheadFolders)));
}

int WalkReaders(int cores, StorageTraits storage, long descriptorLimit) {
    if (AheadFolders(descriptorLimit) < 2) return 0;
    if (storage.remote) return kRemoteReaders;
    if (cores <= 1) return 0;
    return std::min(cores - 1, kLocalReaders);
}

// The order in which the walk reaches two folders not read yet: the one in
// the sub-folder walked first, where their paths part.
bool WalkedBefore::operator()(const WalkFolder* a, const WalkFolder* b) const {
    if (a == b) return false;
    const WalkFolder* x = a;
    const WalkFolder* y = b;
    while (x->depth > y->depth) x = x->parent;
    while (y->depth > x->depth) y = y->parent;
    if (x == y) return a->depth < b->depth;  // one is below the other: the upper first
    while (x->parent != y->parent) {
        x = x->parent;
        y = y->parent;
    }
    return x->rank < y->rank;
}

FolderReaders::FolderReaders(WalkStyle style, const std::vector<FileId>& leftOut, int threads, std::size_t aheadFolders, bool rotating)
    : style_(style), leftOut_(leftOut), aheadFolders_(aheadFolders), rotating_(rotating) {
    for (int i = 0; i < threads; ++i) {
        try {
            threads_.push_back(StartThread([this, i] { Serve(i); }));
        } catch (const std::system_error&) {
            break;  // fewer readers; with none, the walk reads every folder itself
        }
    }
}

FolderReaders::~FolderReaders() {
    {
        const std::lock_guard lock(lock_);
        closing_ = true;
        frontier_.clear();
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void FolderReaders::ReadHere(WalkFolder& folder) {
    const bool cached = Read(folder);
    const std::lock_guard lock(lock_);
    Done(folder, cached);
}

void FolderReaders::Reach(WalkFolder& folder) {
    std::unique_lock lock(lock_);
    if (folder.state == WalkFolder::State::Unread) {
        frontier_.erase(&folder);
        folder.state = WalkFolder::State::Reading;
        lock.unlock();
        const bool cached = Read(folder);
        lock.lock();
        Done(folder, cached);
        return;
    }
    read_.wait(lock, [&] { return folder.state == WalkFolder::State::Read; });
    if (!folder.readAhead) return;
    folder.readAhead = false;
    --aheadCount_;
    aheadEntries_ -= folder.entries.size();
    if (budgetWait_ && aheadCount_ <= aheadFolders_ / 2 && aheadEntries_ <= kAheadEntries / 2) {
        budgetWait_ = false;
        work_.notify_all();
    }
}

bool FolderReaders::HasRoom() const { return aheadCount_ < aheadFolders_ && aheadEntries_ < kAheadEntries; }

void FolderReaders::Serve(int reader) {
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
        WalkFolder& folder = **frontier_.begin();
        frontier_.erase(frontier_.begin());
        folder.state = WalkFolder::State::Reading;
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
void FolderReaders::Done(WalkFolder& folder, bool cached) {
    folder.state = WalkFolder::State::Read;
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
bool FolderReaders::Read(WalkFolder& folder) const {
    const auto start = std::chrono::steady_clock::now();
    folder.fd = folder.parent ? OpenAt(folder.parent->fd.Get(), folder.name, kFolderFlags)
                              : OpenPath(folder.name, kFolderFlags);
    if (!folder.fd.IsOpen()) {
        folder.openError = errno;
        return false;
    }
    std::vector<DirEntry> read;
    folder.readError = ReadSortedEntries(folder.fd.Get(), read);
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
        kept.folder = std::make_shared<WalkFolder>();
        kept.folder->parent = &folder;
        kept.folder->name = kept.name;
        kept.folder->id = id;
        kept.folder->rank = rank++;
        kept.folder->depth = folder.depth + 1;
    }
    return std::chrono::steady_clock::now() - start <
           kCachedReadBase + kCachedReadPerEntry * qint64(folder.entries.size());
}

}  // namespace quorva
