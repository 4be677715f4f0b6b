#include "engine/hash_lane.h"

#include "engine/futex_word.h"
#include "platform/posix_io.h"

#include <utility>

namespace quorva {
namespace {

// Waits until word holds target: a brief watch, then sleeps; sleeping tells
// the other side that it must wake this one.
void AwaitCount(const std::atomic<std::uint32_t>& word, std::uint32_t target, std::atomic<bool>& sleeping,
                BriefSpin& spin) {
    const auto reached = [&] { return word.load(std::memory_order_acquire) == target; };
    if (spin.Until(reached)) return;
    sleeping.store(true, std::memory_order_seq_cst);
    // The kernel sleeps only while the word still holds the value read here,
    // so a count between the check and the sleep is not missed.
    for (std::uint32_t now; (now = word.load(std::memory_order_acquire)) != target;) FutexWait(word, now);
    sleeping.store(false, std::memory_order_relaxed);
}

// Counts one more and wakes the other side if it sleeps on the count.
void Advance(std::atomic<std::uint32_t>& word, const std::atomic<bool>& sleeping) {
    word.fetch_add(1, std::memory_order_seq_cst);
    if (sleeping.load(std::memory_order_seq_cst)) FutexWake(word);
}

}  // namespace

HashLane::HashLane() {
    // Ctrl-C lands on a thread that does not hide it, never on a lane.
    const InterruptsHeldForNewThreads interruptsElsewhere;
    thread_ = std::thread([this] { Loop(); });
}

HashLane::~HashLane() {
    AwaitCount(finished_, started_.load(std::memory_order_relaxed), callerSleeping_, callerSpin_);
    quit_ = true;
    Advance(started_, laneSleeping_);
    thread_.join();
}

void HashLane::Start(std::function<void()> job) {
    job_ = std::move(job);
    error_ = nullptr;
    Advance(started_, laneSleeping_);
}

void HashLane::Wait() {
    AwaitCount(finished_, started_.load(std::memory_order_relaxed), callerSleeping_, callerSpin_);
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void HashLane::Loop() {
    for (std::uint32_t taken = 0;; ++taken) {
        AwaitCount(started_, taken + 1, laneSleeping_, laneSpin_);
        if (quit_) return;
        try {
            job_();
        } catch (...) {
            error_ = std::current_exception();
        }
        job_ = nullptr;
        Advance(finished_, callerSleeping_);
    }
}

}  // namespace quorva
