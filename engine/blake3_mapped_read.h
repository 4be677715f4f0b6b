#pragma once
// The read of a big regular file whose one chosen digest is BLAKE3: it is
// hashed from a mapping of it, where it lies, its subtrees spread over every
// core (blake3_tree.h), with no copy in between; a read's copy out of the
// page cache alone would take about as long as hashing on every core. What
// the page cache holds is read by the hashing threads in any order; what it
// lacks is read into it by one thread, front to back, in big reads, one step
// ahead of the hashing (the lane), so that a rotating disk sees one stream.
// A file the kernel cannot map is left to the chunk reader.

#include "engine/chunk_reader.h"
#include "engine/digest_lanes.h"
#include "engine/stop_token.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace quorva {

// Smaller files are read in chunks: their mapping and its page faults cost
// more than the copy saves.
inline constexpr qint64 kMappedFileMinimum = 8 * 1024 * 1024;
// How much of a mapping is hashed between two looks at the stop (and two
// calls of afterChunk). A step wholly in the page cache may be long (a
// tenth of a second on every core): each step ends in a wait for the last
// of its threads, which a busy machine may have put aside for a while. A
// step read from the disk is short, since its read is not cut short by a
// stop: under half a second of a rotating disk.
inline constexpr std::size_t kCachedStepBytes = 1024 * 1024 * 1024;
inline constexpr std::size_t kReadStepBytes = 64 * 1024 * 1024;
// The first step, cached or not: its look at the cache is made before any
// hashing, the others' beside it.
inline constexpr std::size_t kFirstStepBytes = kReadStepBytes;
// Less than this in the cache before a gap, and the step is read instead.
inline constexpr std::size_t kLeastCachedStepBytes = 16 * 1024 * 1024;

// Whether the page cache holds the whole of the open file fd of size
// bytes, looked at on the fan-out's threads (blake3_fan_out.h): one thread's
// look at a 2 GiB file takes 1 to 5 ms, a tenth of hashing it on every core.
bool CachedWhole(int fd, qint64 size);

// Hashes the begun file (opened: its first chunk read) from a mapping, as
// HashChunks would from its chunks, when it is a file to map; nothing when it
// is not, and the caller goes on with its chunks as if this was not called.
std::optional<FileEnd> HashMapped(OpenedFile& opened, DigestLanes& lanes, const StopToken& stop,
                                  const std::function<void(const Chunk&)>& afterChunk, DigestResults& results);

}  // namespace quorva
