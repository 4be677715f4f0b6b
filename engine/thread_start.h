#pragma once
// The one way the program starts a thread of its own, and the one way it
// ends one: every thread beside the main one and the window's worker (the
// pool's hashing and fetching threads, a hashing lane, a walk ahead) starts
// here and is joined by its owner when the owner is done with it.
//
// - A thread starts with Ctrl-C held, so the signal lands on a thread that
//   does not hide it (the main thread, whose blocked reads it ends).
// - A thread that cannot start throws std::system_error from the start; the
//   owner ends the threads it started before and passes the error on.
// - Its owner stops it by setting what the thread's loop waits on (a stop
//   token, an ending flag) and then joining it: StartedThread joins when it
//   goes, so no thread outlives what it uses.

#include <functional>
#include <thread>
#include <utility>

namespace quorva {

// Starts a thread running body; throws (std::system_error) when it cannot.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// How every thread is started: std::thread, unless replaced (tests make it
// fail, to see a run end with the error said). Not to be changed while a run
// goes on.
ThreadStarter& DefaultThreadStarter();

// Starts body on a new thread with Ctrl-C held, through starter (empty:
// DefaultThreadStarter()). Throws when the thread cannot start.
std::thread StartThread(std::function<void()> body, const ThreadStarter& starter = {});

// A thread that its owner joins when it goes (after telling its loop to end).
class StartedThread {
public:
    StartedThread() = default;
    explicit StartedThread(std::function<void()> body, const ThreadStarter& starter = {})
        : thread_(StartThread(std::move(body), starter)) {}
    ~StartedThread() { Join(); }
    StartedThread(StartedThread&&) noexcept = default;
    StartedThread& operator=(StartedThread&& other) noexcept {
        Join();
        thread_ = std::move(other.thread_);
        return *this;
    }

    bool Running() const { return thread_.joinable(); }
    // Waits for the thread to end; nothing when none runs.
    void Join() noexcept {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

}  // namespace quorva
