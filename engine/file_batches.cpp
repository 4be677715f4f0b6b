#include "engine/file_batches.h"

#include "engine/hash_lane.h"

#include <algorithm>
#include <utility>

namespace quorva {
namespace {

constexpr std::uint64_t Ends(std::uint32_t front, std::uint32_t back) { return std::uint64_t(front) << 32 | back; }

}  // namespace

FileBatches::FileBatches(const QStringList& files, std::function<bool(int)> skip, DigestChoice choice,
                         DescribeFile describe, HashLane& lane, const StopToken& stop)
    : files_(files),
      skip_(std::move(skip)),
      describe_(std::move(describe)),
      lane_(lane),
      laneScratch_(choice),
      workerScratch_(choice),
      stop_(stop) {}

FileBatches::~FileBatches() { DropAll(); }

FileBatches::Slot* FileBatches::Take(int index) {
    Batch* holder = nullptr;
    for (Batch& batch : batches_)
        if (batch.Holds(index)) holder = &batch;
    if (!holder) {
        // Not reached ahead (the first file, or after a file left to the
        // worker): a batch starts here, and the worker helps with it at once.
        SettleRunning();
        holder = batches_[0].first <= batches_[1].first ? &batches_[0] : &batches_[1];
        Start(*holder, index);
    }
    if (holder->running) Settle(*holder);
    Slot& slot = holder->entries[std::size_t(index - holder->first)];
    if (!slot.ahead) {
        SettleRunning();
        return nullptr;
    }
    // Keeps the lane busy while the worker takes this batch over.
    Batch& other = holder == &batches_[0] ? batches_[1] : batches_[0];
    const bool nextExists = other.count > 0 && other.first == holder->End();
    if (!other.running && !nextExists && holder->End() < files_.size()) Start(other, holder->End());
    return &slot;
}

void FileBatches::Start(Batch& batch, int first) {
    batch.first = first;
    batch.count = int(std::min<qsizetype>(kBatchFiles, files_.size() - first));
    for (Slot& slot : batch.entries) slot = Slot{};
    batch.unclaimed.store(Ends(0, std::uint32_t(batch.count)), std::memory_order_relaxed);
    batch.running = true;
    lane_.Start([this, &batch] {
        for (int claimed; !stop_.Stopped() && (claimed = ClaimFront(batch)) >= 0;)
            Fill(batch.first + claimed, batch.entries[std::size_t(claimed)], laneScratch_);
    });
}

// The worker claims from the back until nothing is left (or a stop is seen:
// what is unclaimed then is left to the worker), then waits for the
// lane's last file.
void FileBatches::Settle(Batch& batch) {
    for (int claimed; !stop_.Stopped() && (claimed = ClaimBack(batch)) >= 0;)
        Fill(batch.first + claimed, batch.entries[std::size_t(claimed)], workerScratch_);
    batch.running = false;
    lane_.Wait();
}

void FileBatches::SettleRunning() {
    for (Batch& batch : batches_)
        if (batch.running) Settle(batch);
}

// Everything the worker would do for the file up to and including its first
// read, and the hashing when that read holds it whole.
void FileBatches::Fill(int index, Slot& slot, Scratch& scratch) {
    if (skip_(index)) return;
    if (!scratch.buffer) scratch.buffer.reset(new std::byte[kWholeFileBytes]);
    slot.opened = OpenStep(files_.at(index), {scratch.buffer.get(), kWholeFileBytes},
                           {&describe_, true, &scratch.digests, true});
    slot.ahead = !slot.opened.left;
}

int FileBatches::ClaimFront(Batch& batch) {
    std::uint64_t ends = batch.unclaimed.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint32_t front = std::uint32_t(ends >> 32), back = std::uint32_t(ends);
        if (front >= back) return -1;
        if (batch.unclaimed.compare_exchange_weak(ends, Ends(front + 1, back), std::memory_order_relaxed))
            return int(front);
    }
}

int FileBatches::ClaimBack(Batch& batch) {
    std::uint64_t ends = batch.unclaimed.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint32_t front = std::uint32_t(ends >> 32), back = std::uint32_t(ends);
        if (front >= back) return -1;
        if (batch.unclaimed.compare_exchange_weak(ends, Ends(front, back - 1), std::memory_order_relaxed))
            return int(back - 1);
    }
}

void FileBatches::DropAll() noexcept {
    for (Batch& batch : batches_) {
        if (batch.running) {
            batch.running = false;
            try {
                lane_.Wait();
            } catch (...) {
            }
        }
        batch.count = 0;
        for (Slot& slot : batch.entries) slot = Slot{};
    }
}

}  // namespace quorva
