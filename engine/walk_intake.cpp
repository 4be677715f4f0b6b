/*
 * Fills a list by pulling steps from a PathWalk until it gives no more. AddPaths and
 * AddManifestPaths differ in the walk they set up and in whether skipped entries are reported;
 * AddSteps does the rest for both. Failures are keyed by position in the list, so the two must
 * grow together.
 */
#include "engine/walk_intake.h"

#include "engine/folder_walk.h"
#include "platform/folders.h"

namespace quorva {

bool IsFolder(const QString& path) {
    const std::optional<FileStatus> status = StatFollowing(path);
    return status && status->type == EntryType::Folder;
}

namespace {

// Both intakes gather a walk's steps into a list.
bool AddSteps(PathWalk& walk, QStringList& list, WalkFailures& failures,
              const std::function<void(const QString&, ManifestSkip)>& onSkipped = {}) {
    while (std::optional<WalkStep> step = walk.Next()) {
        switch (step->kind) {
        case WalkStep::Kind::File: list.append(step->path); break;
        case WalkStep::Kind::Failure:
            // Recorded before the append, while size() is still the index the path will get: with
            // 3 entries listed, the failure goes under 3.
            failures.Record(list.size(), step->error);
            list.append(step->path);
            break;
        case WalkStep::Kind::Skipped:
            if (onSkipped) onSkipped(step->path, step->skip);
            break;
        }
    }
    // Entries added before a stop stay in the list.
    return !walk.Stopped();
}

}  // namespace

bool AddFolder(const QString& folder, QStringList& list, WalkFailures& failures, const WalkEntryCallback& onEntry) {
    // Anything but a folder adds nothing and still returns true, where AddPaths would list it.
    if (!IsFolder(folder)) return true;
    return AddPaths({folder}, list, failures, onEntry);
}

bool AddPaths(const QStringList& paths, QStringList& list, WalkFailures& failures,
              const WalkEntryCallback& onEntry) {
    PathWalk walk(paths, WalkStyle::List, std::nullopt, onEntry);
    return AddSteps(walk, list, failures);
}

bool AddManifestPaths(const QStringList& paths, QStringList& list, WalkFailures& failures,
                      const ManifestRules& rules, const WalkEntryCallback& onEntry) {
    PathWalk walk(paths, WalkStyle::Manifest, rules.output, onEntry);
    return AddSteps(walk, list, failures, rules.onSkipped);
}

}  // namespace quorva
