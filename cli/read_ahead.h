#pragma once
// Reading a big file on a thread of its own, a few chunks ahead of the thread
// that hashes it: a single SHA-256 cannot be split across cores, but the copy
// out of the page cache (or the wait for the disk) can run beside it, so one
// big file is hashed at the digest's own speed.
//
// The reader fills a ring of kChunkCount chunks and sleeps on a condition
// variable while all of them wait to be hashed; Next() sleeps while none is
// ready. Each chunk is filled by ReadableFile::ReadFull, so a short chunk is
// the end of the file.

#include "platform/file_reader.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace quorva {

class ReadAhead {
public:
    static constexpr std::size_t kChunkCount = 3;
    static constexpr std::size_t kChunkBytes = 1024 * 1024;

    // Starts reading file (already open, positioned where reading goes on);
    // file must outlive this object.
    explicit ReadAhead(ReadableFile& file);
    ~ReadAhead();  // stops the reader and waits for it
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Gives back the previous chunk and waits for the next one. False at the
    // end of the file, or on a read error (error() then holds its errno).
    bool Next(std::string_view& chunk);
    int error() const;

private:
    struct Chunk {
        std::vector<char> bytes;
        std::size_t size = 0;
    };

    void Read();

    ReadableFile& file_;
    std::array<Chunk, kChunkCount> chunks_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::size_t filled_ = 0;    // chunks read so far
    std::size_t released_ = 0;  // chunks the hashing side is done with
    bool holding_ = false;      // the hashing side holds chunk released_
    bool finished_ = false;     // the reader has stopped: end, error or cancel
    bool cancelled_ = false;
    int error_ = 0;
    std::thread reader_;
};

}  // namespace quorva
