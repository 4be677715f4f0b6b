#pragma once
// Waits that sleep in the kernel: a 32-bit word that one thread changes and
// another sleeps on (a Linux futex), and the brief spin that may come first.
//
// A thread that waits for something another core is about to finish can save
// two wake-ups by watching for a moment before it sleeps; SpinBriefly bounds
// that moment to a few microseconds, and does not spin at all when the process
// may use only one core, where the other side cannot run while this one spins.

#include "platform/usable_cores.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace quorva {

// The longest a waiter watches before it goes to sleep.
inline constexpr std::chrono::nanoseconds kBriefSpin = std::chrono::microseconds(3);

// Sleeps while word still holds expected, until a FutexWake or the timeout
// (none when zero or negative means "no limit"). May return early; the caller
// checks its condition again. Gives false when the timeout ran out.
bool FutexWait(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
               std::chrono::nanoseconds timeout = std::chrono::nanoseconds::zero());

// Wakes up to count threads sleeping on word.
void FutexWake(const std::atomic<std::uint32_t>& word, int count = 1);

// Checks ready() for at most kBriefSpin; gives its last answer.
template <typename Ready>
bool SpinBriefly(const Ready& ready) {
    if (ready()) return true;
    if (!SeveralCores()) return false;
    const auto until = std::chrono::steady_clock::now() + kBriefSpin;
    for (;;) {
        for (int i = 0; i < 16; ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            if (ready()) return true;
        }
        if (std::chrono::steady_clock::now() >= until) return ready();
    }
}

// SpinBriefly for one waiter that learns from its last waits: when the other
// side keeps answering too late (it is busy, or has no core to run on, as on
// a loaded machine) the watching only burns CPU, so after two misses in a row
// the next few waits sleep at once. Used by one thread at a time.
class BriefSpin {
public:
    template <typename Ready>
    bool Until(const Ready& ready) {
        if (ready()) return true;
        if (skip_ > 0) {
            --skip_;
            return false;
        }
        if (SpinBriefly(ready)) {
            misses_ = 0;
            return true;
        }
        if (++misses_ >= kMissesBeforeSkipping) {
            misses_ = 0;
            skip_ = kWaitsSkipped;
        }
        return false;
    }

private:
    static constexpr int kMissesBeforeSkipping = 2;
    static constexpr int kWaitsSkipped = 8;
    int misses_ = 0;
    int skip_ = 0;
};

// The one way two threads hand over through a futex: a count that one side
// advances and the other waits on. Advance counts one more and wakes the
// waiter only if it sleeps; Await watches briefly (its BriefSpin), then
// sleeps in the kernel while the count still holds the value it read, so an
// advance between the look and the sleep is never missed. One waiter at a
// time.
class WakeCount {
public:
    std::uint32_t Value() const { return count_.load(std::memory_order_acquire); }

    void Advance() {
        count_.fetch_add(1, std::memory_order_seq_cst);
        if (sleeping_.load(std::memory_order_seq_cst)) FutexWake(count_);
    }

    // Returns once the count differs from seen.
    void AwaitChange(std::uint32_t seen, BriefSpin& spin) {
        AwaitReached([seen](std::uint32_t now) { return now != seen; }, spin);
    }
    // Returns once the count equals target.
    void AwaitValue(std::uint32_t target, BriefSpin& spin) {
        AwaitReached([target](std::uint32_t now) { return now == target; }, spin);
    }

private:
    template <typename Reached>
    void AwaitReached(const Reached& reached, BriefSpin& spin) {
        if (spin.Until([&] { return reached(Value()); })) return;
        sleeping_.store(true, std::memory_order_seq_cst);
        for (std::uint32_t now; !reached(now = Value());) FutexWait(count_, now);
        sleeping_.store(false, std::memory_order_relaxed);
    }

    std::atomic<std::uint32_t> count_{0};
    std::atomic<bool> sleeping_{false};
};

}  // namespace quorva
