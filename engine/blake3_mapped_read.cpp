#include "engine/blake3_mapped_read.h"

#include "engine/blake3_fan_out.h"
#include "platform/mapped_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace quorva {
namespace {

// Whether the page cache holds bytes [at, at + length) of the mapping. The
// look walks the cache page by page, so it is spread over the fan-out's
// threads.
bool CachedInParts(const MappedFile& mapped, std::size_t at, std::size_t length) {
    constexpr std::size_t kPart = 16 * 1024 * 1024;
    std::atomic<bool> all{true};
    ParallelFor((length + kPart - 1) / kPart, [&](std::size_t part) {
        if (all.load(std::memory_order_relaxed) &&
            !mapped.Resident(at + part * kPart, std::min(kPart, length - part * kPart)))
            all.store(false, std::memory_order_relaxed);
    });
    return all.load();
}

// The next step of the mapping from at, readied for the hashing threads:
// kCachedStepBytes (or what is left) when the page cache holds them all
// (the threads read them in any order); else kReadStepBytes, which one
// thread reads into the cache, front to back, so that a disk sees one stream
// of big reads. inParts: the look at the cache on the fan-out's threads.
struct Step {
    std::size_t length = 0;
    int error = 0;  // of the read
};
Step ReadyStep(const MappedFile& mapped, std::size_t at, bool inParts) {
    const std::size_t cachedLength = std::min(kCachedStepBytes, mapped.size() - at);
    if (inParts ? CachedInParts(mapped, at, cachedLength) : mapped.Resident(at, cachedLength))
        return {.length = cachedLength};
    const std::size_t length = std::min(kReadStepBytes, mapped.size() - at);
    return {.length = length, .error = mapped.Populate(at, length)};
}

// A read that failed: the file's error, as a failed read of a chunk leaves it.
FileEnd Failed(ReadableFile& file, int error) {
    file.FailRead(error);
    return FileEnd::ReadFailed;
}

}  // namespace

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
    // back, while every core hashes from memory, and no copy is made.
    const std::size_t size = mapped.size();
    if (stop.Stopped()) return FileEnd::Stopped;
    // A file the cache holds whole (the common case for a file just written
    // or hashed before) needs no look between its steps.
    const bool whole = CachedInParts(mapped, 0, size);
    const auto cachedStep = [&](std::size_t at) { return Step{.length = std::min(kCachedStepBytes, size - at)}; };
    Step step = whole ? cachedStep(0) : ReadyStep(mapped, 0, true);
    // The first chunk, already read, is the mapping's first bytes: the
    // mapping is hashed from its start.
    for (std::size_t done = 0; done < size;) {
        if (step.error != 0) return Failed(file, step.error);
        if (stop.Stopped()) return FileEnd::Stopped;
        const std::size_t length = step.length;
        const std::size_t next = done + length;
        const std::function<void()> readyNext = [&] { step = ReadyStep(mapped, next, false); };
        if (whole && next < size) step = cachedStep(next);
        lanes.Feed(mapped.data() + done, length, next < size && !whole ? readyNext : std::function<void()>{});
        done = next;
        if (afterChunk) afterChunk({.data = mapped.data() + done - length, .size = qint64(length), .last = done == size});
    }
    // A page lost while it was read (the file was cut shorter, or the disk
    // failed): no digest of what the mapping showed instead.
    if (mapped.Torn()) return Failed(file, EIO);
    file.NoteReadTo(qint64(mapped.size()));
    lanes.Final(results);
    return FileEnd::Hashed;
}

}  // namespace quorva
