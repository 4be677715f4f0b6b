#pragma once
// The lane policy: how a run's chosen digests are split in two parts, one
// hashed on the worker and one on a lane (which also reads the next chunk), so
// that on a big file both cores hash and the read never waits for the hashing;
// which chunks are worth it; and whether work ahead between files pays.
// Everything about lanes is decided here, and HashChunks is the one way every
// run reads a file beside hashing it.

#include "engine/chunk_reader.h"
#include "engine/digests.h"
#include "engine/lane_thread.h"
#include "engine/stop_token.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace quorva {

// Below this a chunk is hashed on the calling thread: waking the lanes costs
// more than it saves on a small file.
inline constexpr std::size_t kLaneChunkMinimum = 256 * 1024;

// The chosen digests in two parts whose hashing of the same bytes takes
// about as long, the slower part first; a part may be empty.
std::array<DigestChoice, 2> SplitForLanes(DigestChoice choice);

class DigestLanes {
public:
    explicit DigestLanes(DigestChoice choice);
    ~DigestLanes();
    DigestLanes(const DigestLanes&) = delete;
    DigestLanes& operator=(const DigestLanes&) = delete;

    DigestChoice Choice() const { return choice_; }
    // Readies every digest for a new file (nothing to do if nothing was fed).
    void Reset();
    // Feeds a chunk and returns once it is hashed. A big chunk's slower part
    // is hashed on the calling thread and the other part, if any, on a lane,
    // which then runs alongside (the read of the next chunk): so the caller,
    // which has the most to do, goes from chunk to chunk without sleeping and
    // waking, and with one digest the read runs beside its hashing. A small
    // chunk is hashed on the calling thread, alongside run after it.
    // Rethrows what the lane threw, once the lane is done with the bytes.
    void Feed(const std::byte* data, std::size_t size, const std::function<void()>& alongside = {});
    // Completes the chosen digests into results.
    void Final(DigestResults& results);

private:
    DigestChoice choice_;
    std::array<DigestChoice, 2> split_;
    std::array<DigestSet, 2> parts_;
    std::optional<LaneThread> lane_;  // started when first needed
    bool dirty_ = false;  // fed since the last Reset
};

enum class FileEnd { Hashed, Stopped, ReadFailed };

// Hashes a begun file's chunks (reader, opened) to the end through lanes,
// reading chunk k + 1 beside the hashing of chunk k. The stop is looked at
// before each read, and a chunk is read ahead only when none was seen after
// the chunk before was read, so a stopped file ends as if read chunk by chunk.
// afterChunk(chunk) runs once each chunk is hashed (a run's progress). On
// Hashed, results holds the chosen digests; on ReadFailed the reason is the
// file's error().
FileEnd HashChunks(ChunkReader& reader, OpenedFile& opened, DigestLanes& lanes, const StopToken& stop,
                   const std::function<void(const Chunk&)>& afterChunk, DigestResults& results);

}  // namespace quorva
