/*
 * Turns a whole list or a walk in progress into a source of entries, and buffers them in a window
 * starting at first_. At pulls from the source only until the index asked for is held, and
 * DropBefore moves the window's start forward. RunFeed itself takes no lock.
 */
#include "engine/run_feed.h"

namespace quorva {

EntrySource ListEntries(const QStringList& files, const WalkFailures& failures) {
    return [&files, &failures, next = qsizetype(0)]() mutable -> std::optional<RunEntry> {
        if (next >= files.size()) return std::nullopt;
        const qsizetype index = next++;
        return RunEntry{.path = files.at(index), .walkError = failures.ErrorAt(index)};
    };
}

EntrySource WalkEntries(PathWalk& walk) {
    return [&walk]() -> std::optional<RunEntry> {
        while (std::optional<WalkStep> step = walk.Next()) {
            if (step->kind == WalkStep::Kind::Skipped) continue;
            return RunEntry{.path = std::move(step->path), .walkError = step->error};
        }
        return std::nullopt;
    };
}

const RunEntry* RunFeed::At(qsizetype index) {
    while (!ended_ && index >= first_ + qsizetype(held_.size())) {
        std::optional<RunEntry> entry = source_();
        if (!entry) {
            // Remembered so that the source is not called again after its first empty answer.
            ended_ = true;
            break;
        }
        held_.push_back(std::move(*entry));
    }
    if (index < first_ || index >= first_ + qsizetype(held_.size())) return nullptr;
    return &held_[std::size_t(index - first_)];
}

void RunFeed::DropBefore(qsizetype index) {
    // Stops at an empty window, so first_ never passes an entry that has not been pulled.
    while (first_ < index && !held_.empty()) {
        held_.pop_front();
        ++first_;
    }
}

}  // namespace quorva
