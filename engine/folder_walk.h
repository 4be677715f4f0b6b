#pragma once
// Turning folders into the files below them, and the intakes that fill a list.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace quorva {

// Called once for every entry the walk examines; returning false ends the walk
// at that entry (the window pumps its events here and ends on a close request).
using WalkEntryCallback = std::function<bool()>;

// The folders a walk could not open or read. Such a folder stands in the list
// as its own path, in the place its files would have taken, and its reason (an
// errno) is kept here under that place, so that the run reports it with the
// open-failure text instead of opening it as a file. Kept beside the list it
// describes: whoever clears or replaces the list clears this too.
class TWalkFailures {
public:
    void Record(qsizetype index, int error) { errors_.insert(index, error); }
    int ErrorAt(qsizetype index) const { return errors_.value(index, 0); }  // 0: no failure there
    bool IsEmpty() const { return errors_.isEmpty(); }
    void Clear() { errors_.clear(); }

private:
    QHash<qsizetype, int> errors_;
};

// Appends every file below folder: each folder's sub-folders first (walked at
// once, depth first), then its own files; entries sorted by name. Hidden
// sub-folders are not walked; hidden files are listed. A link to a folder is
// walked unless that folder is already being walked higher up. A folder that
// cannot be opened or read is listed and recorded in failures (its files read
// before a failed read are listed after it). The walk goes through folder
// descriptors, so no path grows too long for it, however deep the tree.
// Returns false when onEntry ended the walk.
bool AddFolder(const QString& folder, QStringList& list, TWalkFailures& failures,
               const WalkEntryCallback& onEntry = {});

// True when path names a folder (links followed), however long the path.
bool IsFolder(const QString& path);

// Each path in order: a folder is walked in place, anything else appended as
// given. The list is not cleared. Returns false when onEntry ended a walk.
bool AddPaths(const QStringList& paths, QStringList& list, TWalkFailures& failures,
              const WalkEntryCallback& onEntry = {});

}  // namespace quorva
