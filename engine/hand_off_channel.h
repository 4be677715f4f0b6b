#pragma once
// Runs a worker's hand-offs on the owner's thread and blocks the worker until
// each has run, like a blocking queued call, but cheaper when hand-offs come in
// quick succession (a folder of small files gives two per file).
//
// Every wait sleeps in the kernel. The worker posts its hand-off and sleeps on
// a futex until it has run; it watches for a few microseconds first, and only
// while another core may be answering. A quiet owner is woken by an ordinary
// queued call; once woken it serves a burst: after each hand-off it sleeps on
// a futex, with a timeout, for the next one, and a worker that finds it asleep
// there wakes it directly. It goes back to its event loop when no hand-off came
// in time, and in any case every few milliseconds, so input and painting go on
// during a run.

#include "engine/futex_word.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

namespace quorva {

class HandOffChannel {
public:
    explicit HandOffChannel(QObject* owner) : owner_(owner) {}
    HandOffChannel(const HandOffChannel&) = delete;
    HandOffChannel& operator=(const HandOffChannel&) = delete;

    // Any thread: runs handOff on the owner's thread and returns once it has
    // run; rethrows what it threw. On the owner's thread it runs at once.
    void Run(const std::function<void()>& handOff);

private:
    struct Slot {
        const std::function<void()>* handOff;
        std::exception_ptr error;
    };
    // Where the owner is, so a worker knows how to reach it.
    enum OwnerState : std::uint32_t { InEventLoop, Serving, Sleeping };

    void Serve();
    bool AwaitNext(std::uint32_t postedSeen, std::chrono::steady_clock::time_point turnEnds);
    void WakeOwner();
    static void Execute(Slot& slot);

    QObject* owner_;
    std::mutex posting_;  // one hand-off at a time, from however many workers
    // Held around every wake-up posted to the owner's event queue, by a
    // worker or by the owner itself. Qt orders the posts with its own lock,
    // which ThreadSanitizer cannot see; this one it can.
    std::mutex waking_;
    std::atomic<Slot*> pending_{nullptr};
    std::atomic<std::uint32_t> ownerState_{InEventLoop};
    // Counts the hand-offs posted; the owner sleeps on it between hand-offs.
    std::atomic<std::uint32_t> posted_{0};
    // Counts the hand-offs served. The worker sleeps on this rather than on its
    // slot, so the owner never touches a slot the worker may have left.
    quorva::WakeCount served_;
    quorva::BriefSpin workerSpin_;  // under posting_
    quorva::BriefSpin ownerSpin_;   // the owner's thread only
};

}  // namespace quorva
