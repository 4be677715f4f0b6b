/*
 * Splits the chosen digests into two sets of similar cost and drives a file's chunks through both.
 * HashChunks resets the lanes, lets HashMapped take the file if it returns an end, and otherwise
 * loops: take a chunk, feed it while the next one is read, then report it. The results come from
 * the lanes' Final, or from the opened file when its last chunk arrived already hashed.
 */
#include "engine/digest_lanes.h"

#include "engine/blake3_mapped_read.h"
#include "engine/futex_word.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace quorva {

// Tries every way to put the chosen digests in two parts and keeps the one
// whose slower part is fastest (costs from kDigestTable); of equals, the
// first in the order of the rows' bits. Only the chosen rows' ways are
// tried: a few, where all the table's would be 2^18 every time lanes are made.
std::array<DigestChoice, 2> SplitForLanes(DigestChoice choice) {
    std::vector<const DigestRow*> chosen;
    for (const DigestRow& row : kDigestTable)
        if (choice.Has(row.kind)) chosen.push_back(&row);
    std::sort(chosen.begin(), chosen.end(), [](const DigestRow* a, const DigestRow* b) { return a->kind < b->kind; });
    unsigned best = 0;
    int bestCost = -1;
    // Bit i of mask puts chosen[i] in part 1. For MD5 (137), SHA1 (57) and SHA256 (61), mask 6
    // wins: MD5 alone against 118, so the slower part costs 137.
    for (unsigned mask = 0; mask < (1u << chosen.size()); ++mask) {
        int load[2] = {0, 0};
        for (std::size_t i = 0; i < chosen.size(); ++i) load[(mask >> i) & 1u] += chosen[i]->cost;
        const int slower = std::max(load[0], load[1]);
        // Keeps the slower part first. Mask 0 puts everything in part 0 and passes, so even an
        // empty choice gets a split.
        if (load[0] >= load[1] && (bestCost < 0 || slower < bestCost)) {
            best = mask;
            bestCost = slower;
        }
    }
    std::array<DigestChoice, 2> parts;
    for (std::size_t i = 0; i < chosen.size(); ++i)
        parts[(best >> i) & 1u].Add(chosen[i]->kind, choice.Bytes(chosen[i]->kind));
    return parts;
}

// parts_ is built from split_, so split_ must stay declared before it.
DigestLanes::DigestLanes(DigestChoice choice)
    : choice_(choice), split_(SplitForLanes(choice)), parts_{DigestSet(split_[0]), DigestSet(split_[1])} {}

DigestLanes::~DigestLanes() = default;

void DigestLanes::Reset() {
    if (!dirty_) return;
    for (DigestSet& part : parts_) part.Reset();
    dirty_ = false;
}

void DigestLanes::Feed(const std::byte* data, std::size_t size, const std::function<void()>& alongside) {
    // Set before any hashing, so a Feed that throws midway still gets its digests reset.
    dirty_ = true;
    const bool laneWorks = (split_[1].Any() || alongside) && size >= kLaneChunkMinimum;
    if (!laneWorks) {
        for (DigestSet& part : parts_) part.Update(data, size);
        if (alongside) alongside();
        return;
    }
    if (!lane_) lane_.emplace();
    LaneThread& lane = *lane_;
    DigestSet& lanePart = parts_[1];
    // The lane borrows alongside and the chunk's bytes, so no path may leave Feed before Wait has
    // returned.
    lane.Start([&lanePart, &alongside, data, size] {
        if (lanePart.Choice().Any()) lanePart.Update(data, size);
        if (alongside) alongside();
    });
    try {
        parts_[0].Update(data, size);
    } catch (...) {
        // A second failure, from the lane, is dropped so that the first one reaches the caller.
        try {
            lane.Wait();  // the lane still reads the bytes
        } catch (...) {
        }
        throw;
    }
    lane.Wait();
}

void DigestLanes::Final(DigestResults& results) {
    for (DigestSet& part : parts_) part.Final(results);
    // Finished digests need a reset before the next file, even when nothing was fed.
    dirty_ = true;
}

FileEnd HashChunks(ChunkReader& reader, OpenedFile& opened, DigestLanes& lanes, const StopToken& stop,
                   const std::function<void(const Chunk&)>& afterChunk, DigestResults& results) {
    lanes.Reset();
    if (const std::optional<FileEnd> mapped = HashMapped(opened, lanes, stop, afterChunk, results)) return *mapped;
    const std::function<void()> readNext = [&reader, &opened] { reader.ReadNext(opened); };
    const std::function<void()> none;
    Chunk chunk;
    do {
        if (stop.Stopped()) return FileEnd::Stopped;
        chunk = reader.NextChunk(opened);
        if (chunk.size < 0) return FileEnd::ReadFailed;
        if (!chunk.hashed) lanes.Feed(chunk.data, std::size_t(chunk.size), !chunk.last && !stop.Stopped() ? readNext : none);
        if (afterChunk) afterChunk(chunk);
    } while (!chunk.last);
    if (chunk.hashed)
        results = opened.results;
    else
        lanes.Final(results);
    return FileEnd::Hashed;
}

}  // namespace quorva
