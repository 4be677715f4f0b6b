#pragma once
// Turning folders into the files below them, and the intakes that fill a list.

#include <QString>
#include <QStringList>

#include <functional>

namespace quorva {

// Called once for every entry the walk examines; returning false ends the walk
// at that entry (the window pumps its events here and ends on a close request).
using WalkEntryCallback = std::function<bool()>;

// Appends every file below folder: each folder's sub-folders first (walked at
// once, depth first), then its own files; entries sorted by name. Hidden
// sub-folders are not walked; hidden files are listed. A link to a folder is
// walked unless that folder is already being walked higher up.
// Returns false when onEntry ended the walk.
bool AddFolder(const QString& folder, QStringList& list, const WalkEntryCallback& onEntry = {});

// True when path names a folder (links followed).
bool IsFolder(const QString& path);

// Each path in order: a folder is walked in place, anything else appended as
// given. The list is not cleared. Returns false when onEntry ended a walk.
bool AddPaths(const QStringList& paths, QStringList& list, const WalkEntryCallback& onEntry = {});

}  // namespace quorva
