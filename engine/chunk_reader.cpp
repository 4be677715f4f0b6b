#include "engine/chunk_reader.h"

namespace quorva {

std::byte* ChunkReader::Buffer(int which) {
    if (!buffers_[which]) buffers_[which].reset(new std::byte[chunkSize_]);
    return buffers_[which].get();
}

Chunk ChunkReader::NextChunk(OpenedFile& opened) {
    if (!opened.read) opened.got = opened.file.ReadFull(Buffer(current_), chunkSize_);
    const Chunk chunk{.data = Buffer(current_),
                      .size = opened.got,
                      .last = opened.got < qint64(chunkSize_) || opened.hashed,
                      .hashed = opened.hashed};
    opened.read = false;
    opened.hashed = false;
    return chunk;
}

void ChunkReader::ReadNext(OpenedFile& opened) {
    // The chunk after this one is asked for first: a disk then has it to read
    // while this read is copied and the caller hashes, and is never left idle
    // between two reads.
    opened.file.AdviseAhead(chunkSize_, chunkSize_);
    current_ = 1 - current_;
    opened.got = opened.file.ReadFull(Buffer(current_), chunkSize_);
    opened.read = true;
}

}  // namespace quorva
