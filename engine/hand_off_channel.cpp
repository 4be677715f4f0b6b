#include "engine/hand_off_channel.h"

#include "engine/futex_word.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace quorva {

using quorva::FutexWait;
using quorva::FutexWake;

namespace {

using Clock = std::chrono::steady_clock;

// How long the owner sleeps for the next hand-off before it goes back to its
// event loop: far longer than the time between two hand-offs of small files,
// shorter than the reading of a big file's chunk.
constexpr auto kOwnerListen = std::chrono::milliseconds(2);
// The longest the owner stays away from its event loop while it serves a
// burst: input, painting and queued calls wait at most about this long.
constexpr auto kOwnerTurn = std::chrono::milliseconds(6);

}  // namespace

void HandOffChannel::Execute(Slot& slot) {
    try {
        (*slot.handOff)();
    } catch (...) {
        slot.error = std::current_exception();
    }
}

void HandOffChannel::Run(const std::function<void()>& handOff) {
    Slot slot{.handOff = &handOff, .error = nullptr};
    if (QThread::currentThread() == owner_->thread()) {
        Execute(slot);
    } else {
        std::lock_guard posting(posting_);
        const std::uint32_t before = served_.Value();
        pending_.store(&slot, std::memory_order_seq_cst);
        posted_.fetch_add(1, std::memory_order_seq_cst);
        switch (ownerState_.load(std::memory_order_seq_cst)) {
            case InEventLoop: WakeOwner(); break;
            case Sleeping: FutexWake(posted_); break;
            case Serving: break;  // it looks for the slot before it sleeps
        }
        served_.AwaitChange(before, workerSpin_);
    }
    if (slot.error) std::rethrow_exception(slot.error);
}

void HandOffChannel::WakeOwner() {
    std::lock_guard waking(waking_);
    QMetaObject::invokeMethod(owner_, [this] { Serve(); }, Qt::QueuedConnection);
}

void HandOffChannel::Serve() {
    // A wake-up that another turn already answered, or one that comes while a
    // hand-off runs a nested event loop, finds nothing to do.
    if (pending_.load(std::memory_order_seq_cst) == nullptr) return;
    ownerState_.store(Serving, std::memory_order_seq_cst);
    const Clock::time_point turnEnds = Clock::now() + kOwnerTurn;
    for (;;) {
        const std::uint32_t postedSeen = posted_.load(std::memory_order_seq_cst);
        if (Slot* slot = pending_.exchange(nullptr, std::memory_order_acq_rel)) {
            Execute(*slot);
            // After this the slot belongs to its worker again.
            served_.Advance();
        }
        if (Clock::now() >= turnEnds || !AwaitNext(postedSeen, turnEnds)) break;
    }
    ownerState_.store(InEventLoop, std::memory_order_seq_cst);
    // A hand-off posted while the owner was leaving saw it serving and did not
    // wake it; the next turn starts from the event loop.
    if (pending_.load(std::memory_order_seq_cst) != nullptr) WakeOwner();
}

// Waits for the next hand-off within this turn: a brief watch, then a sleep on
// the posted count. False when none came in time.
bool HandOffChannel::AwaitNext(std::uint32_t postedSeen, Clock::time_point turnEnds) {
    const auto hasPending = [this] { return pending_.load(std::memory_order_acquire) != nullptr; };
    for (;;) {
        if (ownerSpin_.Until(hasPending)) return true;
        const Clock::time_point now = Clock::now();
        if (now >= turnEnds) return false;
        const auto timeout = std::min<Clock::duration>(turnEnds - now, kOwnerListen);
        ownerState_.store(Sleeping, std::memory_order_seq_cst);
        // A post after postedSeen changes the count, so the kernel does not
        // let the owner sleep through it.
        const bool woken = FutexWait(posted_, postedSeen, timeout);
        ownerState_.store(Serving, std::memory_order_seq_cst);
        if (hasPending()) return true;
        if (!woken) return false;
        postedSeen = posted_.load(std::memory_order_seq_cst);
    }
}

}  // namespace quorva
