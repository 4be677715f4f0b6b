#include "engine/blake3_mapped_read.h"

#include "engine/blake3_fan_out.h"
#include "platform/mapped_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace quorva {
namespace {

// Readies bytes [at, at + length) of the mapping for the hashing
// threads: nothing when the page cache holds them all (the threads read
// them in any order), else one thread reads them into it, front to back, so
// that a disk sees one stream of big reads. The look at the cache walks it
// page by page: inParts spreads it over the fan-out's threads. 0, or the
// errno of a read that failed (EINVAL: the kernel cannot read them so).
int ReadyStep(const MappedFile& mapped, std::size_t at, std::size_t length, bool inParts) {
    bool cached = true;
    if (inParts) {
        constexpr std::size_t kPart = 16 * 1024 * 1024;
        std::atomic<bool> all{true};
        ParallelFor((length + kPart - 1) / kPart, [&](std::size_t part) {
            if (all.load(std::memory_order_relaxed) &&
                !mapped.Resident(at + part * kPart, std::min(kPart, length - part * kPart)))
                all.store(false, std::memory_order_relaxed);
        });
        cached = all.load();
    } else {
        cached = mapped.Resident(at, length);
    }
    return cached ? 0 : mapped.Populate(at, length);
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
    const MappedFile mapped = MappedFile::Map(file.fd(), opened.size);
    if (!mapped.IsMapped()) return std::nullopt;
    // Each step is readied (ReadyStep) before it is hashed, the next one on
    // the lane while this one is hashed: the disk is read once, front to
    // back, while every core hashes from memory, and no copy is made.
    const std::size_t size = mapped.size();
    if (stop.Stopped()) return FileEnd::Stopped;
    int readError = ReadyStep(mapped, 0, std::min(kMappedStepBytes, size), true);
    if (readError == EINVAL) return std::nullopt;  // the kernel cannot: read in chunks
    // The first chunk, already read, is the mapping's first bytes: the
    // mapping is hashed from its start.
    for (std::size_t done = 0; done < size;) {
        if (readError != 0) return Failed(file, readError);
        if (stop.Stopped()) return FileEnd::Stopped;
        const std::size_t step = std::min(kMappedStepBytes, size - done);
        const std::size_t next = done + step;
        const std::function<void()> readyNext = [&] { readError = ReadyStep(mapped, next, std::min(kMappedStepBytes, size - next), false); };
        lanes.Feed(mapped.data() + done, step, next < size ? readyNext : std::function<void()>{});
        done = next;
        if (afterChunk) afterChunk({.data = mapped.data() + done - step, .size = qint64(step), .last = done == size});
    }
    // A page lost while it was read (the file was cut shorter, or the disk
    // failed): no digest of what the mapping showed instead.
    if (mapped.Torn()) return Failed(file, EIO);
    file.NoteReadTo(qint64(mapped.size()));
    lanes.Final(results);
    return FileEnd::Hashed;
}

}  // namespace quorva
