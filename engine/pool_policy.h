#pragma once
// How a run's file pool works (file_pool.h): how many threads hash, how many
// requests go to the storage at once, how far ahead of the thread that
// reports the files are begun. Decided here from the cores the process may
// use, what the user asked (quorva-cli's -j) and what the storage of the
// files is, so that the pool itself holds no policy.
//
// - Hashing is work for the cores: one thread per usable core (the thread
//   that reports counts as one), never more.
// - Opening and reading is work for the storage. Local flash or the page
//   cache answers at once: small files come through batch reads (io_uring),
//   many files to a kernel crossing, and the hashing threads read big files
//   for themselves. A network or FUSE mount answers each request after a
//   round trip but answers many at once: there threads that only fetch small
//   files keep kRemoteInFlight requests in flight, their bytes bounded by the
//   window.
// - Descriptors held ahead stay well inside the process's limit.
// - A rotating disk pays a seek for every switch between two files: one
//   thread reads the big files, one at a time in list order; small files come
//   ahead through batch reads, which the disk's queue orders.

#include "engine/thread_start.h"
#include "platform/storage_probe.h"
#include "platform/usable_cores.h"  // UsableCores(), which the policies read

#include <QStringList>

#include <cstddef>
#include <functional>
#include <span>
#include <thread>
#include <vector>

namespace quorva {

// What the storage of a run's files is (platform/storage_probe.h), from its
// first file that can be looked at: a run's files are read by one policy.
StorageTraits StorageOfFiles(std::span<const QString> files);
inline StorageTraits StorageOfFiles(const QStringList& files) {
    return StorageOfFiles(std::span<const QString>(files.constData(), std::size_t(files.size())));
}

// A pool's policy, as settings.
struct PoolSettings {
    // Hashing threads besides the thread that takes the outcomes, which
    // hashes too whenever it would otherwise wait.
    int hashers = 0;
    // Threads that only open and read small files ahead of the hashing, each
    // with one request in flight: the storage's depth beyond the hashers.
    int fetchers = 0;
    // Files a batch read through io_uring keeps in flight ahead of the
    // hashing (one thread; opens, reads and closes submitted together, so a
    // small page-cached file costs a fraction of a kernel crossing). Where
    // io_uring is refused there is no such fetching, without a word.
    int ringDepth = 0;
    // False: as where io_uring is refused (tests).
    bool useRing = true;
    // How far ahead: files added and not yet taken, at most.
    std::size_t ahead = 1;
    // Unclaimed files that wake a sleeping hashing thread (1 and up).
    std::size_t wakeAt = 1;
    // True: every file is hashed whole ahead, whatever its size (the list
    // modes). False: only files one read holds whole are worked ahead, the
    // others are left to the reporting thread, which reads them in chunks (block runs).
    bool wholeFiles = true;
    // A block run: files too big for one read are hashed whole ahead as
    // well (not where one stream is the rule, nor for a reader that wants
    // each chunk's progress).
    bool bigAhead = false;
    // A rotating disk: a file the page cache does not hold is read only once
    // every file before it has read what it had to, so the disk's head
    // reads one file at a time; cached files are hashed on every thread.
    bool oneStream = false;
    // Standard input as "-", FIFOs and character devices are read, each only
    // once every file before it is done, so they are taken in list order.
    bool streams = false;
    // How threads start; empty: DefaultThreadStarter().
    ThreadStarter startThread;
};

// The list modes (--sums, --check, --update): files hashed whole. jobs:
// quorva-cli's -j (0: automatic).
PoolSettings ListPoolSettings(int jobs, StorageTraits storage);
// The same for a given number of usable cores.
PoolSettings ListPoolSettings(int jobs, StorageTraits storage, int cores);

// The most bytes a batch of files known beforehand may hold to be hashed on
// the calling thread alone.
inline constexpr qint64 kFewBytes = 4 * 1024 * 1024;
// -j for hashing such a batch (the files a tree added to its list): automatic
// (0) with regular files of no more than kFewBytes in all is 1, every file on
// the calling thread, since threads and a batch ring would cost more to set
// up than they save; anything else as given.
int JobsForBatch(int jobs, const std::vector<QString>& files);
// A block run: small files worked ahead of the worker, which reports each file
// and reads the big ones itself. jobs as above.
PoolSettings BlockPoolSettings(int jobs, StorageTraits storage);
PoolSettings BlockPoolSettings(int jobs, StorageTraits storage, int cores);

// Requests in flight on a network or FUSE mount, automatically.
inline constexpr int kRemoteInFlight = 32;

}  // namespace quorva
