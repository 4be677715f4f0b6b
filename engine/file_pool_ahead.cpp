// A block run's face: the run's entries begun ahead and taken in turn by
// its worker.

#include "engine/file_pool.h"

#include "engine/file_pool_slot.h"

#include <utility>

namespace quorva {

// ---- A block run's face ----

void FilePool::BeginAhead(RunFeed& feed) {
    if (settings_.hashers + settings_.fetchers == 0 && !(settings_.ringDepth > 0 && settings_.useRing))
        return;  // one file at a time: the worker alone
    feed_ = &feed;
    AddAhead();
}

void FilePool::AddAhead() {
    while (feed_ && added_ - taken_ < settings_.ahead) {
        const RunEntry* entry = feed_->At(nextAhead_);
        if (!entry) return;
        Slot& slot = SlotToAdd();
        slot.path = entry->path;
        slot.index = nextAhead_;
        slot.skip = entry->walkError != 0;
        // slot.opened is left as the last take left it: whoever works the
        // entry sets it whole (a result holds every digest, 1.2 KiB, so each
        // needless clear is a copy on the worker).
        ++nextAhead_;
        Add();
    }
}

OpenedFile FilePool::TakeBegun(qsizetype index) {
    if (!feed_ || taken_ == added_ || At(taken_).index != index) return LeftToItsOwner();
    Slot& slot = At(taken_);
    const Taken taken = TakeOldest();
    OpenedFile opened = std::move(slot.opened);
    AddAhead();
    if (!taken.worked || opened.left) return LeftToItsOwner();
    return opened;
}

}  // namespace quorva
