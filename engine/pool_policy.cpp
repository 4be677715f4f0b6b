#include "engine/pool_policy.h"

#include <sched.h>

#include <algorithm>

namespace quorva {
namespace {

// Files in flight for the checksum modes: the taker and a hasher each sleep
// about once per half window, so on small files a wider one means fewer
// wake-ups (256: a quarter of those of 64); the outcomes it holds are small.
constexpr std::size_t kChecksumAhead = 256;
// A block run's window of small files begun ahead; a helper that has caught
// up sleeps until an eighth of it waits, so it is woken once per eight files.
constexpr std::size_t kBlockAhead = 64;

// One file at a time, on the taker alone.
PoolSettings OneAtATime(bool wholeFiles) {
    return {.hashers = 0, .fetchers = 0, .ahead = 1, .wakeAt = 1, .wholeFiles = wholeFiles, .streams = false, .startThread = {}};
}

// Requests in flight for a given depth: the hashers' own reads first, then
// fetching threads for the rest.
int FetchersFor(int depth, int hashers) { return depth > hashers + 1 ? depth : 0; }

}  // namespace

int UsableCores() {
    static const int cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        return sched_getaffinity(0, sizeof set, &set) != 0 ? 2 : CPU_COUNT(&set);
    }();
    return cores;
}

bool SeveralCores() { return UsableCores() >= 2; }

ThreadStarter& DefaultThreadStarter() {
    static ThreadStarter starter = [](std::function<void()> body) { return std::thread(std::move(body)); };
    return starter;
}

StorageTraits StorageOfFiles(const QStringList&) { return {}; }

PoolSettings ChecksumPoolSettings(int jobs, StorageTraits storage) {
    if (jobs == 1 || (jobs == 0 && storage.rotates)) {
        PoolSettings one = OneAtATime(true);
        one.streams = true;
        return one;
    }
    const int cores = UsableCores();
    const int hashers = (jobs > 0 ? std::min(jobs, cores) : cores) - 1;
    const int depth = jobs > 0 ? jobs : storage.remote ? kRemoteInFlight : 0;
    return {.hashers = hashers,
            .fetchers = FetchersFor(depth, hashers),
            .ahead = std::max<std::size_t>(kChecksumAhead, std::size_t(depth) * 2),
            .wakeAt = 1,
            .wholeFiles = true,
            .streams = true,
            .startThread = {}};
}

PoolSettings BlockPoolSettings(int jobs, StorageTraits storage) {
    // Work ahead on one core only adds two thread switches to every file.
    if (jobs == 1 || (jobs == 0 && storage.rotates) || !SeveralCores()) return OneAtATime(false);
    const int depth = jobs > 0 ? jobs : storage.remote ? kRemoteInFlight : 0;
    const int fetchers = FetchersFor(depth, 1);
    return {.hashers = 1,
            .fetchers = fetchers,
            .ahead = std::max<std::size_t>(kBlockAhead, std::size_t(depth) * 2),
            // Fetched files wake a hasher at once; otherwise it is woken in
            // batches.
            .wakeAt = fetchers > 0 ? 1 : kBlockAhead / 8,
            .wholeFiles = false,
            .streams = false,
            .startThread = {}};
}

}  // namespace quorva
