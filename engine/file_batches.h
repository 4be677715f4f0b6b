#pragma once
// Small files opened, described, read and hashed ahead in batches, by a lane
// and the worker together.
//
// This is for a host whose hand-offs run on the worker itself (the console):
// there is no wait in a hand-off for work ahead to fill, so the lane has to
// take whole files off the worker, and waking it once a file would cost more
// than such a file's hashing. So a batch covers the next kBatchFiles files of
// the list: the lane claims them from the front and, once the worker comes to
// the batch, the worker claims them from the back, until none is left and the
// lane is done; the batch is then settled. The next batch starts on the lane
// at once, and the worker takes the settled files over one by one in list
// order, exactly as if it had opened, described and read each itself
// (ChunkSource::OpenFile); its stop checks and hand-offs are unchanged.
//
// Only a file that one read of kWholeFileBytes holds whole is taken ahead,
// with its open, size or read failure if it had one, and its descriptor is
// given back as soon as it is read (ReadableFile::Finish), so a batch never
// makes the process run out of descriptors; an open that finds them all in
// use is left to the worker. Any other (a bigger file,
// a block device, a folder the walk could not read) is left to the worker,
// and every batch is settled before the worker goes on with it, so the lanes
// are the worker's own. At most two batches exist, the one being taken over
// and the next; what is dropped (a stop, or an error that ends the run) leaves
// no trace.

#include "engine/digests.h"
#include "engine/open_step.h"
#include "engine/stop_token.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace quorva {

class HashLane;

class FileBatches {
public:
    static constexpr int kBatchFiles = 32;
    static constexpr std::size_t kWholeFileBytes = 128 * 1024;

    // What was done ahead for one file.
    struct Slot {
        bool ahead = false;  // false: left to the worker
        OpenedFile opened;   // its descriptor already given back (OpenPlan::wholeOnly)
    };

    // skip(index): a file not to be opened ahead. Once stop is set, no more
    // files are taken ahead. files, lane and stop must outlive this.
    FileBatches(const QStringList& files, std::function<bool(int)> skip, DigestChoice choice, DescribeFile describe,
                HashLane& lane, const StopToken& stop);
    ~FileBatches();  // drops what is ahead
    FileBatches(const FileBatches&) = delete;
    FileBatches& operator=(const FileBatches&) = delete;

    // The file at index as done ahead, to be moved from; null when the worker
    // must open it itself, and then no batch is running on the lane.
    Slot* Take(int index);
    // Waits for the lane and forgets everything ahead. Never throws.
    void DropAll() noexcept;

private:
    struct Batch {
        int first = 0;
        int count = 0;  // 0: holds nothing
        bool running = false;
        std::atomic<std::uint64_t> unclaimed{0};  // first unclaimed slot << 32 | one past the last
        std::array<Slot, kBatchFiles> entries;

        bool Holds(int index) const { return count > 0 && index >= first && index < first + count; }
        int End() const { return first + count; }
    };
    // What one thread needs to take a file ahead.
    struct Scratch {
        explicit Scratch(DigestChoice choice) : digests(choice) {}
        DigestSet digests;
        std::unique_ptr<std::byte[]> buffer;
    };

    void Start(Batch& batch, int first);
    void Settle(Batch& batch);
    void SettleRunning();
    void Fill(int index, Slot& slot, Scratch& scratch);
    static int ClaimFront(Batch& batch);
    static int ClaimBack(Batch& batch);

    const QStringList& files_;
    std::function<bool(int)> skip_;
    DescribeFile describe_;
    HashLane& lane_;
    std::array<Batch, 2> batches_;
    Scratch laneScratch_;
    Scratch workerScratch_;
    const StopToken& stop_;
};

}  // namespace quorva
