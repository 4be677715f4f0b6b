#include "engine/chunk_source.h"

#include "engine/hash_lane.h"

#include <utility>

namespace quorva {

ChunkSource::ChunkSource(std::size_t chunkSize, DigestChoice choice, Describe describe)
    : choice_(choice), aheadDigests_(choice), describe_(std::move(describe)), reader_(chunkSize) {}

ChunkSource::~ChunkSource() { DropAhead(); }

void ChunkSource::TakeFilesInBatches(const QStringList& files, std::function<bool(int)> skip, HashLane& lane,
                                     const StopToken& stop) {
    batches_ = std::make_unique<FileBatches>(files, std::move(skip), choice_, describe_, lane, stop);
}

// The buffer a file's first read goes to: the one NextChunk gives next. A run
// without checksums reads nothing and needs none.
std::span<std::byte> ChunkSource::FirstReadBuffer() {
    if (!choice_.Any()) return {};
    return reader_.FirstReadBuffer();
}

ReadableFile& ChunkSource::OpenFile(int index, const QString& path) {
    if (batches_) {
        if (FileBatches::Slot* slot = batches_->Take(index)) {
            open_ = std::move(slot->opened);
            return open_.file;
        }
    }
    aheadWasReady_ = !aheadLane_ || aheadLane_->Idle();
    WaitAhead();
    if (aheadIndex_ == index)
        open_ = std::move(ahead_);
    else
        open_ = OpenStep(path, FirstReadBuffer(), {&describe_, choice_.Any(), nullptr, false});
    aheadIndex_ = -1;
    return open_.file;
}

void ChunkSource::StartNextFile(int index, const QString& path, HashLane& lane, bool hash) {
    DropAhead();
    // The current file's last chunk is done with: its buffer takes the next
    // file's first read.
    const std::span<std::byte> buffer = FirstReadBuffer();
    doneFile_ = std::move(open_.file);  // a file moved from keeps its error()
    aheadIndex_ = index;
    aheadLane_ = &lane;
    lane.Start([this, path, buffer, hash] {
        doneFile_.Close();
        ahead_ = OpenStep(path, buffer, {&describe_, true, hash ? &aheadDigests_ : nullptr, false});
    });
}

void ChunkSource::WaitAhead() {
    if (HashLane* lane = std::exchange(aheadLane_, nullptr)) lane->Wait();
}

void ChunkSource::DropAhead() noexcept {
    if (batches_) batches_->DropAll();
    try {
        WaitAhead();
    } catch (...) {
    }
    aheadIndex_ = -1;
    ahead_ = OpenedFile{};
    doneFile_.Close();
}

}  // namespace quorva
