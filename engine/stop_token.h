#pragma once
// One run's stop request: set once, from any thread or a signal handler, and
// seen by every thread of the run before its next read (the worker, its lanes,
// the threads that hash ahead). A run has exactly one.
//
// An owner that can only be asked (the checksum modes' "stop or output
// failed") gives the token that question: whoever finds it answered yes sets
// the token, so every thread sees the stop at its next look.

#include <atomic>
#include <functional>

namespace quorva {

class StopToken {
public:
    StopToken() = default;
    explicit StopToken(std::function<bool()> ask) : ask_(std::move(ask)) {}
    StopToken(const StopToken&) = delete;
    StopToken& operator=(const StopToken&) = delete;

    void Stop() noexcept { stopped_.store(true, std::memory_order_relaxed); }
    bool Stopped() const {
        if (stopped_.load(std::memory_order_relaxed)) return true;
        if (!ask_ || !ask_()) return false;
        stopped_.store(true, std::memory_order_relaxed);
        return true;
    }

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "Stop() must be safe in a signal handler");
    mutable std::atomic<bool> stopped_{false};
    std::function<bool()> ask_;
};

}  // namespace quorva
