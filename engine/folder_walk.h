#pragma once
// Turning folders into the files below them, and the intakes that fill a list.

#include "engine/stop_token.h"
#include "platform/file_id.h"
#include "platform/storage_probe.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace quorva {

// What a walk does after an entry: go on, or end at that entry.
enum class WalkState { Continue, Quit };

// Called once for every entry the walk examines; Quit ends the walk at that
// entry (the window pumps its events here and quits on a close request).
using WalkEntryCallback = std::function<WalkState()>;

// A walk that goes on until the stop is asked.
inline WalkEntryCallback WalkUntil(const StopToken& stop) {
    return [&stop] { return stop.Stopped() ? WalkState::Quit : WalkState::Continue; };
}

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

// Why a manifest walk left something out.
enum class ManifestSkip {
    TheOutput,  // the file the manifest itself is written to
    NotAFile,   // a FIFO, socket or character device met inside a folder
};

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

// One step of a walk, in list order: a file to list, a folder that could not
// be opened or read (listed in its place with its errno, as WalkFailures
// records it), or something a manifest leaves out (where AddManifestPaths
// tells onSkipped).
struct WalkStep {
    enum class Kind { File, Failure, Skipped };
    Kind kind = Kind::File;
    QString path;
    int error = 0;                               // Failure: the errno
    ManifestSkip skip = ManifestSkip::NotAFile;  // Skipped: why
    // A manifest's file that could not be looked at (a named path that names
    // nothing, a broken link): the errno. It is listed all the same, so that
    // its reading says what is wrong; a tree held against a list says it here.
    int lookError = 0;
};

// Which rules a walk keeps: AddPaths' (the window's list and quorva-cli's
// blocks) or AddManifestPaths' (checksum lists).
enum class WalkStyle { List, Manifest };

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

    struct Folder;
    class Readers;

private:
    struct Level;

    bool Pump();
    std::optional<WalkStep> Named(const QString& path);
    std::optional<WalkStep> FromLevel();
    std::optional<WalkStep> FirstPass(Level& level);
    std::optional<WalkStep> SecondPass(Level& level);
    std::optional<WalkStep> Enter(std::shared_ptr<Folder> folder);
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
    std::unique_ptr<Readers> readers_;
    bool stopped_ = false;
};

// Reader threads for a walk: none with one core (the walk's own thread reads
// as fast as it could hand over), more where the storage answers many
// requests at once (a network mount the most); none where the descriptors the
// process may hold leave no room for folders read ahead. On a rotating disk
// only the first reader reads while the folders come from the platter (two
// would make its head seek between folders); all do once they come as from
// the page cache.
int WalkReaders(int cores, StorageTraits storage, long descriptorLimit);

}  // namespace quorva
