#include "engine/hand_off_channel.h"

#include <QMetaObject>
#include <QThread>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// How long each side waits awake for the other: longer than the time between
// two hand-offs of a small file, far shorter than a chunk of a big one.
constexpr auto kWorkerWatch = std::chrono::microseconds(300);
constexpr auto kOwnerListen = std::chrono::microseconds(300);
// The longest the owner serves hand-offs in a row before its event loop runs:
// input, painting and queued calls wait at most this long during a run.
constexpr auto kOwnerTurn = std::chrono::milliseconds(4);

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until ready() or the time is up; reads the clock only now and then,
// since on a virtual machine reading it can cost more than the wait itself.
template <typename Ready>
bool SpinUntil(const Ready& ready, Clock::duration limit) {
    const Clock::time_point until = Clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            Pause();
        }
        if (Clock::now() >= until) return ready();
    }
}

}  // namespace

void THandOffChannel::Execute(Slot& slot) {
    try {
        (*slot.handOff)();
    } catch (...) {
        slot.error = std::current_exception();
    }
}

void THandOffChannel::Run(const std::function<void()>& handOff) {
    Slot slot{&handOff, nullptr};
    if (QThread::currentThread() == owner_->thread()) {
        Execute(slot);
    } else {
        std::lock_guard posting(posting_);
        const std::uint32_t before = served_.load(std::memory_order_acquire);
        pending_.store(&slot, std::memory_order_seq_cst);
        if (!listening_.load(std::memory_order_seq_cst)) WakeOwner();
        const auto served = [&] { return served_.load(std::memory_order_acquire) != before; };
        if (!SpinUntil(served, kWorkerWatch))
            while (!served()) served_.wait(before, std::memory_order_acquire);
    }
    if (slot.error) std::rethrow_exception(slot.error);
}

void THandOffChannel::WakeOwner() {
    QMetaObject::invokeMethod(owner_, [this] { Serve(); }, Qt::QueuedConnection);
}

void THandOffChannel::Serve() {
    listening_.store(true, std::memory_order_seq_cst);
    const Clock::time_point turnEnds = Clock::now() + kOwnerTurn;
    const auto hasPending = [this] { return pending_.load(std::memory_order_relaxed) != nullptr; };
    while (SpinUntil(hasPending, kOwnerListen)) {
        Execute(*pending_.exchange(nullptr, std::memory_order_acq_rel));
        // After this the slot belongs to its worker again.
        served_.fetch_add(1, std::memory_order_release);
        served_.notify_one();
        if (Clock::now() >= turnEnds) break;
    }
    listening_.store(false, std::memory_order_seq_cst);
    // A hand-off posted while the owner stopped listening saw it listening and
    // did not wake it; this turn ends, and the next starts from the event loop.
    if (pending_.load(std::memory_order_seq_cst) != nullptr) WakeOwner();
}
