#pragma once
// The threads that read folders ahead of a walk, in the order the walk will
// reach them, and how many a walk starts.

#include "engine/walk_folder.h"
#include "engine/walk_step.h"
#include "platform/file_id.h"
#include "platform/storage_probe.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quorva {

// Folders the readers may hold read ahead with this many descriptors allowed.
std::size_t AheadFolders(long descriptorLimit);

// Reader threads for a walk: none with one core (the walk's own thread reads
// as fast as it could hand over), more where the storage answers many
// requests at once (a network mount the most); none where the descriptors the
// process may hold leave no room for folders read ahead. On a rotating disk
// only the first reader reads while the folders come from the platter (two
// would make its head seek between folders); all do once they come as from
// the page cache.
int WalkReaders(int cores, StorageTraits storage, long descriptorLimit);


// The order in which the walk reaches two folders not read yet.
struct WalkedBefore {
    bool operator()(const WalkFolder* a, const WalkFolder* b) const;
};

// The threads that read folders ahead of the walk, and the folders known and
// not read yet (the frontier), taken in the order the walk will reach them.
class FolderReaders {
public:
    // rotating: while the folders come from the platter, only the first
    // reader reads, so the disk's head is not pulled between folders.
    FolderReaders(WalkStyle style, const std::vector<FileId>& leftOut, int threads, std::size_t aheadFolders,
                  bool rotating);
    ~FolderReaders();
    FolderReaders(const FolderReaders&) = delete;
    FolderReaders& operator=(const FolderReaders&) = delete;

    // Reads a folder that no reader has taken (a named folder, or any folder
    // when there are no readers); its sub-folders become known to the readers.
    void ReadHere(WalkFolder& folder);
    // The folder, read: by a reader already, by one now (waited for), or here.
    void Reach(WalkFolder& folder);

private:
    bool HasRoom() const;
    void Serve(int reader);
    void Done(WalkFolder& folder, bool cached);
    bool Read(WalkFolder& folder) const;

    const WalkStyle style_;
    const std::vector<FileId>& leftOut_;
    const std::size_t aheadFolders_;
    const bool rotating_;
    std::mutex lock_;
    std::condition_variable work_;  // readers: a folder to read, or room to read it in
    std::condition_variable read_;  // the walk: a folder it reached is read
    std::set<WalkFolder*, WalkedBefore> frontier_;
    std::size_t aheadCount_ = 0;
    std::size_t aheadEntries_ = 0;
    bool budgetWait_ = false;  // a reader sleeps for want of room
    bool cached_ = false;      // the last folder read came as from the page cache
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace quorva
