#include "engine/futex_word.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace quorva {

bool FutexWait(const std::atomic<std::uint32_t>& word, std::uint32_t expected, std::chrono::nanoseconds timeout) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    timespec limit{};
    const bool timed = timeout > std::chrono::nanoseconds::zero();
    if (timed) {
        limit.tv_sec = std::time_t(timeout.count() / 1'000'000'000);
        limit.tv_nsec = long(timeout.count() % 1'000'000'000);
    }
    // The kernel compares the word with expected and sleeps only if they are
    // equal, so a change made just before the call is never missed.
    const long result = syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, expected, timed ? &limit : nullptr, nullptr, 0);
    return !(result != 0 && errno == ETIMEDOUT);
}

void FutexWake(const std::atomic<std::uint32_t>& word, int count) {
    syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace quorva
