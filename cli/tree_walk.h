#pragma once
// What --update and --check --tree match a list against: the files below the
// paths given (the current folder when none is), as --sums would list them,
// and a key for every name, so that two names of one file as a list and a
// walk spell them ("a", "./a", "dir//a", the absolute path) meet.

#include "cli/checksum_modes.h"
#include "engine/folder_walk.h"

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <string_view>

namespace quorva {

// Keys are absolute, without "." parts or repeated slashes; ".." stays, since
// a link may stand before it. Names are bytes, as lists hold them.
class NameKeys {
public:
    NameKeys();  // takes the current folder, once
    QByteArray KeyOf(std::string_view name) const;

private:
    QByteArray folder_;
};

struct TreeWalk {
    QStringList files;     // walk order
    TWalkFailures failures;
};

struct TreeWalkRules {
    QStringList paths;                // empty: the current folder
    std::optional<FileId> list;       // never listed: the list itself
    // With the current folder walked for want of paths: names keep the walk's
    // "./" only when the list's own names have it.
    bool dotSlash = false;
};

// False when stop ended the walk. Anything left out that is not the list (a
// FIFO or socket met in a folder) is named on standard error, as --sums does.
bool WalkTree(const TreeWalkRules& rules, TreeWalk& walk, const StopRequest& stop);

// The file behind an open descriptor.
std::optional<FileId> FileIdOf(int fd);

}  // namespace quorva
