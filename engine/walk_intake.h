#pragma once
// The intakes that fill a list from paths: the window's and block mode's
// (AddPaths, AddFolder) and a checksum list's (AddManifestPaths).

#include "engine/walk_step.h"
#include "platform/file_id.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorva {

// The folders a walk could not open or read. Such a folder stands in the list
// as its own path, in the place its files would have taken, and its reason (an
// errno) is kept here under that place, so that the run reports it with the
// open-failure text instead of opening it as a file. Kept beside the list it
// describes: whoever clears or replaces the list clears this too.
class WalkFailures {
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
// descriptors, so no path grows too long for it, however deep the tree, and
// its memory grows with the depth, not with its square.
// Returns false when onEntry ended the walk.
bool AddFolder(const QString& folder, QStringList& list, WalkFailures& failures,
               const WalkEntryCallback& onEntry = {});

// True when path names a folder (links followed), however long the path.
bool IsFolder(const QString& path);

// Each path in order: a folder is walked in place, anything else appended as
// given. The list is not cleared. Returns false when onEntry ended a walk.
bool AddPaths(const QStringList& paths, QStringList& list, WalkFailures& failures,
              const WalkEntryCallback& onEntry = {});

struct ManifestRules {
    // The file that receives the manifest, if it is one: never listed, or a
    // manifest written into the folder it lists would list itself half-written.
    std::optional<FileId> output;
    // Told of everything left out, with its path as it would have been listed.
    std::function<void(const QString& path, ManifestSkip why)> onSkipped;
};

// The intake of a checksum file (quorva-cli --sums): as AddPaths, in the same
// order, except that a manifest holds everything below a folder and nothing
// twice or without end:
// - a folder's entries are joined to it with one "/" whatever trailing
//   slashes it was given ("rel//" lists "rel/a");
// - hidden folders are walked too;
// - links to folders met inside a folder are neither walked nor listed (a
//   folder named on the command line is walked, link or not); a link to a
//   file is listed and read as its target; a broken link is listed, so its
//   reading reports it;
// - FIFOs, sockets and character devices met inside a folder are left out
//   (they could hold the run forever); named on the command line they are
//   listed and read as streams;
// - the output file is left out wherever it is met, named paths included;
// - "-" (standard input) is listed as it is.
bool AddManifestPaths(const QStringList& paths, QStringList& list, WalkFailures& failures,
                      const ManifestRules& rules, const WalkEntryCallback& onEntry = {});

}  // namespace quorva
