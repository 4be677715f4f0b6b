#include "engine/blake3_mapped_read.h"

#include "engine/blake3_fan_out.h"
#include "platform/mapped_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace quorva {
namespace {

// Whether the page cache holds bytes [at, at + length) of the mapping, the
// look spread over the fan-out's threads.
// A part of a look at the cache that one thread makes.
constexpr std::size_t kLookPart = 16 * 1024 * 1024;

bool CachedInParts(const MappedFile& mapped, std::size_t at, std::size_t length) {
    constexpr std::size_t kPart = kLookPart;
    std::atomic<bool> all{true};
    ParallelFor((length + kPart - 1) / kPart, [&](std::size_t part) {
        if (all.load(std::memory_order_relaxed) &&
            !mapped.Resident(at + part * kPart, std::min(kPart, length - part * kPart)))
            all.store(false, std::memory_order_relaxed);
    });
    return all.load();
}

// The next step of the mapping from at, readied for the hashing threads:
// what the page cache holds from at without a gap, up to most bytes (the
// threads read it in any order); else kReadStepBytes, which one thread reads
// into the cache, front to back, so that a disk sees one stream of big reads.
// After a read step (afterRead) only a whole `most` the cache holds is a
// cached step: the stretch just after a read is the read-ahead's, whose
// pages, touched by the hashing threads, would start read-aheads of their
// own beside the next read (measured: a cold file at a third of the speed).
struct Step {
    std::size_t length = 0;
    bool read = false;
    int error = 0;  // of the read
};
Step ReadyStep(const MappedFile& mapped, std::size_t at, std::size_t most, bool afterRead) {
    const std::size_t left = mapped.size() - at;
    const std::size_t wanted = std::min(most, left);
    const std::size_t cached = afterRead ? (mapped.Resident(at, wanted) ? wanted : 0) : mapped.CachedFrom(at, wanted);
    // A few pages missing in the middle of a file the cache held (the rest
    // of the machine took them back) cost one read step there, not the
    // whole file's.
    if (cached == wanted || cached >= kLeastCachedStepBytes) return {.length = cached};
    const std::size_t length = std::min(kReadStepBytes, left);
    return {.length = length, .read = true, .error = mapped.Populate(at, length)};
}

// Lets go of the mapping's page tables on the fan-out's threads, in parts
// big enough that their TLB flushes are few: on one thread, at the unmapping,
// a 2 GiB file cached in 4 KiB pages takes 17 ms, a fifth of its hashing on
// every core; spread, 2 ms.
void ReleaseInParts(const MappedFile& mapped) {
    constexpr std::size_t kPart = 16 * 1024 * 1024;
    ParallelFor((mapped.size() + kPart - 1) / kPart, [&mapped](std::size_t part) { mapped.Release(part * kPart, kPart); });
}

// A read that failed: the file's error, as a failed read of a chunk leaves it.
FileEnd Failed(ReadableFile& file, int error) {
    file.FailRead(error);
    return FileEnd::ReadFailed;
}

}  // namespace

bool CachedWhole(int fd, qint64 size) {
    if (size <= 0) return true;
    if (std::size_t(size) > kLookPart) StartFanOutHelpers();  // a look of one part needs none
    const MappedFile mapped = MappedFile::Map(fd, size);
    return mapped.IsMapped() && CachedInParts(mapped, 0, mapped.size());
}

std::optional<FileEnd> HashMapped(OpenedFile& opened, DigestLanes& lanes, const StopToken& stop,
                                  const std::function<void(const Chunk&)>& afterChunk, DigestResults& results) {
    const DigestChoice choice = lanes.Choice();
    ReadableFile& file = opened.file;
    if (choice.Count() != 1 || !choice.Has(DigestKind::BLAKE3) || opened.hashed || opened.Failed() ||
        file.IsStream() || file.IsBlockDevice() || file.fd() < 0 || opened.size < kMappedFileMinimum)
        return std::nullopt;
    // Every core will hash it: their threads start while it is mapped and looked at.
    StartFanOutHelpers();
    const MappedFile mapped = MappedFile::Map(file.fd(), opened.size);
    if (!mapped.IsMapped()) return std::nullopt;
    // Each step is readied (ReadyStep) before it is hashed, the next one on
    // the lane while this one is hashed: the disk is read once, front to
    // back, while every core hashes from memory, and no copy is made. The
    // first step is short, so that its look at the cache is too; the looks
    // at the others are made on the lane, beside the hashing.
    const std::size_t size = mapped.size();
    if (stop.Stopped()) return FileEnd::Stopped;
    Step step = ReadyStep(mapped, 0, kFirstStepBytes, false);
    bool read = false;
    // The first chunk, if one was read, is the mapping's first bytes: the
    // mapping is hashed from its start.
    for (std::size_t done = 0; done < size;) {
        if (step.error != 0) return Failed(file, step.error);
        if (stop.Stopped()) return FileEnd::Stopped;
        const std::size_t length = step.length;
        const std::size_t next = done + length;
        read = read || step.read;
        const std::function<void()> readyNext = [&] { step = ReadyStep(mapped, next, kCachedStepBytes, read); };
        lanes.Feed(mapped.data() + done, length, next < size ? readyNext : std::function<void()>{});
        done = next;
        if (afterChunk) afterChunk({.data = mapped.data() + done - length, .size = qint64(length), .last = done == size});
    }
    // A page lost while it was read (the file was cut shorter, or the disk
    // failed): no digest of what the mapping showed instead.
    if (mapped.Torn()) return Failed(file, EIO);
    file.NoteReadTo(qint64(mapped.size()));
    lanes.Final(results);
    ReleaseInParts(mapped);
    return FileEnd::Hashed;
}

}  // namespace quorva
