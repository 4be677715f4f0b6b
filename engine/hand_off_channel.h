#pragma once
// Runs a worker's hand-offs on the owner's thread and blocks the worker until
// each has run, like a blocking queued call, but without two thread wake-ups
// per hand-off: while hand-offs come in quick succession (a folder of small
// files gives two per file) the owner keeps listening for a moment after each
// one and the worker keeps watching for its result, so neither sleeps. A quiet
// owner is woken by an ordinary queued call; a worker whose hand-off is slow
// goes to sleep until it is done. The owner goes back to its event loop at
// least every few milliseconds, so input and painting go on during a run.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

class THandOffChannel {
public:
    explicit THandOffChannel(QObject* owner) : owner_(owner) {}
    THandOffChannel(const THandOffChannel&) = delete;
    THandOffChannel& operator=(const THandOffChannel&) = delete;

    // Any thread: runs handOff on the owner's thread and returns once it has
    // run; rethrows what it threw. On the owner's thread it runs at once.
    void Run(const std::function<void()>& handOff);

private:
    struct Slot {
        const std::function<void()>* handOff;
        std::exception_ptr error;
    };

    void Serve();
    void WakeOwner();
    static void Execute(Slot& slot);

    QObject* owner_;
    std::mutex posting_;  // one hand-off at a time, from however many workers
    std::atomic<Slot*> pending_{nullptr};
    std::atomic<bool> listening_{false};
    // Counts the hand-offs served. The worker waits on this rather than on its
    // slot, so the owner never touches a slot the worker may have left.
    std::atomic<std::uint32_t> served_{0};  // 32 bits: waited on with a plain futex
};
