// The checksum modes' face: files submitted, their outcomes handed over in
// order on the caller's thread or on whichever thread finishes the oldest.

#include "engine/file_pool.h"

#include "engine/file_pool_slot.h"

#include <atomic>
#include <utility>

namespace quorva {

// ---- The checksum modes' face ----

void FilePool::Submit(const QString& path, DigestChoice choice) {
    submitted_.fetch_add(1, std::memory_order_relaxed);
    if (added_ - handedOver_.load(std::memory_order_acquire) == settings_.ahead && !AwaitRoom()) HandOver(true);
    Slot& slot = SlotToAdd();
    slot.path = path;
    slot.choice = choice;
    slot.skip = false;
    slot.opened = OpenedFile{};
    slot.outcome = DigestOutcome{};
    slot.size.store(-1, std::memory_order_relaxed);
    slot.done.store(0, std::memory_order_relaxed);
    Add();
    // Handed over by the hashing thread that finishes it, or here.
    if (!anyThread_) HandOver(false);
}

void FilePool::Drain() {
    while (handedOver_.load(std::memory_order_acquire) < added_) HandOver(true);
    SettleHandOver();
}

// With outcomes handed over on any thread, a full window is emptied by the
// hashing threads: the caller's thread works unclaimed files beside them
// (without the hand-over, which stays theirs) and sleeps once none is left,
// until half the window is free. False (the caller hands over itself) where
// they cannot: a stop, a handler that threw, or a wait as long as the idle
// handler's interval (the caller's thread then runs it, and takes what is
// ready).
bool FilePool::AwaitRoom() {
    if (!anyThread_ || callerHolds_ || settings_.hashers == 0 || !threadsStarted_) return false;
    std::unique_lock<std::mutex> guard(lock_);
    hurry_ = true;  // every idle hasher takes what it can meanwhile
    if (idleHashers_.load(std::memory_order_relaxed) > 0) hashWork_.notify_all();
    bool room = true;
    while (added_ - handedOver_.load(std::memory_order_seq_cst) >= settings_.ahead) {
        if (stop_.Stopped() || handOverBroken_.load(std::memory_order_relaxed)) {
            room = false;
            break;
        }
        if (Claimable()) {
            WorkItem(guard, 0);
            guard.unlock();
            HandOver(false);  // its file may be the oldest
            guard.lock();
            continue;
        }
        roomWaiter_.store(true, std::memory_order_seq_cst);
        room = room_.wait_for(guard, kIdleInterval, [this] { return HalfEmpty(); });
        roomWaiter_.store(false, std::memory_order_relaxed);
        if (!room) break;
    }
    hurry_ = false;
    return room;
}

// Room for half a window: the caller's thread then submits many files for
// one wake-up, not one file per wake-up.
bool FilePool::HalfEmpty() const {
    return added_.load(std::memory_order_relaxed) - handedOver_.load(std::memory_order_seq_cst) <=
           settings_.ahead / 2;
}

// On the thread handing over: the caller's thread may wait for room.
void FilePool::NoteRoom() {
    if (!roomWaiter_.load(std::memory_order_seq_cst) || !HalfEmpty()) return;
    { const std::lock_guard<std::mutex> guard(lock_); }
    room_.notify_one();
}

// With outcomes handed over on any thread: waits for the one handing over
// the last, so what its handler did is seen here, and passes on what a
// handler threw on a hashing thread.
void FilePool::SettleHandOver() {
    if (!anyThread_ || callerHolds_) return;
    const std::lock_guard<std::mutex> hold(handingOver_);
    if (handOverError_) std::rethrow_exception(std::exchange(handOverError_, nullptr));
}

void FilePool::HandOver(bool wait) {
    if (!anyThread_ || callerHolds_) {
        HandOverHeld(wait);
        return;
    }
    {
        std::unique_lock<std::mutex> hold(handingOver_, std::defer_lock);
        if (wait)
            hold.lock();
        else if (!hold.try_lock())
            return;  // the thread handing over sees what is ready
        callerHolds_ = true;
        const struct Release {
            bool& holds;
            ~Release() { holds = false; }
        } release{callerHolds_};
        if (handOverError_) std::rethrow_exception(std::exchange(handOverError_, nullptr));
        HandOverHeld(wait);
    }
    // A file finished while this thread held the hand-over was left to it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    HandOverReady();
}

// The caller may hand over from inside a wait of its own (between the chunks
// of a file it hashes there), so the file taken is always the one at
// handedOver_ as it stands once the take returns.
void FilePool::HandOverHeld(bool wait) {
    while (handedOver_.load(std::memory_order_relaxed) < added_) {
        std::optional<Taken> taken;
        try {
            taken = TryTakeOldest();
            if (!taken && wait && handedOver_.load(std::memory_order_relaxed) < added_) {
                if (!sink_) {
                    taken = TakeOldest();
                } else {
                    // Before a wait that may be long, what is gathered goes out;
                    // not before each file worked on this thread, which would
                    // cost a write per line.
                    if (sinceIdle_.elapsed() >= kIdleInterval.count()) RunIdle();
                    while (handedOver_.load(std::memory_order_relaxed) < added_ &&
                           !(taken = TakeOldestWithin(kIdleInterval)))
                        RunIdle();
                }
            }
        } catch (...) {
            handedOver_.fetch_add(1, std::memory_order_release);  // taken all the same: its work threw
            throw;
        }
        if (!taken) return;
        wait = false;
        HandOverTaken(*taken, false);
    }
}

// The slot is the adder's again once handedOver_ passes it, after the
// handler: its path is read in place and let go on the adder's thread,
// which made it (memory freed on another thread costs a lock of the
// allocator's that the adder takes all the time).
void FilePool::HandOverTaken(const Taken& taken, bool onHasher) {
    Slot& slot = At(taken.item);
    DigestOutcome outcome = taken.worked ? std::move(slot.outcome) : DigestOutcome{};
    outcome.index = taken.item;
    const struct Publish {
        std::atomic<std::size_t>& handedOver;
        std::size_t next;
        ~Publish() { handedOver.store(next, std::memory_order_seq_cst); }
    } publish{handedOver_, taken.item + 1};
    if (!sink_) return;
    try {
        sink_->Take(slot.path, std::move(outcome));
    } catch (...) {
        // The run ends there: no hashing thread hands over after it, and the
        // caller's thread meets it now, or at its next hand-over or drain.
        handOverBroken_.store(true, std::memory_order_relaxed);
        if (!onHasher) throw;
        handOverError_ = std::current_exception();
    }
}

// The oldest outcome not handed over is ready for a hashing thread to hand
// over (whether its work threw is seen only by the hand-over's holder).
bool FilePool::NextReadyToHandOver() const {
    if (handOverBroken_.load(std::memory_order_relaxed)) return false;
    const std::size_t next = handedOver_.load(std::memory_order_acquire);
    return next < added_.load(std::memory_order_acquire) && Ready(next);
}

// On a hashing thread that just finished a file: hands over the outcomes
// ready in order, unless another thread is handing over. That one looks
// again once it lets go, so nothing ready is left waiting. One whose work
// threw is left to the caller's thread.
void FilePool::HandOverReady() {
    for (;;) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (!NextReadyToHandOver()) return;
        const std::unique_lock<std::mutex> hold(handingOver_, std::try_to_lock);
        if (!hold.owns_lock()) return;
        bool threw = false;
        while (!threw && NextReadyToHandOver()) {
            threw = At(handedOver_.load(std::memory_order_relaxed)).error != nullptr;
            if (!threw) HandOverTaken(Take(), true);
        }
        NoteRoom();
        if (threw) return;
    }
}

