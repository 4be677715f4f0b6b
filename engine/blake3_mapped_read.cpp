#include "engine/blake3_mapped_read.h"

#include "engine/blake3_fan_out.h"
#include "platform/mapped_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace quorva {
namespace {

// Whether the page cache holds the whole file; asked of its steps on the
// fan-out's threads, since the look walks the cache page by page.
bool WhollyCached(const MappedFile& mapped) {
    constexpr std::size_t kPart = 16 * 1024 * 1024;
    const std::size_t parts = (mapped.size() + kPart - 1) / kPart;
    std::atomic<bool> cached{true};
    ParallelFor(parts, [&](std::size_t part) {
        if (cached.load(std::memory_order_relaxed) && !mapped.Resident(part * kPart, kPart))
            cached.store(false, std::memory_order_relaxed);
    });
    return cached.load();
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
    // A file wholly in the cache is read by the threads that hash it, in any
    // order. Any other is read into the cache one step ahead of the hashing,
    // by one thread, front to back (the lane, beside the hashing of the step
    // before), so that a disk sees one stream of big reads, as it would from
    // the chunk reader, and no copy is made.
    const bool cached = WhollyCached(mapped);
    const std::size_t size = mapped.size();
    int readError = 0;
    if (!cached) {
        if (stop.Stopped()) return FileEnd::Stopped;
        readError = mapped.Populate(0, kMappedStepBytes);
        if (readError == EINVAL) return std::nullopt;  // the kernel cannot: read in chunks
    }
    // The first chunk, already read, is the mapping's first bytes: the
    // mapping is hashed from its start.
    for (std::size_t done = 0; done < size;) {
        if (readError != 0) return Failed(file, readError);
        if (stop.Stopped()) return FileEnd::Stopped;
        const std::size_t step = std::min(kMappedStepBytes, size - done);
        const std::size_t next = done + step;
        const std::function<void()> readNext = [&] { readError = mapped.Populate(next, kMappedStepBytes); };
        lanes.Feed(mapped.data() + done, step, !cached && next < size ? readNext : std::function<void()>{});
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
