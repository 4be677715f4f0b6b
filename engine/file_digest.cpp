#include "engine/file_digest.h"

#include "engine/open_step.h"
#include "platform/posix_io.h"

#include <cerrno>

namespace quorva {

DigestLanes& DigestScratch::LanesFor(DigestKind kind) {
    std::optional<DigestLanes>& lanes = lanes_[DigestIndex(kind)];
    if (!lanes) lanes.emplace(DigestChoice::Only(kind));
    return *lanes;
}

DigestOutcome DigestFile(const QString& path, DigestKind kind, DigestScratch& scratch, const StopToken& stop,
                         const DigestHooks& hooks) {
    DigestOutcome outcome;
    OpenedFile opened = OpenStep(path, scratch.Reader().FirstReadBuffer(), {nullptr, true, nullptr, false, true});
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
            done += chunk.size;
            if (hooks.progress) hooks.progress->done.store(done, std::memory_order_relaxed);
            if (hooks.afterChunk) hooks.afterChunk();
        };
    DigestResults results;
    switch (HashChunks(scratch.Reader(), opened, scratch.LanesFor(kind), stop, afterChunk, results)) {
        case FileEnd::Stopped:
            break;
        case FileEnd::ReadFailed:
            outcome.error = opened.file.error();
            // A read that a cancel (Ctrl-C) broke is a stop, not a fault of the file.
            if (outcome.error == EINTR && BlockingIoCancelled()) outcome.error = 0;
            break;
        case FileEnd::Hashed:
            outcome.digest = results.Bytes(kind);
            outcome.ok = true;
            break;
    }
    return outcome;
}

}  // namespace quorva
