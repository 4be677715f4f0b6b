#include "engine/pool_policy.h"

#include "platform/posix_io.h"
#include "platform/usable_cores.h"

#include <sys/stat.h>

#include <algorithm>

namespace quorva {
namespace {

// Files in flight for the list modes: the reporting thread and a hasher each sleep
// about once per half window, so on small files a wider one means fewer
// wake-ups (256: a quarter of those of 64); the outcomes it holds are small.
constexpr std::size_t kListAhead = 256;
// A block run's window of small files worked ahead (at least, and per thread);
// a helper that has caught up sleeps until eight of them wait.
constexpr std::size_t kBlockAhead = 64;
constexpr std::size_t kBlockAheadPerThread = 16;
// Files added while a hashing thread sleeps before it is woken: one wake-up
// per batch of small files (the reporting thread wakes every idle one when it waits).
constexpr std::size_t kWakeBatch = 16;

// Files in flight, at most, whatever -j asks: each fetching thread holds a
// stack and each file in flight up to one small file's bytes.
constexpr int kMostJobs = 256;

// Descriptors kept for what is not in flight ahead: the hashing threads'
// own files, standard streams, the output, a list being read.
constexpr long kDescriptorsKept = 64;

// Requests in flight ahead, bounded so that the descriptors they hold leave
// the rest of the run enough: under a low limit (ulimit -n) the files are
// read one after another rather than failed for want of a descriptor.
int WithinDescriptors(int depth) {
    const long room = (DescriptorLimit() - kDescriptorsKept) / 4;
    return int(std::clamp<long>(room, 0, depth));
}

// One file at a time, on the reporting thread alone.
PoolSettings OneAtATime(bool wholeFiles) {
    return {.hashers = 0,
            .fetchers = 0,
            .ringDepth = 0,
            .useRing = true,
            .ahead = 1,
            .wakeAt = 1,
            .wholeFiles = wholeFiles,
            .streams = false,
            .startThread = {}};
}

// Requests in flight for a given depth: the hashers' own reads first, then
// fetching threads for the rest.
int FetchersFor(int depth, int hashers) { return depth > hashers + 1 ? depth : 0; }

}  // namespace

StorageTraits StorageOfFiles(std::span<const QString> files) {
    for (const QString& path : files) {
        if (path == QStringLiteral("-")) continue;  // a stream: its storage says nothing of the files
        struct stat info {};
        if (StatPath(path, info)) return SystemStorage().OfPath(path);
    }
    return {};
}

int JobsForBatch(int jobs, const std::vector<QString>& files) {
    if (jobs != 0) return jobs;
    qint64 bytes = 0;
    for (const QString& file : files) {
        struct stat info {};
        // One that cannot be looked at now is read as a file all the same.
        if (!StatPath(file, info)) continue;
        if (!S_ISREG(info.st_mode)) return jobs;
        bytes += qint64(info.st_size);
        if (bytes > kFewBytes) return jobs;
    }
    return 1;
}

PoolSettings ListPoolSettings(int jobs, StorageTraits storage) { return ListPoolSettings(jobs, storage, UsableCores()); }

PoolSettings ListPoolSettings(int jobs, StorageTraits storage, int cores) {
    jobs = std::min(jobs, kMostJobs);
    if (jobs == 1) {
        PoolSettings one = OneAtATime(true);
        one.streams = true;
        return one;
    }
    // A rotating disk: every thread hashes, but a file the page cache does
    // not hold is read one at a time, in list order.
    const bool oneStream = jobs == 0 && storage.rotating;
    const int hashers = (jobs > 0 ? std::min(jobs, cores) : cores) - 1;
    const int depth = WithinDescriptors(jobs > 0 ? jobs : storage.remote ? kRemoteInFlight : 0);
    // Local storage: each hashing thread opens, reads and closes its files
    // itself, plain calls that the kernel answers on that thread from the
    // page cache (measured: a shared ring's one thread capped the run, and
    // the kernel hands its stats, and reads on tmpfs, to worker threads).
    return {.hashers = hashers,
            .fetchers = FetchersFor(depth, hashers),
            .ringDepth = 0,
            .useRing = true,
            .ahead = std::max<std::size_t>(kListAhead, std::size_t(depth) * 2),
            .wakeAt = kWakeBatch,
            .wholeFiles = true,
            .oneStream = oneStream,
            .streams = true,
            .startThread = {}};
}

PoolSettings BlockPoolSettings(int jobs, StorageTraits storage) { return BlockPoolSettings(jobs, storage, UsableCores()); }

PoolSettings BlockPoolSettings(int jobs, StorageTraits storage, int cores) {
    jobs = std::min(jobs, kMostJobs);
    // Only the worker reads a big file, so a rotating disk is read one big
    // file at a time whatever runs ahead. On one core work ahead of local
    // files only adds thread switches (measured: batch reads there cost a
    // block run a fifth more than the worker alone), unless the storage keeps
    // the run waiting (a network or FUSE mount) or the user asked for it.
    if (jobs == 1 || (jobs == 0 && cores < 2 && !storage.remote)) return OneAtATime(false);
    // A hashing thread per core beside the worker, each reading its small
    // files with plain calls.
    const int hashers = std::max(1, (jobs > 0 ? std::min(jobs, cores) : cores) - 1);
    const int depth = WithinDescriptors(jobs > 0 ? jobs : storage.remote ? kRemoteInFlight : 0);
    const int fetchers = FetchersFor(depth, hashers);
    return {.hashers = hashers,
            .fetchers = fetchers,
            .ringDepth = 0,
            .useRing = true,
            .ahead = std::max({kBlockAhead, kBlockAheadPerThread * std::size_t(hashers + 1), std::size_t(depth) * 2}),
            // Fetched files wake a hasher at once; otherwise it is woken in
            // batches.
            .wakeAt = fetchers > 0 ? 1 : kBlockAhead / 8,
            .wholeFiles = false,
            .streams = false,
            .startThread = {}};
}

}  // namespace quorva
