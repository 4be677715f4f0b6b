#include "engine/blake3_tree.h"

#include "engine/blake3_fan_out.h"

extern "C" {
#include <blake3_impl.h>
}

#include <algorithm>
#include <bit>
#include <cstring>

namespace quorva {
namespace {

constexpr std::size_t kCvBytes = BLAKE3_OUT_LEN;

// What a node's last compression takes: its chaining value for a parent, or
// any number of output bytes for the root.
struct Output {
    std::uint32_t cv[8];
    std::uint8_t block[64];
    std::uint8_t blockLength;
    std::uint64_t counter;
    std::uint8_t flags;

    void ChainingValue(std::uint8_t out[kCvBytes]) const {
        std::uint32_t words[8];
        std::memcpy(words, cv, sizeof words);
        blake3_compress_in_place(words, block, blockLength, counter, flags);
        store_cv_words(out, words);
    }
    void RootBytes(std::uint8_t* out, std::size_t bytes) const {
        std::uint8_t wide[64];
        for (std::uint64_t block64 = 0; bytes > 0; ++block64) {
            blake3_compress_xof(cv, block, blockLength, block64, std::uint8_t(flags | ROOT), wide);
            const std::size_t take = std::min(bytes, sizeof wide);
            std::memcpy(out, wide, take);
            out += take;
            bytes -= take;
        }
    }
};

Output ParentOutput(const std::uint8_t block[64]) {
    Output output{};
    std::memcpy(output.cv, IV, sizeof output.cv);
    std::memcpy(output.block, block, 64);
    output.blockLength = 64;
    output.counter = 0;
    output.flags = PARENT;
    return output;
}

// The chunk being filled, finished: its last block, with CHUNK_END (and
// CHUNK_START when it is its first).
template <class ChunkState>
Output OutputOfChunk(const ChunkState& chunk) {
    Output output{};
    std::memcpy(output.cv, chunk.cv, sizeof output.cv);
    std::memcpy(output.block, chunk.block, sizeof output.block);
    output.blockLength = chunk.blockLength;
    output.counter = chunk.counter;
    output.flags = std::uint8_t((chunk.blocksDone == 0 ? CHUNK_START : 0) | CHUNK_END);
    return output;
}

// Joins count chaining values (a power of two, at most kLeafChunks) pairwise
// into one, in place; SIMD-wide through blake3_hash_many.
void JoinCvs(std::uint8_t* cvs, std::size_t count) {
    const std::uint8_t* parents[Blake3Tree::kLeafChunks / 2];
    std::uint8_t joined[Blake3Tree::kLeafChunks / 2 * kCvBytes];
    while (count > 1) {
        for (std::size_t i = 0; i < count / 2; ++i) parents[i] = cvs + 2 * i * kCvBytes;
        blake3_hash_many(parents, count / 2, 1, IV, 0, false, PARENT, 0, 0, joined);
        count /= 2;
        std::memcpy(cvs, joined, count * kCvBytes);
    }
}

// The chaining value of chunks whole chunks (a power of two, at most
// kLeafChunks) from the chunk numbered counter.
void LeafCv(const std::uint8_t* data, std::size_t chunks, std::uint64_t counter, std::uint8_t out[kCvBytes]) {
    const std::uint8_t* inputs[Blake3Tree::kLeafChunks];
    std::uint8_t cvs[Blake3Tree::kLeafChunks * kCvBytes];
    for (std::size_t i = 0; i < chunks; ++i) inputs[i] = data + i * Blake3Tree::kChunkBytes;
    blake3_hash_many(inputs, chunks, Blake3Tree::kChunkBytes / BLAKE3_BLOCK_LEN, IV, counter, true, 0, CHUNK_START,
                     CHUNK_END, cvs);
    JoinCvs(cvs, chunks);
    std::memcpy(out, cvs, kCvBytes);
}

// Joins count leaf values (a power of two, any number) into one, in place.
void JoinLeaves(std::uint8_t* cvs, std::size_t count) {
    while (count > 1) {
        const std::size_t group = std::min(count, Blake3Tree::kLeafChunks);
        for (std::size_t i = 0; i < count / group; ++i) {
            JoinCvs(cvs + i * group * kCvBytes, group);
            if (i) std::memcpy(cvs + i * kCvBytes, cvs + i * group * kCvBytes, kCvBytes);
        }
        count /= group;
    }
}

}  // namespace

void Blake3Tree::ChunkState::Start(std::uint64_t chunk) {
    std::memcpy(cv, IV, sizeof cv);
    counter = chunk;
    std::memset(block, 0, sizeof block);
    blockLength = 0;
    blocksDone = 0;
}

void Blake3Tree::ChunkState::Update(const std::uint8_t* data, std::size_t size) {
    const auto startFlag = [this] { return std::uint8_t(blocksDone == 0 ? CHUNK_START : 0); };
    // A full block is compressed only once more follows: the chunk's last
    // block is compressed with CHUNK_END when it is finished.
    while (size > 0) {
        if (blockLength == 64) {
            blake3_compress_in_place(cv, block, 64, counter, startFlag());
            ++blocksDone;
            blockLength = 0;
            std::memset(block, 0, sizeof block);
        }
        const std::size_t take = std::min<std::size_t>(size, 64u - blockLength);
        std::memcpy(block + blockLength, data, take);
        blockLength = std::uint8_t(blockLength + take);
        data += take;
        size -= take;
    }
}

void Blake3Tree::Reset() {
    chunk_.Start(0);
    stackLength_ = 0;
}

void Blake3Tree::MergeStack(std::uint64_t totalChunks) {
    // A subtree's value waits on the stack until a later one shows it is not
    // the root (the lazy merge of the reference hasher).
    const std::size_t after = std::size_t(std::popcount(totalChunks));
    while (stackLength_ > after) {
        std::uint8_t* parent = stack_ + (stackLength_ - 2) * kCvBytes;
        ParentOutput(parent).ChainingValue(parent);
        --stackLength_;
    }
}

void Blake3Tree::PushCv(const std::uint8_t cv[kCvBytes], std::uint64_t chunkCounter) {
    MergeStack(chunkCounter);
    std::memcpy(stack_ + stackLength_ * kCvBytes, cv, kCvBytes);
    ++stackLength_;
}

void Blake3Tree::Update(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (size == 0) return;
    if (chunk_.Length() > 0) {
        const std::size_t take = std::min(size, kChunkBytes - chunk_.Length());
        chunk_.Update(bytes, take);
        bytes += take;
        size -= take;
        if (size == 0) return;
        // The chunk is full and more follows, so it is not the root.
        std::uint8_t cv[kCvBytes];
        OutputOfChunk(chunk_).ChainingValue(cv);
        PushCv(cv, chunk_.counter);
        chunk_.Start(chunk_.counter + 1);
    }
    const std::size_t done = UpdateSubtrees(bytes, size);
    bytes += done;
    size -= done;
    if (size > 0) {
        chunk_.Update(bytes, size);
        MergeStack(chunk_.counter);
    }
}

std::size_t Blake3Tree::UpdateSubtrees(const std::uint8_t* data, std::size_t size) {
    // The subtrees, as the reference hasher cuts them: the largest power of
    // two of chunks that the chunks so far allow, while more than a chunk is
    // left (the last chunk may be the root, so it waits). Each subtree of
    // two chunks or more is hashed as its two halves, whose values are
    // pushed; each half is cut into leaves of at most kLeafChunks.
    struct Subtree {
        std::size_t chunks;
        std::size_t firstLeaf;
    };
    Subtree subtrees[2 * 64];
    std::size_t subtreeCount = 0;
    leaves_.clear();
    std::size_t done = 0;
    std::uint64_t counter = chunk_.counter;
    while (size - done > kChunkBytes) {
        std::size_t bytes = std::bit_floor(size - done);
        while (((bytes / kChunkBytes - 1) & counter) != 0 && bytes > kChunkBytes) bytes /= 2;
        const std::size_t chunks = bytes / kChunkBytes;
        subtrees[subtreeCount++] = {.chunks = chunks, .firstLeaf = leaves_.size()};
        const std::size_t leafChunks = chunks == 1 ? 1 : std::min(kLeafChunks, chunks / 2);
        for (std::size_t first = 0; first < chunks; first += leafChunks)
            leaves_.push_back({.data = data + done + first * kChunkBytes, .chunks = leafChunks, .counter = counter + first});
        counter += chunks;
        done += bytes;
    }
    if (leaves_.empty()) return 0;
    leafCvs_.resize(leaves_.size() * kCvBytes);
    const auto hashLeaf = [this](std::size_t i) {
        const Leaf& leaf = leaves_[i];
        LeafCv(leaf.data, leaf.chunks, leaf.counter, leafCvs_.data() + i * kCvBytes);
    };
    if (done >= kFanOutBytes) {
        ParallelFor(leaves_.size(), hashLeaf);
    } else {
        for (std::size_t i = 0; i < leaves_.size(); ++i) hashLeaf(i);
    }
    for (std::size_t s = 0; s < subtreeCount; ++s) {
        const Subtree& subtree = subtrees[s];
        std::uint8_t* cvs = leafCvs_.data() + subtree.firstLeaf * kCvBytes;
        const std::uint64_t first = leaves_[subtree.firstLeaf].counter;
        if (subtree.chunks == 1) {
            PushCv(cvs, first);
            continue;
        }
        const std::size_t halfLeaves = subtree.chunks / 2 / leaves_[subtree.firstLeaf].chunks;
        JoinLeaves(cvs, halfLeaves);
        JoinLeaves(cvs + halfLeaves * kCvBytes, halfLeaves);
        PushCv(cvs, first);
        PushCv(cvs + halfLeaves * kCvBytes, first + subtree.chunks / 2);
    }
    chunk_.counter = counter;
    return done;
}

void Blake3Tree::Final(std::uint8_t* out, std::size_t bytes) const {
    if (bytes == 0) return;
    if (stackLength_ == 0) {
        OutputOfChunk(chunk_).RootBytes(out, bytes);
        return;
    }
    // The chunk being filled, or else the top two values of the stack,
    // joined with every value below them from the top down; the last join
    // is the root.
    Output output;
    std::size_t below;
    if (chunk_.Length() > 0) {
        below = stackLength_;
        output = OutputOfChunk(chunk_);
    } else {
        below = stackLength_ - 2;
        output = ParentOutput(stack_ + below * kCvBytes);
    }
    while (below > 0) {
        --below;
        std::uint8_t block[64];
        std::memcpy(block, stack_ + below * kCvBytes, kCvBytes);
        output.ChainingValue(block + kCvBytes);
        output = ParentOutput(block);
    }
    output.RootBytes(out, bytes);
}

}  // namespace quorva
