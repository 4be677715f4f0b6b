#pragma once
// One file's chosen digests, for the checksum modes: the open step, then
// its chunks read beside their hashing (HashChunks), as a block run reads.
// Streams are read too: "-" is standard input, and FIFOs, character devices
// and process substitutions are opened as streams.

#include "engine/chunk_reader.h"
#include "engine/digest_lanes.h"
#include "engine/digests.h"
#include "engine/stop_token.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorva {

// The size of every read of the checksum modes: big enough that the hand-over
// between the read and the hashing costs nothing next to either.
inline constexpr std::size_t kDigestChunkBytes = 4 * 1024 * 1024;

struct DigestOutcome {
    bool ok = false;
    DigestResults results;  // the chosen digests' values when ok
    int error = 0;        // errno when not ok (0: stopped)
    bool opened = false;  // false: the open failed; true: the size or a read failed
};

// What one hashing thread keeps from file to file: its two read buffers and,
// per choice of digests, the digests and the lane that reads beside them,
// each made when first needed (the last few choices are kept).
class DigestScratch {
public:
    DigestScratch() : reader_(kDigestChunkBytes) {}
    ChunkReader& Reader() { return reader_; }
    DigestLanes& LanesFor(DigestChoice choice);

private:
    static constexpr std::size_t kChoicesKept = 8;
    ChunkReader reader_;
    std::vector<std::pair<DigestChoice, std::unique_ptr<DigestLanes>>> lanes_;  // the most recent last
};

// How far the hashing of one file has come, for a progress bar on another
// thread: its size (-1 until known, and for a stream) and the bytes hashed.
struct FileProgress {
    std::atomic<qint64> size{-1};
    std::atomic<qint64> done{0};
};

struct DigestHooks {
    // Runs once a stream is open and before it is read (it may wait there).
    std::function<void()> beforeStream;
    // Runs after each chunk is hashed.
    std::function<void()> afterChunk;
    FileProgress* progress = nullptr;  // follows the reading when given
};

// Reads path and returns its chosen digests. The stop is looked at before
// each read; a stopped file is not ok, with error 0, and so is one whose read
// a cancel of blocking I/O (Ctrl-C) broke.
DigestOutcome DigestFile(const QString& path, DigestChoice choice, DigestScratch& scratch, const StopToken& stop,
                         const DigestHooks& hooks = {});

}  // namespace quorva
