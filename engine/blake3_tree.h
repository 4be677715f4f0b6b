#pragma once
// BLAKE3 of one input fed in pieces of any size, as b3sum computes it, with
// any output length (the extendable output; b3sum -l).
//
// BLAKE3 splits its input into 1 KiB chunks, the leaves of a binary tree. A
// piece of 1 MiB or more is cut into subtrees of 64 to 256 chunks (tasks)
// that are hashed independently, on the fan-out's threads
// (blake3_fan_out.h), and joined on the caller; anything smaller is hashed on
// the caller alone. Each thread hashes its subtree with blake3_hash_many, so
// every thread also uses the widest SIMD the processor has. The result does
// not depend on how the input is split or on the number of threads.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorva {

class Blake3Tree {
public:
    static constexpr std::size_t kChunkBytes = 1024;
    static constexpr std::size_t kLeafChunks = 64;  // one blake3_hash_many call's worth
    // The most chunks one task hashes: small enough that the last tasks of
    // a piece leave no core idle for long (a tenth of a millisecond), big
    // enough that their values, joined on the caller, are few.
    static constexpr std::size_t kMostTaskChunks = 256;
    static constexpr std::size_t kFanOutBytes = 1024 * 1024;  // a piece this big is spread over threads

    Blake3Tree() { Reset(); }
    void Reset();
    void Update(const void* data, std::size_t size);
    // The first `bytes` bytes of the output (32: the usual digest); the
    // state is left as it was.
    void Final(std::uint8_t* out, std::size_t bytes) const;

private:
    // The chunk being filled: 1 to 1024 bytes of it once anything is fed.
    struct ChunkState {
        std::uint32_t cv[8];
        std::uint64_t counter;
        std::uint8_t block[64];
        std::uint8_t blockLength;
        std::uint8_t blocksDone;
        std::size_t Length() const { return 64u * blocksDone + blockLength; }
        void Start(std::uint64_t chunk);
        void Update(const std::uint8_t* data, std::size_t size);
    };
    // One value pushed on the stack: a half of a subtree (or one chunk),
    // hashed as tasks of taskChunks chunks each, whose values are joined.
    struct Half {
        const std::uint8_t* data;
        std::uint64_t counter;   // its first chunk
        std::size_t chunks;      // a power of two
        std::size_t taskChunks = 0;  // a power of two, at most chunks
        std::size_t firstTask = 0;
    };

    void PushCv(const std::uint8_t cv[32], std::uint64_t chunkCounter);
    void MergeStack(std::uint64_t totalChunks);
    // Hashes whole chunks (more than one chunk's worth; the rest is left):
    // every subtree the input allows, as the reference hasher cuts them.
    std::size_t UpdateSubtrees(const std::uint8_t* data, std::size_t size);

    ChunkState chunk_;
    std::uint8_t stack_[55 * 32];  // chaining values of the subtrees not yet joined
    std::size_t stackLength_ = 0;
    // The tasks' values of the current update, kept between updates.
    std::vector<std::uint8_t> taskCvs_;
};

}  // namespace quorva
