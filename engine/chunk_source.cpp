#include "engine/chunk_source.h"

#include <utility>

namespace quorva {

ChunkSource::ChunkSource(std::size_t chunkSize, DigestChoice choice, Describe describe, const StopToken& stop)
    : choice_(choice), describe_(std::move(describe)), stop_(stop), reader_(chunkSize) {}

ChunkSource::~ChunkSource() { DropAhead(); }

// The buffer a file's first read goes to: the one NextChunk gives next. A run
// without checksums reads nothing and needs none.
std::span<std::byte> ChunkSource::FirstReadBuffer() {
    if (!choice_.Any()) return {};
    return reader_.FirstReadBuffer();
}

// A helper that has caught up sleeps until an eighth of the window waits for it.
void ChunkSource::StartAhead(std::size_t window) {
    slots_.resize(window);
    ahead_ = std::make_unique<OrderedFiles>(1, window, window / 8, stop_, [this](std::size_t item, int thread) {
        Begin(item, thread);
    });
}

// On the helper, or on the worker when it comes first: everything the worker
// would do for the file up to and including its first read, and perhaps the
// hashing when that read was the whole file.
void ChunkSource::Begin(std::size_t item, int thread) {
    AheadSlot& slot = SlotOf(item);
    slot.done.Close();
    if (slot.skip) {
        slot.opened.left = true;
        return;
    }
    std::optional<Scratch>& scratch = scratch_[std::size_t(thread)];
    if (!scratch) scratch.emplace(choice_);
    std::span<std::byte> buffer = slot.buffer;
    if (wholeOnly_) {
        if (!scratch->buffer) scratch->buffer.reset(new std::byte[kWholeFileBytes]);
        buffer = {scratch->buffer.get(), kWholeFileBytes};
    }
    slot.opened = OpenStep(slot.path, buffer, {&describe_, true, slot.hash ? &scratch->digests : nullptr, wholeOnly_});
}

void ChunkSource::TakeFilesInBatches(const QStringList& files, std::function<bool(int)> skip) {
    wholeOnly_ = true;
    files_ = &files;
    skip_ = std::move(skip);
    StartAhead(kAheadWindow);
    AddFilesAhead();
}

void ChunkSource::AddFilesAhead() {
    while (nextAhead_ < files_->size() && added_ - taken_ < ahead_->Window()) {
        AheadSlot& slot = SlotOf(added_++);
        slot = AheadSlot{};
        slot.index = nextAhead_;
        slot.path = files_->at(nextAhead_);
        slot.skip = skip_(nextAhead_);
        slot.hash = true;
        ++nextAhead_;
        ahead_->Add();
    }
}

void ChunkSource::StartNextFile(int index, const QString& path, bool hash) {
    if (!ahead_) StartAhead(1);
    DropAhead();
    AheadSlot& slot = SlotOf(added_++);
    slot = AheadSlot{};
    slot.index = index;
    slot.path = path;
    slot.hash = hash;
    // The current file's last chunk is done with: its buffer takes the next
    // file's first read.
    slot.buffer = FirstReadBuffer();
    slot.done = std::move(open_.file);  // a file moved from keeps its error()
    ahead_->Add();
}

ReadableFile& ChunkSource::OpenFile(int index, const QString& path) {
    aheadWasReady_ = true;
    if (ahead_ && taken_ < added_ && SlotOf(taken_).index == index) {
        AheadSlot& slot = SlotOf(taken_++);
        const OrderedFiles::Taken taken = ahead_->TakeOldest(&aheadWasReady_);
        OpenedFile opened = std::move(slot.opened);
        if (wholeOnly_) AddFilesAhead();
        if (taken.worked && !opened.left) {
            open_ = std::move(opened);
            return open_.file;
        }
    }
    open_ = OpenStep(path, FirstReadBuffer(), {&describe_, choice_.Any(), nullptr, false});
    return open_.file;
}

void ChunkSource::DropAhead() noexcept {
    if (!ahead_) return;
    ahead_->DropAll();
    for (AheadSlot& slot : slots_) slot = AheadSlot{};
    taken_ = added_;
}

}  // namespace quorva
