#pragma once
// A file's chunks, read into two buffers in turn: while chunk k is hashed in
// one, chunk k + 1 is read into the other (on a lane: DigestLanes::Feed). The
// file's first chunk is the open step's read (open_step.h), made into
// FirstReadBuffer. Each read also asks the kernel for the chunk after it, so
// that a disk always has a chunk to read. Every run reads a file this way, the block runs and the
// checksum modes alike; HashChunks (digest_lanes.h) drives it.
//
// The buffers are made when first needed and live as long as the reader.

#include "engine/open_step.h"

#include <cstddef>
#include <memory>
#include <span>

namespace quorva {

struct Chunk {
    const std::byte* data = nullptr;
    qint64 size = 0;     // bytes read; -1 when the read failed (the file's error())
    bool last = true;    // shorter than a full chunk: the file ends with it
    bool hashed = false; // the whole file, hashed by the open step: its results
};

class ChunkReader {
public:
    explicit ChunkReader(std::size_t chunkSize) : chunkSize_(chunkSize) {}
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    std::size_t ChunkSize() const { return chunkSize_; }
    // Where a file's first read goes: the buffer NextChunk gives next.
    std::span<std::byte> FirstReadBuffer() { return {Buffer(current_), chunkSize_}; }

    // The file's next chunk: the one read before (opened.read), or one read
    // now. The bytes stay put until the next call.
    Chunk NextChunk(OpenedFile& opened);
    // Reads the chunk after the one NextChunk gave into the other buffer. May
    // run on a lane while the caller hashes: nothing else touches the reader
    // or the file until the feed returns.
    void ReadNext(OpenedFile& opened);

private:
    std::byte* Buffer(int which);

    std::size_t chunkSize_;
    std::unique_ptr<std::byte[]> buffers_[2];
    int current_ = 0;  // the buffer of the chunk NextChunk gives next
};

}  // namespace quorva
