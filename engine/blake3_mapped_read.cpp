#include "engine/blake3_mapped_read.h"

#include "engine/blake3_fan_out.h"
#include "platform/mapped_file.h"

#include <algorithm>
#include <atomic>

namespace quorva {
namespace {

// Whether the page cache holds the whole file; asked of its steps on the
// fan-out's threads, since the look walks the cache page by page.
bool WhollyCached(const MappedFile& mapped) {
    const std::size_t steps = (mapped.size() + kMappedStepBytes - 1) / kMappedStepBytes;
    std::atomic<bool> cached{true};
    ParallelFor(steps, [&](std::size_t step) {
        if (cached.load(std::memory_order_relaxed) && !mapped.Resident(step * kMappedStepBytes, kMappedStepBytes))
            cached.store(false, std::memory_order_relaxed);
    });
    return cached.load();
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
    if (!mapped.IsMapped() || !WhollyCached(mapped)) return std::nullopt;
    // The first chunk, already read, is the mapping's first bytes: the
    // mapping is hashed from its start, and its bytes come from the cache.
    for (std::size_t done = 0; done < mapped.size();) {
        if (stop.Stopped()) return FileEnd::Stopped;
        const std::size_t step = std::min(kMappedStepBytes, mapped.size() - done);
        lanes.Feed(mapped.data() + done, step);
        done += step;
        if (afterChunk)
            afterChunk({.data = mapped.data() + done - step, .size = qint64(step), .last = done == mapped.size()});
    }
    file.NoteReadTo(qint64(mapped.size()));
    lanes.Final(results);
    return FileEnd::Hashed;
}

}  // namespace quorva
