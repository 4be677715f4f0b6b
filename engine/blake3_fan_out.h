#pragma once
// The threads a big piece of BLAKE3 input is hashed on. BLAKE3's chunks form
// a tree, so the subtrees of one file are hashed independently and joined;
// this unit only spreads a list of such pieces of work over threads, and
// knows nothing of hashing.
//
// The helpers are one set for the process, started the first time a piece of
// work is spread or is about to be (StartFanOutHelpers), and asleep on a
// condition variable whenever none is. They start one another, so the caller
// never waits for them: work spread while they start is shared by those up,
// and the others join it as they come. The caller always works too, so a
// piece of work is never held back by busy helpers: two files fanned out at
// once share them, and with none free the caller does it all.

#include <cstddef>
#include <functional>

namespace quorva {

// How many threads, the caller included, one piece of work may use at most:
// the usable cores unless set (quorva-cli's -j). 1: the caller alone, and no
// helper is ever started.
void SetBlake3Threads(int threads);
int Blake3Threads();

// Starts the helpers ahead of work to spread soon (a big file about to be
// hashed), so that they are up when it comes; returns at once.
void StartFanOutHelpers();

// Runs task(0) .. task(count - 1), each once, on the calling thread and on
// helpers, and returns once every one is done. The tasks must not throw.
// Where no helper can be started the caller runs them all.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace quorva
