#pragma once
// Hashing many files on worker threads while the caller keeps their order:
// the checksum modes' files, each through DigestFile.
//
// The caller's thread submits files one at a time and receives each outcome,
// in submission order, through the callback it gave; the callback only ever
// runs on the caller's thread (inside Submit or Drain), so it may write output
// without a lock. At most `window` files are in flight: once they are, Submit
// hashes the unclaimed ones of the older half itself, then sleeps on a
// condition variable until the rest of that half is hashed (one wake-up per
// half window, not per file: with thousands of small files the wake-ups would
// cost more than the hashing), and workers sleep while there is nothing to
// claim. A worker claims the oldest unclaimed file, so on two cores (one
// worker and the caller) a big file and a run of small ones share both, and
// no third thread competes with them.

#include "engine/digests.h"
#include "engine/file_digest.h"
#include "engine/stop_token.h"

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorva {

class OrderedHasher {
public:
    using OutcomeHandler = std::function<void(DigestOutcome&&)>;
    // As workers: one fewer than the usable cores, the caller's thread being
    // the last; it hashes too whenever it would otherwise wait.
    static constexpr int kWorkersPerCore = -1;

    OrderedHasher(OutcomeHandler onOutcome, std::function<bool()> stop, int workers = kWorkersPerCore, std::size_t window = 64);
    ~OrderedHasher();  // stops and joins the workers; outcomes not yet taken are dropped
    OrderedHasher(const OrderedHasher&) = delete;
    OrderedHasher& operator=(const OrderedHasher&) = delete;

    void Submit(const QString& path, DigestKind kind);
    // Hands over every outcome still due and returns once none is left.
    void Drain();

private:
    struct Slot {
        QString path;
        DigestKind kind;
        bool done = false;
        DigestOutcome outcome;
    };

    void Work();
    // Takes the finished slots at the front; first waits for FrontReady when wait.
    void HandOver(bool wait);
    // The older half of the window (or all of it, when less is left) is hashed.
    bool FrontReady() const;
    void HelpWithFront(std::unique_lock<std::mutex>& guard);
    // Claims, hashes (with the lock given up meanwhile) and completes one file.
    void HashOldestUnclaimed(std::unique_lock<std::mutex>& guard, DigestScratch& scratch);

    OutcomeHandler onOutcome_;
    StopToken stop_;  // asks the caller's stop
    std::size_t window_;
    std::mutex lock_;
    std::condition_variable workReady_;
    std::condition_variable frontDone_;
    std::deque<Slot> slots_;    // in submission order; deque keeps references to the rest valid
    std::size_t unclaimed_ = 0;  // index in slots_ of the oldest unclaimed file
    bool ending_ = false;
    bool callerWaiting_ = false;
    DigestScratch callerScratch_;
    std::vector<std::thread> workers_;
};

}  // namespace quorva
