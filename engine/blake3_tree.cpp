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

// The chaining value of chunks whole chunks (a power of two, at most
// kMostTaskChunks) from the chunk numbered counter: leaves of kLeafChunks,
// joined.
void TaskCv(const std::uint8_t* data, std::size_t chunks, std::uint64_t counter, std::uint8_t out[kCvBytes]) {
    if (chunks <= Blake3Tree::kLeafChunks) {
        LeafCv(data, chunks, counter, out);
        return;
    }
    std::uint8_t cvs[Blake3Tree::kMostTaskChunks / Blake3Tree::kLeafChunks * kCvBytes];
    const std::size_t leaves = chunks / Blake3Tree::kLeafChunks;
    for (std::size_t i = 0; i < leaves; ++i)
        LeafCv(data + i * Blake3Tree::kLeafChunks * Blake3Tree::kChunkBytes, Blake3Tree::kLeafChunks,
               counter + i * Blake3Tree::kLeafChunks, cvs + i * kCvBytes);
    JoinLeaves(cvs, leaves);
    std::memcpy(out, cvs, kCvBytes);
}

// How many chunks each task of a piece of pieceChunks chunks hashes on width
// threads: about eight tasks a thread, so that a thread held up by the rest
// of the machine leaves its last tasks to the others.
std::size_t TaskChunksFor(std::size_t pieceChunks, int width) {
    const std::size_t even = std::bit_floor(std::max<std::size_t>(pieceChunks / (8 * std::size_t(width)), 1));
    return std::clamp(even, Blake3Tree::kLeafChunks, Blake3Tree::kMostTaskChunks);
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
    // pushed; each half is cut into tasks of at most kMostTaskChunks.
    Half halves[2 * 64];
    std::size_t halfCount = 0;
    std::size_t done = 0;
    std::uint64_t counter = chunk_.counter;
    while (size - done > kChunkBytes) {
        std::size_t bytes = std::bit_floor(size - done);
        while (((bytes / kChunkBytes - 1) & counter) != 0 && bytes > kChunkBytes) bytes /= 2;
        const std::size_t chunks = bytes / kChunkBytes;
        const std::size_t parts = chunks == 1 ? 1 : 2;
        for (std::size_t part = 0; part < parts; ++part)
            halves[halfCount++] = {.data = data + done + part * (bytes / parts),
                                   .counter = counter + part * (chunks / parts),
                                   .chunks = chunks / parts};
        counter += chunks;
        done += bytes;
    }
    if (halfCount == 0) return 0;
    const bool spread = done >= kFanOutBytes;
    const std::size_t taskChunks = spread ? TaskChunksFor(done / kChunkBytes, Blake3Threads()) : kMostTaskChunks;
    std::size_t tasks = 0;
    for (std::size_t h = 0; h < halfCount; ++h) {
        halves[h].taskChunks = std::min(taskChunks, halves[h].chunks);
        halves[h].firstTask = tasks;
        tasks += halves[h].chunks / halves[h].taskChunks;
    }
    if (taskCvs_.size() < tasks * kCvBytes) taskCvs_.resize(tasks * kCvBytes);
    const auto hashTask = [&](std::size_t task) {
        // The half it belongs to: the last whose first task is not after it.
        const Half& half = *(std::upper_bound(halves, halves + halfCount, task,
                                              [](std::size_t t, const Half& h) { return t < h.firstTask; }) -
                             1);
        const std::size_t first = (task - half.firstTask) * half.taskChunks;
        TaskCv(half.data + first * kChunkBytes, half.taskChunks, half.counter + first,
               taskCvs_.data() + task * kCvBytes);
    };
    if (spread) {
        ParallelFor(tasks, hashTask);
    } else {
        for (std::size_t task = 0; task < tasks; ++task) hashTask(task);
    }
    for (std::size_t h = 0; h < halfCount; ++h) {
        std::uint8_t* cvs = taskCvs_.data() + halves[h].firstTask * kCvBytes;
        JoinLeaves(cvs, halves[h].chunks / halves[h].taskChunks);
        PushCv(cvs, halves[h].counter);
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
