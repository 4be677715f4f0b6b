/*
 * Hands jobs to a second thread through two counters: the caller raises started_, the lane raises
 * finished_, and the side that waits sleeps until the other's count catches up.
 */
#include "engine/lane_thread.h"

#include "engine/futex_word.h"
#include "engine/thread_start.h"

#include <utility>

namespace quorva {

LaneThread::LaneThread() {
    thread_ = StartThread([this] { Loop(); });
}

LaneThread::~LaneThread() {
    // Waiting out the last job keeps quit_ from being written while the lane may still run; the
    // extra count then wakes it to see quit_.
    finished_.AwaitValue(started_.Value(), callerSpin_);
    quit_ = true;
    started_.Advance();
    thread_.join();
}

void LaneThread::Start(std::function<void()> job) {
    job_ = std::move(job);
    error_ = nullptr;
    started_.Advance();
}

void LaneThread::Wait() {
    finished_.AwaitValue(started_.Value(), callerSpin_);
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void LaneThread::Loop() {
    for (std::uint32_t taken = 0;; ++taken) {
        started_.AwaitValue(taken + 1, laneSpin_);
        if (quit_) return;
        try {
            job_();
        } catch (...) {
            error_ = std::current_exception();
        }
        // Destroys the job's captures before the count lets the caller go on.
        job_ = nullptr;
        finished_.Advance();
    }
}

}  // namespace quorva
