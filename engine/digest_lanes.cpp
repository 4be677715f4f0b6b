#include "engine/digest_lanes.h"

#include <algorithm>
#include <exception>

namespace quorva {
namespace {

// What hashing a byte costs each checksum, relative to one another (OpenSSL 3
// and ISA-L on x86-64 with SHA extensions: MD5 ~730 MB/s, SHA-1 ~1.8 GB/s,
// CRC-32 over 20 GB/s). Only the proportions matter.
struct DigestCost {
    bool DigestChoice::*chosen;
    int cost;
};
constexpr DigestCost kDigestCosts[] = {
    {&DigestChoice::md5, 137},
    {&DigestChoice::sha1, 57},
    {&DigestChoice::crc32, 5},
};
constexpr std::size_t kDigestCount = std::size(kDigestCosts);

}  // namespace

// Tries every way to put the chosen checksums in two parts and keeps the one
// whose slower part is fastest: a handful of checksums give a few dozen ways.
std::array<DigestChoice, 2> SplitForLanes(DigestChoice choice) {
    const auto chosen = [&](std::size_t d) { return choice.*(kDigestCosts[d].chosen); };
    unsigned best = 0;
    int bestCost = -1;
    for (unsigned mask = 0; mask < (1u << kDigestCount); ++mask) {
        int load[2] = {0, 0};
        for (std::size_t d = 0; d < kDigestCount; ++d)
            if (chosen(d)) load[(mask >> d) & 1u] += kDigestCosts[d].cost;
        const int slower = std::max(load[0], load[1]);
        if (load[0] >= load[1] && (bestCost < 0 || slower < bestCost)) {
            best = mask;
            bestCost = slower;
        }
    }
    std::array<DigestChoice, 2> parts;
    for (DigestChoice& part : parts)
        for (const DigestCost& row : kDigestCosts) part.*(row.chosen) = false;
    for (std::size_t d = 0; d < kDigestCount; ++d)
        if (chosen(d)) parts[(best >> d) & 1u].*(kDigestCosts[d].chosen) = true;
    return parts;
}

DigestLanes::DigestLanes(DigestChoice choice)
    : split_(SplitForLanes(choice)), parts_{DigestSet(split_[0]), DigestSet(split_[1])} {}

DigestLanes::~DigestLanes() {
    try {
        FinishFeed();
    } catch (...) {
    }
}

HashLane& DigestLanes::Lane(std::size_t index) {
    if (!lanes_[index]) lanes_[index].emplace();
    return *lanes_[index];
}

void DigestLanes::Reset() {
    for (DigestSet& part : parts_) part.Reset();
}

void DigestLanes::StartFeed(const std::byte* data, std::size_t size) {
    if (size < kLaneChunkMinimum) {
        for (DigestSet& part : parts_) part.Update(data, size);
        return;
    }
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (!split_[i].Any()) continue;
        DigestSet& part = parts_[i];
        Lane(i).Start([&part, data, size] { part.Update(data, size); });
        feeding_[i] = true;
    }
}

void DigestLanes::FinishFeed() {
    std::exception_ptr error;
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        if (!feeding_[i]) continue;
        feeding_[i] = false;
        try {
            lanes_[i]->Wait();
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    }
    if (error) std::rethrow_exception(error);
}

void DigestLanes::Final(DigestResults& results) {
    for (DigestSet& part : parts_) part.Final(results);
}

}  // namespace quorva
