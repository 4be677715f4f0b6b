#pragma once
// A second thread that runs one job at a time beside the thread that hashes a
// file: the share of a big chunk's digests that the lane policy gives it,
// then the read of the next chunk (DigestLanes::Feed). Both sides sleep on a
// futex while they wait for the other, after watching for a few microseconds
// (a chunk's job can be that short).

#include "engine/futex_word.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

namespace quorva {

class LaneThread {
public:
    LaneThread();
    ~LaneThread();
    LaneThread(const LaneThread&) = delete;
    LaneThread& operator=(const LaneThread&) = delete;

    // Starts job on the lane's thread; the caller must Wait() before the next Start.
    void Start(std::function<void()> job);
    // Returns when the job has run; rethrows what it threw.
    void Wait();
    // True when the last job started has run (Wait would not wait).
    bool Idle() const { return finished_.Value() == started_.Value(); }

private:
    void Loop();

    // Owned by the caller from the end of a job to the next Start, by the lane
    // from Start to the end of the job.
    std::function<void()> job_;
    std::exception_ptr error_;
    bool quit_ = false;

    WakeCount started_;   // jobs started; the lane sleeps on it
    WakeCount finished_;  // jobs finished; the caller sleeps on it
    BriefSpin laneSpin_;    // the lane's thread only
    BriefSpin callerSpin_;  // the caller's
    std::thread thread_;
};

}  // namespace quorva
