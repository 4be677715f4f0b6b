#pragma once
// What --update and --check --tree match a list against: the files below the
// paths given (the current folder when none is), as --sums would list them,
// and a key for every name, so that two names of one file as a list and a
// walk spell them ("a", "./a", "dir//a", the absolute path) meet.

#include "cli/list_modes.h"
#include "engine/folder_walk.h"

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace quorva {

// A key is the name without "." parts or repeated slashes, relative to the
// current folder when the name is in or below it; ".." stays, since a link
// may stand before it. Names are bytes, as lists hold them.
class NameKeys {
public:
    NameKeys();  // takes the current folder, once
    QByteArray KeyOf(const QByteArray& name) const;

private:
    QByteArray folder_;  // empty when it is gone, or the root
};

// What the walk keeps of the tree, in walk order: the files asked for, and
// the folders below the paths that could not be read (in the place their
// files would have taken).
struct WalkedFile {
    QString path;     // as it is opened; empty when the walk keeps names only
    QByteArray name;  // as a list names it
    int error = 0;    // a folder that could not be read: the errno; 0 for a file
    int lookError = 0;  // a file that could not be looked at (a missing path, a broken link): the errno
};

// Grown a block at a time: a tree's worth of files is never moved.
using WalkedFiles = std::deque<WalkedFile>;

struct TreeWalkRules {
    QStringList paths;                // empty: the current folder
    std::optional<FileId> list;       // never listed: the list itself
    // With the current folder walked (for want of paths, or named "."):
    // names keep the walk's "./" only when the list's own names have it.
    bool dotSlash = false;
    // Told every file's name, in walk order: true keeps the file. Unset: every
    // file is kept. The walk holds only what is kept, so a tree's worth of
    // names it is not asked for costs no memory.
    std::function<bool(const QByteArray& name)> keep;
    // Told what is left out that is not the list (a FIFO or socket met in a
    // folder), by its path as walked. Unset: named on standard error, as
    // --sums does.
    std::function<void(const QString& path)> onNotAFile;
    // Only names are kept, not paths: PathFromBytes(name) gives a file's path
    // back (a walk's paths are decoded from bytes), for the few that need it.
    bool namesOnly = false;
};

// False when stop ended the walk. Neither the list nor the file standard
// output writes to is listed. Anything else left out (a FIFO or socket met in
// a folder) is named on standard error, as --sums does.
bool WalkTree(const TreeWalkRules& rules, WalkedFiles& walk, const StopToken& stop);

// A walk on a thread of its own, begun at once, so that it goes on while the
// caller reads and checks its list. It keeps every file's name (namesOnly),
// with the walk's
// "./" (Take drops it as rules.dotSlash says, once the list has told), and
// what it leaves out is named only when taken, so that standard error keeps
// the order of a walk made in place. Where no thread can start, Take walks.
class WalkAhead {
public:
    WalkAhead(TreeWalkRules rules, const StopToken& stop);
    ~WalkAhead();  // a walk not taken is ended and waited for
    WalkAhead(const WalkAhead&) = delete;
    WalkAhead& operator=(const WalkAhead&) = delete;

    // Waits for the walk; dotSlash as TreeWalkRules's. The files come with
    // their names only. False when stop ended it.
    bool Take(bool dotSlash, WalkedFiles& walk);

private:
    bool Walk();

    TreeWalkRules rules_;
    const StopToken& stop_;
    std::atomic<bool> abandoned_{false};
    WalkedFiles walk_;
    std::vector<QString> notFiles_;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace quorva
