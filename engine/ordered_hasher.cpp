#include "engine/ordered_hasher.h"

#include "engine/futex_word.h"

#include <algorithm>
#include <exception>

namespace quorva {

int OrderedHasher::WorkerCount(int workers) { return workers == kWorkersPerCore ? UsableCores() - 1 : workers; }

OrderedHasher::OrderedHasher(OutcomeHandler onOutcome, std::function<bool()> stop, int workers, std::size_t window)
    : onOutcome_(std::move(onOutcome)),
      stop_(std::move(stop)),
      items_(std::max<std::size_t>(window, 1)),
      scratch_(std::size_t(WorkerCount(workers) + 1)),
      interruptsHeld_(std::in_place),
      files_(WorkerCount(workers), items_.size(), 1, stop_, [this](std::size_t item, int thread) { Hash(item, thread); }) {
    interruptsHeld_.reset();  // Ctrl-C lands on the caller again
}

OrderedHasher::~OrderedHasher() {
    // An error is ending the run: no worker may keep it waiting on a stream.
    if (std::uncaught_exceptions() > 0) CancelBlockingIo();
    {
        std::lock_guard<std::mutex> guard(turnLock_);
        ending_ = true;
    }
    turnDone_.notify_all();
}

// Thread 0 is the caller: between the chunks of a big file it hashes, and
// after each file, it hands over what the workers finished, so that a file
// that takes long never holds back the outcomes of the files before it.
void OrderedHasher::Hash(std::size_t item, int thread) {
    std::unique_ptr<DigestScratch>& scratch = scratch_[std::size_t(thread)];
    if (!scratch) scratch = std::make_unique<DigestScratch>();
    Item& file = At(item);
    {
        std::lock_guard<std::mutex> guard(turnLock_);
        file.started = true;
    }
    const bool onCaller = thread == 0;
    DigestHooks hooks;
    hooks.progress = &file.progress;
    // (Two captures each: std::function keeps them without allocating.)
    if (onCaller)
        hooks.beforeStream = [this, item] { BeforeStreamOnCaller(item); };
    else
        hooks.beforeStream = [this, item] { WaitForTurn(item); };
    if (onCaller && onIdle_) hooks.afterChunk = [this] { BetweenChunks(); };
    try {
        file.outcome = DigestFile(file.path, file.kind, *scratch, stop_, hooks);
    } catch (...) {
        MarkDone(item);
        throw;
    }
    MarkDone(item);
    if (onCaller) HandOverDone();
}

void OrderedHasher::MarkDone(std::size_t item) {
    bool wake;
    {
        std::lock_guard<std::mutex> guard(turnLock_);
        At(item).done = true;
        while (At(doneBelow_).number == doneBelow_ && At(doneBelow_).done) ++doneBelow_;
        wake = turnWaiters_ > 0;
    }
    if (wake) turnDone_.notify_all();
}

void OrderedHasher::WaitForTurn(std::size_t item) {
    std::unique_lock<std::mutex> guard(turnLock_);
    ++turnWaiters_;
    turnDone_.wait(guard, [&] { return ending_ || doneBelow_ >= item || stop_.Stopped(); });
    --turnWaiters_;
}

// A stream read by the caller may block for long: first everything before it
// is handed over and written. A file marked done here may not yet be settled
// for the taking (its thread is on its way back), so the hand-over waits for
// each; after a stop the last drain hands them over.
void OrderedHasher::BeforeStreamOnCaller(std::size_t item) {
    WaitForTurn(item);
    if (stop_.Stopped()) return;
    HandOverBelow(item);
    RunIdle();
}

void OrderedHasher::BetweenChunks() {
    if (sinceIdle_.elapsed() < kIdleInterval.count()) return;
    HandOverDone();
    RunIdle();
}

void OrderedHasher::RunIdle() {
    if (!onIdle_) return;
    onIdle_();
    sinceIdle_.start();
}

bool OrderedHasher::OldestProgress(qint64& done, qint64& size) {
    std::lock_guard<std::mutex> guard(turnLock_);
    for (std::size_t i = handedOver_; i < submitted_; ++i) {
        const Item& item = At(i);
        if (item.done) continue;
        if (!item.started) return false;
        done = item.progress.done.load(std::memory_order_relaxed);
        size = item.progress.size.load(std::memory_order_relaxed);
        return true;
    }
    return false;
}

void OrderedHasher::Submit(const QString& path, DigestKind kind) {
    if (submitted_ - handedOver_ == items_.size()) HandOver(true);
    Item& item = At(submitted_);
    item.path = path;
    item.kind = kind;
    item.outcome = DigestOutcome{};
    item.progress.size.store(-1, std::memory_order_relaxed);
    item.progress.done.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> guard(turnLock_);
        item.number = submitted_;
        item.started = false;
        item.done = false;
    }
    ++submitted_;
    files_.Add();
    HandOver(false);
}

void OrderedHasher::Drain() {
    while (handedOver_ < submitted_) HandOver(true);
}

// The caller may hand over from inside a wait of its own (between the chunks
// of a file it hashes there), so the item taken is always the one at
// handedOver_ as it stands once the take returns.
void OrderedHasher::HandOver(bool wait) {
    while (handedOver_ < submitted_) {
        std::optional<OrderedFiles::Taken> taken;
        try {
            taken = files_.TryTakeOldest();
            if (!taken && wait && handedOver_ < submitted_) {
                if (!onIdle_) {
                    taken = files_.TakeOldest();
                } else {
                    RunIdle();  // before sleeping: what is gathered goes out
                    while (handedOver_ < submitted_ && !(taken = files_.TakeOldestWithin(kIdleInterval))) RunIdle();
                }
            }
        } catch (...) {
            ++handedOver_;  // taken all the same: its job threw
            throw;
        }
        if (!taken) return;
        wait = false;
        GiveOutcome(*taken);
    }
}

void OrderedHasher::HandOverBelow(std::size_t item) {
    while (handedOver_ < item) {
        OrderedFiles::Taken taken;
        try {
            taken = files_.TakeOldestOnceSettled();
        } catch (...) {
            ++handedOver_;  // taken all the same: its job threw
            throw;
        }
        GiveOutcome(taken);
    }
}

void OrderedHasher::GiveOutcome(const OrderedFiles::Taken& taken) {
    Item& item = At(handedOver_++);
    onOutcome_(taken.worked ? std::move(item.outcome) : DigestOutcome{});
}

}  // namespace quorva
