/*
 * Passes a file's chunks from a reader thread to the caller through a ring guarded by one mutex
 * and one condition variable. filled_ and released_ only grow; their difference is the number of
 * chunks ready or held, and the remainder by kChunkCount gives the slot. A view from Next is good
 * only until the next call, which frees its slot for the reader.
 */
#include "cli/read_ahead.h"

#include "platform/posix_io.h"

namespace quorva {

ReadAhead::ReadAhead(ReadableFile& file) : file_(file) {
    for (Chunk& chunk : chunks_) chunk.bytes.resize(kChunkBytes);
    const InterruptsHeldForNewThreads interruptsToTheCaller;
    reader_ = std::thread([this] { Read(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        cancelled_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

int ReadAhead::error() const {
    std::lock_guard<std::mutex> guard(lock_);
    return error_;
}

void ReadAhead::Read() {
    for (std::size_t n = 0;; ++n) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            // Chunk 3 shares slot 0 with chunk 0, so it waits until released_ is 1.
            changed_.wait(guard, [&] { return cancelled_ || n - released_ < kChunkCount; });
            if (cancelled_) {
                finished_ = true;
                return;
            }
        }
        Chunk& chunk = chunks_[n % kChunkCount];
        const qint64 got = file_.ReadFull(chunk.bytes.data(), chunk.bytes.size());
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (got < 0) {
                error_ = file_.error();
                finished_ = true;
            } else {
                // A file whose length is an exact multiple of kChunkBytes ends with an empty
                // chunk, which Next hands out as true with an empty view.
                chunk.size = std::size_t(got);
                ++filled_;
                finished_ = chunk.size < chunk.bytes.size();
            }
        }
        changed_.notify_all();
        if (got < 0 || std::size_t(got) < chunk.bytes.size()) return;
    }
}

bool ReadAhead::Next(std::string_view& chunk) {
    std::unique_lock<std::mutex> guard(lock_);
    if (holding_) {
        ++released_;
        holding_ = false;
        changed_.notify_all();
    }
    changed_.wait(guard, [this] { return filled_ > released_ || finished_; });
    // Being finished is not enough: chunks filled before the reader stopped are handed out first,
    // so a read error shows only after them.
    if (filled_ == released_) return false;
    const Chunk& next = chunks_[released_ % kChunkCount];
    chunk = std::string_view(next.bytes.data(), next.size);
    holding_ = true;
    return true;
}

}  // namespace quorva
