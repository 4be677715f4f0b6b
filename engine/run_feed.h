#pragma once
// A run's entries, in list order: from a whole list (the window's, the tests')
// or from a walk that goes on while the run hashes (quorva-cli's blocks).

#include "engine/folder_walk.h"
#include "engine/walk_intake.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace quorva {

// One entry of a run: a file to report, or a folder the walk could not open
// or read (walkError: its errno), reported as a file that could not be opened.
struct RunEntry {
    QString path;
    int walkError = 0;
};

// Gives the run's entries one at a time, in list order, on the worker's
// thread; nothing once there are no more.
using EntrySource = std::function<std::optional<RunEntry>()>;

// The entries of a whole list and its walk failures. Both are read without a
// lock: the owner never changes them while a run reads them.
EntrySource ListEntries(const QStringList& files, const WalkFailures& failures);
// The files a walk gives, as it gives them (a list walk leaves nothing out;
// a manifest walk's skipped steps are passed over). The walk outlives the run.
EntrySource WalkEntries(PathWalk& walk);

// The entries as the worker and its pool ask for them: pulled from the source
// when first asked for, held until the worker is past them, so a run holds
// only the entries between the one reported and the last one the pool
// started early.
class RunFeed {
public:
    explicit RunFeed(EntrySource source) : source_(std::move(source)) {}

    // The entry at index, pulled when needed; null past the last one. index
    // is never below one dropped. The entry stays in place until dropped.
    const RunEntry* At(qsizetype index);
    // True when no entry follows index (the next one is pulled to know).
    bool IsLast(qsizetype index) { return At(index + 1) == nullptr; }
    // How many entries the run has, once the source has given its last; -1
    // before.
    qsizetype KnownCount() const { return ended_ ? first_ + qsizetype(held_.size()) : -1; }
    // Forgets the entries before index.
    void DropBefore(qsizetype index);

private:
    EntrySource source_;
    std::deque<RunEntry> held_;  // a deque: entries stay in place as more come
    qsizetype first_ = 0;        // the index of held_.front()
    bool ended_ = false;
};

}  // namespace quorva
