/*
 * Hashes one file from open to final digests, on the caller's thread. The open step and the chunk
 * loop share the scratch's reader, so one scratch serves one file at a time.
 */
#include "engine/file_digest.h"

#include "engine/open_step.h"
#include "platform/posix_io.h"

#include <cerrno>

namespace quorva {

DigestLanes& DigestScratch::LanesFor(DigestChoice choice) {
    for (auto& [chosen, lanes] : lanes_)
        if (chosen == choice) return *lanes;
    // A hit does not reorder the list, so the ninth distinct choice drops the one made first,
    // however recently used, and ends references to its lanes.
    if (lanes_.size() == kChoicesKept) lanes_.erase(lanes_.begin());
    lanes_.emplace_back(choice, std::make_unique<DigestLanes>(choice));
    return *lanes_.back().second;
}

DigestOutcome DigestFile(const QString& path, DigestChoice choice, DigestScratch& scratch, const StopToken& stop,
                         const DigestHooks& hooks) {
    DigestOutcome outcome;
    OpenedFile opened = OpenStep(path, scratch.Reader().FirstReadBuffer(), {nullptr, true, nullptr, false, true});
    // Set before the size check, so a caller can tell a failed open from a failure after it.
    outcome.opened = opened.file.IsOpen();
    if (opened.size < 0) {
        outcome.error = opened.file.error();
        return outcome;
    }
    if (opened.file.IsStream()) {
        if (hooks.beforeStream) hooks.beforeStream();
    } else if (hooks.progress) {
        hooks.progress->size.store(opened.size, std::memory_order_relaxed);
    }
    qint64 done = 0;
    std::function<void(const Chunk&)> afterChunk;
    if (hooks.progress || hooks.afterChunk)
        afterChunk = [&](const Chunk& chunk) {
            // Running total: chunks of 4 MiB and 1 MiB publish 4 MiB, then 5 MiB.
            done += chunk.size;
            if (hooks.progress) hooks.progress->done.store(done, std::memory_order_relaxed);
            if (hooks.afterChunk) hooks.afterChunk();
        };
    switch (HashChunks(scratch.Reader(), opened, scratch.LanesFor(choice), stop, afterChunk, outcome.results)) {
        case FileEnd::Stopped:
            // ok stays false and error 0, which is how callers recognise a stop.
            break;
        case FileEnd::ReadFailed:
            outcome.error = opened.file.error();
            // A read that a cancel (Ctrl-C) broke is a stop, not a fault of the file.
            if (outcome.error == EINTR && BlockingIoCancelled()) outcome.error = 0;
            break;
        case FileEnd::Hashed:
            outcome.ok = true;
            break;
    }
    return outcome;
}

}  // namespace quorva
