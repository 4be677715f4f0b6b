#include "engine/thread_start.h"

#include "platform/posix_io.h"

namespace quorva {

ThreadStarter& DefaultThreadStarter() {
    static ThreadStarter starter = [](std::function<void()> body) { return std::thread(std::move(body)); };
    return starter;
}

std::thread StartThread(std::function<void()> body, const ThreadStarter& starter) {
    // Ctrl-C lands on a thread that does not hide it, never on this one.
    const InterruptsHeldForNewThreads interruptsElsewhere;
    return starter ? starter(std::move(body)) : DefaultThreadStarter()(std::move(body));
}

}  // namespace quorva
