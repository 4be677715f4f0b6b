#pragma once
// What the file pool's own sources share, and no one else includes: a slot
// of the ring, a thread's scratch, and the entry left for its owner.

#include "engine/file_pool.h"
#include "platform/batch_reader.h"

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quorva {

struct FilePool::Slot {
    std::atomic<State> state{State::Free};
    std::atomic<bool> passed{false};  // its turn on the one stream is passed (or never needed)
    std::exception_ptr error;
    QString path;
    qsizetype index = -1;     // a block run: the entry's index in the list
    bool skip = false;        // a block run: never opened
    DigestChoice choice;      // the checksum modes: what it is hashed with
    OpenedFile opened;        // as fetched or begun
    bool fetchThrew = false;  // the fetch failed on its own: the file is worked whole
    bool fromRing = false;    // fetched by a batch read: not described yet
    BatchFile batch;          // a batch read in flight
    std::unique_ptr<std::byte[]> buffer;  // a fetch's read; kept for the slot's next file
    DigestOutcome outcome;
    std::atomic<qint64> size{-1};  // for OldestProgress: -1 until known, and for a stream
    std::atomic<qint64> done{0};
};

// What one thread keeps from file to file, each part made when first needed.
struct FilePool::Scratch {
    std::unique_ptr<std::byte[]> small;  // a block run's file worked ahead
    std::optional<DigestSet> digests;    // a block run's choice
    std::optional<ChunkReader> reader;   // a file hashed whole
    std::optional<ChunkReader> bigReader;      // a block run's big file worked ahead
    std::unique_ptr<DigestLanes> bigLanes;     // its digests
    std::vector<std::pair<DigestChoice, std::unique_ptr<DigestLanes>>> lanes;
    std::vector<bool> fetched;           // of the files claimed last

    std::span<std::byte> Small() {
        if (!small) small.reset(new std::byte[kWholeFileBytes]);
        return {small.get(), kWholeFileBytes};
    }
    DigestLanes& LanesFor(DigestChoice choice) {
        for (auto& [chosen, made] : lanes)
            if (chosen == choice) return *made;
        lanes.emplace_back(choice, std::make_unique<DigestLanes>(choice));
        return *lanes.back().second;
    }
};

// An entry not begun: its owner (a hashing thread, or a block run's worker)
// begins it itself.
inline OpenedFile LeftToItsOwner() {
    OpenedFile left;
    left.left = true;
    return left;
}

}  // namespace quorva
