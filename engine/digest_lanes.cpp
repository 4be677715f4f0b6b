#include "engine/digest_lanes.h"

#include "engine/blake3_mapped_read.h"
#include "engine/futex_word.h"

#include <algorithm>
#include <exception>

namespace quorva {

// Tries every way to put the chosen digests in two parts and keeps the one
// whose slower part is fastest (costs from kDigestTable).
std::array<DigestChoice, 2> SplitForLanes(DigestChoice choice) {
    unsigned best = 0;
    int bestCost = -1;
    for (unsigned mask = 0; mask < (1u << kDigestKindCount); ++mask) {
        int load[2] = {0, 0};
        for (const DigestRow& row : kDigestTable)
            if (choice.Has(row.kind)) load[(mask >> unsigned(row.kind)) & 1u] += row.cost;
        const int slower = std::max(load[0], load[1]);
        if (load[0] >= load[1] && (bestCost < 0 || slower < bestCost)) {
            best = mask;
            bestCost = slower;
        }
    }
    std::array<DigestChoice, 2> parts;
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (const DigestRow& row : kDigestTable)
            if (choice.Has(row.kind) && ((best >> unsigned(row.kind)) & 1u) == i) parts[i].Add(row.kind, choice.Bytes(row.kind));
    return parts;
}

DigestLanes::DigestLanes(DigestChoice choice)
    : choice_(choice), split_(SplitForLanes(choice)), parts_{DigestSet(split_[0]), DigestSet(split_[1])} {}

DigestLanes::~DigestLanes() = default;

void DigestLanes::Reset() {
    if (!dirty_) return;
    for (DigestSet& part : parts_) part.Reset();
    dirty_ = false;
}

void DigestLanes::Feed(const std::byte* data, std::size_t size, const std::function<void()>& alongside) {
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
    lane.Start([&lanePart, &alongside, data, size] {
        if (lanePart.Choice().Any()) lanePart.Update(data, size);
        if (alongside) alongside();
    });
    try {
        parts_[0].Update(data, size);
    } catch (...) {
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