// A stream may block for long: first everything before it is done, and on the
// caller's thread handed over and written (after a stop the last drain hands
// them over).
void FilePool::BeforeStream(std::size_t item, bool onReporter) {
    WaitReadyBefore(item);
    if (!onReporter || stop_.Stopped()) return;
    HandOverDone();
    RunIdle();
}

void FilePool::BetweenChunks() {
    if (sinceIdle_.elapsed() < kIdleInterval.count()) return;
    HandOverDone();
    RunIdle();
}

// With outcomes handed over on any thread the idle handler runs between
// hand-overs, never beside one: skipped while another thread hands over.
void FilePool::RunIdle() {
    if (!sink_) return;
    std::unique_lock<std::mutex> hold(handingOver_, std::defer_lock);
    if (anyThread_ && !callerHolds_ && !hold.try_lock()) return;
    sink_->Idle();
    sinceIdle_.start();
}

bool FilePool::OldestProgress(qint64& done, qint64& size) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (std::size_t item = taken_; item < added_; ++item) {
        const Slot& slot = At(item);
        if (slot.state == State::Done) continue;
        if (slot.state != State::Working) return false;
        done = slot.done.load(std::memory_order_relaxed);
        size = slot.size.load(std::memory_order_relaxed);
        return true;
    }
    return false;
}

}  // namespace quorva
