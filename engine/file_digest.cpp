#include "engine/file_digest.h"

#include "engine/open_step.h"

namespace quorva {

DigestLanes& DigestScratch::LanesFor(DigestKind kind) {
    std::optional<DigestLanes>& lanes = lanes_[DigestIndex(kind)];
    if (!lanes) lanes.emplace(DigestChoice::Only(kind));
    return *lanes;
}

DigestOutcome DigestFile(const QString& path, DigestKind kind, DigestScratch& scratch, const StopToken& stop) {
    DigestOutcome outcome;
    OpenedFile opened = OpenStep(path, scratch.Reader().FirstReadBuffer(), {nullptr, true, nullptr, false});
    outcome.opened = opened.file.IsOpen();
    if (opened.size < 0) {
        outcome.error = opened.file.error();
        return outcome;
    }
    DigestResults results;
    switch (HashChunks(scratch.Reader(), opened, scratch.LanesFor(kind), stop, {}, results)) {
        case FileEnd::Stopped:
            break;
        case FileEnd::ReadFailed:
            outcome.error = opened.file.error();
            break;
        case FileEnd::Hashed:
            outcome.digest = results.Bytes(kind);
            outcome.ok = true;
            break;
    }
    return outcome;
}

}  // namespace quorva
