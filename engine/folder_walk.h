#pragma once
// The walk of folders into the files below them, one step when asked.

#include "engine/walk_step.h"
#include "platform/file_id.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace quorva {

struct WalkFolder;
class FolderReaders;

// The walk of AddPaths or AddManifestPaths as a generator, one step when
// asked, so that a run can hash the first files while the walk goes on.
// Folders ahead of the one being walked are opened, read, sorted and their
// entries looked at on reader threads, in the order the walk will meet them
// and at most a bounded number of folders ahead; the steps, their order and
// the calls of onEntry (on the thread that calls Next) are those of a walk
// made in place. It holds the entries of each folder being walked (one per
// level down to the current folder) and of the folders read ahead, and
// nothing of the folders done, so its memory does not grow with the tree.
class PathWalk {
public:
    // readers: threads that read ahead; nothing: as the cores and the storage
    // of the first folder walked allow (WalkReaders).
    PathWalk(QStringList paths, WalkStyle style, std::vector<FileId> leftOut, WalkEntryCallback onEntry = {},
             std::optional<int> readers = std::nullopt);
    // output: a manifest's own file, never listed.
    PathWalk(QStringList paths, WalkStyle style, std::optional<FileId> output = std::nullopt,
             WalkEntryCallback onEntry = {}, std::optional<int> readers = std::nullopt);
    ~PathWalk();
    PathWalk(const PathWalk&) = delete;
    PathWalk& operator=(const PathWalk&) = delete;

    // The next step; nothing once the walk is over or onEntry ended it.
    std::optional<WalkStep> Next();
    // True once onEntry ended the walk.
    bool Stopped() const { return stopped_; }

private:
    struct Level;

    bool Pump();
    std::optional<WalkStep> Named(const QString& path);
    std::optional<WalkStep> FromLevel();
    std::optional<WalkStep> FirstPass(Level& level);
    std::optional<WalkStep> SecondPass(Level& level);
    std::optional<WalkStep> Enter(std::shared_ptr<WalkFolder> folder);
    QString Joined(const QString& name) const;
    void EndReaders();

    QStringList paths_;
    WalkStyle style_;
    std::vector<FileId> leftOut_;
    WalkEntryCallback onEntry_;
    std::optional<int> readerCount_;
    qsizetype nextPath_ = 0;
    std::vector<Level> levels_;  // the folders being walked, outermost first
    QString path_;               // the innermost folder's path, as its entries are joined to it
    std::unique_ptr<FolderReaders> readers_;
    bool stopped_ = false;
};

}  // namespace quorva
