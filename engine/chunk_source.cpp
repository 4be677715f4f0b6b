#include "engine/chunk_source.h"

#include "engine/hash_lane.h"

#include <utility>

namespace quorva {

ChunkSource::ChunkSource(std::size_t chunkSize, DigestChoice choice, Describe describe)
    : chunkSize_(chunkSize), choice_(choice), aheadDigests_(choice), describe_(std::move(describe)) {}

ChunkSource::~ChunkSource() { DropAhead(); }

std::byte* ChunkSource::Buffer(int which) {
    if (!buffers_[which]) buffers_[which].reset(new std::byte[chunkSize_]);
    return buffers_[which].get();
}

void ChunkSource::TakeFilesInBatches(const QStringList& files, std::function<bool(int)> skip, HashLane& lane) {
    batches_ = std::make_unique<FileBatches>(files, std::move(skip), choice_, describe_, lane);
}

void ChunkSource::TakeOver(FileBatches::Slot& slot) {
    file_ = std::move(slot.file);
    size_ = slot.size;
    got_ = slot.got;
    read_ = size_ < 0 ? Read::None : slot.hashed ? Read::Hashed : Read::Done;
    lines_ = std::move(slot.lines);
    results_ = slot.results;
}

ReadableFile& ChunkSource::OpenFile(int index, const QString& path) {
    if (batches_) {
        if (FileBatches::Slot* slot = batches_->Take(index)) {
            TakeOver(*slot);
            return file_;
        }
    }
    aheadWasReady_ = !aheadLane_ || aheadLane_->Idle();
    WaitAhead();
    if (aheadIndex_ == index) {
        file_ = std::move(aheadFile_);
        size_ = aheadSize_;
        got_ = aheadGot_;
        read_ = aheadRead_;
        lines_ = std::move(aheadLines_);
        results_ = aheadResults_;
    } else {
        file_ = ReadableFile::Open(path);
        size_ = file_.IsOpen() ? file_.Size() : -1;
        read_ = Read::None;
        lines_.clear();
        if (size_ >= 0) {
            if (choice_.Any()) {
                got_ = file_.ReadFull(Buffer(current_), chunkSize_);
                read_ = Read::Done;
            }
            lines_ = describe_(path, file_, size_, read_ == Read::Done ? Head(Buffer(current_), got_) : Head(nullptr, 0));
        }
    }
    aheadIndex_ = -1;
    return file_;
}

Chunk ChunkSource::NextChunk() {
    if (read_ == Read::None) got_ = file_.ReadFull(Buffer(current_), chunkSize_);
    const Chunk chunk{Buffer(current_), got_, got_ < qint64(chunkSize_), read_ == Read::Hashed};
    read_ = Read::None;
    return chunk;
}

void ChunkSource::ReadNext() {
    current_ = 1 - current_;
    got_ = file_.ReadFull(Buffer(current_), chunkSize_);
    read_ = Read::Done;
}

void ChunkSource::StartNextFile(int index, const QString& path, HashLane& lane, bool hash) {
    DropAhead();
    std::byte* buffer = Buffer(current_);  // the current file's last chunk is done with
    doneFile_ = std::move(file_);  // a file moved from keeps its error()
    aheadIndex_ = index;
    aheadRead_ = Read::None;
    aheadLane_ = &lane;
    lane.Start([this, path, buffer, hash] { ReadAheadJob(path, buffer, hash); });
}

// On the lane: everything the worker would do for the file up to and
// including its first read, and perhaps the hashing when that read was the
// whole file.
void ChunkSource::ReadAheadJob(const QString& path, std::byte* buffer, bool hash) {
    doneFile_.Close();
    aheadFile_ = ReadableFile::Open(path);
    aheadSize_ = aheadFile_.IsOpen() ? aheadFile_.Size() : -1;
    if (aheadSize_ < 0) return;
    aheadGot_ = aheadFile_.ReadFull(buffer, chunkSize_);
    aheadRead_ = Read::Done;
    aheadLines_ = describe_(path, aheadFile_, aheadSize_, Head(buffer, aheadGot_));
    if (!hash || aheadGot_ < 0 || aheadGot_ >= qint64(chunkSize_)) return;
    aheadDigests_.Reset();
    aheadDigests_.Update(buffer, std::size_t(aheadGot_));
    aheadResults_ = DigestResults{};
    aheadDigests_.Final(aheadResults_);
    aheadRead_ = Read::Hashed;
}

std::span<const std::byte> ChunkSource::Head(const std::byte* buffer, qint64 got) {
    return got > 0 ? std::span<const std::byte>(buffer, std::size_t(got)) : std::span<const std::byte>();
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
    aheadFile_.Close();
    doneFile_.Close();
}

}  // namespace quorva
