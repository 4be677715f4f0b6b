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
}

// Thread 0 is the caller: between the chunks of a big file it hashes, and
// after each file, it hands over what the workers finished, so that a file
// that takes long never holds back the outcomes of the files before it.
void OrderedHasher::Hash(std::size_t item, int thread) {
    std::unique_ptr<DigestScratch>& scratch = scratch_[std::size_t(thread)];
    if (!scratch) scratch = std::make_unique<DigestScratch>();
    Item& file = At(item);
    const bool onCaller = thread == 0;
    DigestHooks hooks;
    hooks.progress = &file.progress;
    // (Two captures each: std::function keeps them without allocating.)
    if (onCaller)
        hooks.beforeStream = [this, item] { BeforeStreamOnCaller(item); };
    else
        hooks.beforeStream = [this, item] { files_.WaitSettledBefore(item); };
    if (onCaller && onIdle_) hooks.afterChunk = [this] { BetweenChunks(); };
    file.outcome = DigestFile(file.path, file.choice, *scratch, stop_, hooks);
    if (onCaller) HandOverDone();
}

// A stream read by the caller may block for long: first everything before it
// is handed over and written (after a stop the last drain hands them over).
void OrderedHasher::BeforeStreamOnCaller(std::size_t item) {
    files_.WaitSettledBefore(item);
    if (stop_.Stopped()) return;
    HandOverDone();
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
    const std::optional<std::size_t> oldest = files_.OldestWorking();
    if (!oldest) return false;
    const Item& item = At(*oldest);
    done = item.progress.done.load(std::memory_order_relaxed);
    size = item.progress.size.load(std::memory_order_relaxed);
    return true;
}

void OrderedHasher::Submit(const QString& path, DigestChoice choice) {
    if (submitted_ - handedOver_ == items_.size()) HandOver(true);
    Item& item = At(submitted_);
    item.path = path;
    item.choice = choice;
    item.outcome = DigestOutcome{};
    item.progress.size.store(-1, std::memory_order_relaxed);
    item.progress.done.store(0, std::memory_order_relaxed);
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
        Item& item = At(handedOver_++);
        wait = false;
        onOutcome_(taken->worked ? std::move(item.outcome) : DigestOutcome{});
    }
}

}  // namespace quorva
