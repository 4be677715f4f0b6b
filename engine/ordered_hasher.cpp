#include "engine/ordered_hasher.h"

#include "engine/futex_word.h"

#include <algorithm>

namespace quorva {
OrderedHasher::OrderedHasher(OutcomeHandler onOutcome, std::function<bool()> stop, int workers, std::size_t window)
    : onOutcome_(std::move(onOutcome)), stop_(std::move(stop)), window_(window) {
    if (workers == kWorkersPerCore) workers = UsableCores() - 1;
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

OrderedHasher::~OrderedHasher() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void OrderedHasher::Submit(const QString& path, DigestKind kind) {
    bool full = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        slots_.push_back(Slot{path, kind, false, {}});
        full = slots_.size() >= window_;
    }
    workReady_.notify_one();
    HandOver(full);
}

void OrderedHasher::Drain() {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (slots_.empty()) return;
        }
        HandOver(true);
    }
}

bool OrderedHasher::FrontReady() const {
    const std::size_t count = std::min(slots_.size(), std::max<std::size_t>(1, window_ / 2));
    for (std::size_t i = 0; i < count; ++i)
        if (!slots_[i].done) return false;
    return true;
}

void OrderedHasher::HandOver(bool wait) {
    for (;;) {
        DigestOutcome outcome;
        {
            std::unique_lock<std::mutex> guard(lock_);
            if (wait) {
                HelpWithFront(guard);
                callerWaiting_ = true;
                frontDone_.wait(guard, [this] { return FrontReady(); });
                callerWaiting_ = false;
            }
            if (slots_.empty() || !slots_.front().done) return;
            outcome = std::move(slots_.front().outcome);
            slots_.pop_front();
            --unclaimed_;
        }
        wait = false;
        onOutcome_(std::move(outcome));
    }
}

// Rather than sleep while the workers hash the files it waits for, the caller
// hashes the unclaimed ones among them itself.
void OrderedHasher::HelpWithFront(std::unique_lock<std::mutex>& guard) {
    const std::size_t front = std::min(slots_.size(), std::max<std::size_t>(1, window_ / 2));
    while (unclaimed_ < front) HashOldestUnclaimed(guard, callerScratch_);
}

void OrderedHasher::HashOldestUnclaimed(std::unique_lock<std::mutex>& guard, DigestScratch& scratch) {
    Slot& slot = slots_[unclaimed_++];
    guard.unlock();
    DigestOutcome outcome = DigestFile(slot.path, slot.kind, scratch, stop_);
    guard.lock();
    slot.outcome = std::move(outcome);
    slot.done = true;
}

void OrderedHasher::Work() {
    DigestScratch scratch;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        workReady_.wait(guard, [this] { return ending_ || unclaimed_ < slots_.size(); });
        if (ending_) return;
        HashOldestUnclaimed(guard, scratch);
        if (callerWaiting_ && FrontReady()) frontDone_.notify_one();
    }
}

}  // namespace quorva
