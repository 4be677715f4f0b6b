#pragma once
// A folder's entries as the walks meet them: read through its descriptor and
// sorted by name, the same on every machine.

#include "platform/folders.h"

#include <QString>

#include <vector>

namespace quorva {

// A folder's entry as read, before the walk decides what it is.
struct DirEntry {
    QString name;
    EntryType type = EntryType::Unknown;
    quint64 inode = 0;
    bool ascii = false;  // the name is all ASCII: compared without Unicode's case tables
};

// Reads the open folder's entries, sorted: case-folded name first, then the
// name exactly. Returns 0, or the errno of a read that ended early (the
// entries read up to then are kept).
int ReadSortedEntries(int folderFd, std::vector<DirEntry>& entries);

}  // namespace quorva
