#pragma once
// The lane policy: how a run's chosen checksums are spread over two lanes, so
// that on a big file both cores hash while the worker reads the next chunk,
// and which chunks are worth it. Everything about lanes is decided here.

#include "engine/digests.h"
#include "engine/hash_lane.h"

#include <array>
#include <cstddef>
#include <optional>

namespace quorva {

// Below this a chunk is hashed on the calling thread: waking the lanes costs
// more than it saves on a small file.
inline constexpr std::size_t kLaneChunkMinimum = 256 * 1024;

// The chosen checksums in two parts whose hashing of the same bytes takes
// about as long, the slower part first; a part may be empty.
std::array<DigestChoice, 2> SplitForLanes(DigestChoice choice);

class DigestLanes {
public:
    explicit DigestLanes(DigestChoice choice);
    ~DigestLanes();  // waits for a feed still running
    DigestLanes(const DigestLanes&) = delete;
    DigestLanes& operator=(const DigestLanes&) = delete;

    // Readies every checksum for a new file (nothing to do if nothing was fed).
    void Reset();
    // Starts feeding a chunk: a big one on both lanes, a small one at once on
    // the calling thread. The bytes must stay put until FinishFeed.
    void StartFeed(const std::byte* data, std::size_t size);
    // Waits for the lanes, then rethrows what either threw.
    void FinishFeed();
    // Completes the chosen checksums into results.
    void Final(DigestResults& results);

    // A lane for other work between feeds, such as reading the next file ahead.
    HashLane& SpareLane() { return Lane(0); }
    // Whether reading the next file ahead on the spare lane can pay: not when
    // the process may use only one core, where it would only add two thread
    // switches to every file.
    static bool ReadAheadPays();
    // Whether the next file read ahead should be hashed on the spare lane as
    // well, or by the worker once it takes the file over. readyLast tells
    // whether the last file read ahead was ready when the worker came for it:
    // a worker that keeps waiting gives the lane less to do, one that never
    // waits gives it more, so the two stay about equally busy.
    bool HashAhead(bool readyLast);

private:
    HashLane& Lane(std::size_t index);

    std::array<DigestChoice, 2> split_;
    std::array<DigestSet, 2> parts_;
    std::array<std::optional<HashLane>, 2> lanes_;  // threads started when first needed
    std::array<bool, 2> feeding_{};
    bool dirty_ = false;  // fed since the last Reset
    int aheadCredit_ = 0;
};

}  // namespace quorva
