#pragma once
// A folder of a walk, from the moment the folder above it is read until it is
// walked: what the walk and its reader threads share.

#include "platform/file_id.h"
#include "platform/posix_io.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace quorva {

struct WalkFolder;

// What the walk makes of a folder's entry, decided when the folder is read.
enum class EntryRole : unsigned char {
    File,    // listed in the second pass
    Folder,  // walked in the first pass
    Stream,  // a manifest leaves it out, said in the first pass
    Output,  // a manifest's own output: left out, said in the second pass
    Passed,  // nothing: a hidden folder, a folder walked higher up, a manifest's link to a folder
};

struct WalkEntry {
    QString name;
    EntryRole role = EntryRole::File;
    int lookError = 0;                   // File: a manifest could not look at it
    std::shared_ptr<WalkFolder> folder;  // Folder: the one to walk
};

// A folder the walk will walk: made when the folder above it is read (a named
// folder when the walk reaches it), read once by a reader or by the walk
// itself. Until it is read, every folder above it is alive: the walk leaves a
// folder only after walking each of its sub-folders, so parent may be
// followed up to the top then, and only then.
struct WalkFolder {
    enum class State { Unread, Reading, Read };

    WalkFolder* parent = nullptr;
    QString name;          // a named folder: its path as its entries are joined to it
    FileId id;
    std::size_t rank = 0;  // among the parent's sub-folders: the order they are walked in
    int depth = 0;

    // Under the readers' lock:
    State state = State::Unread;
    bool readAhead = false;  // read by a reader, not yet reached by the walk
    std::size_t unopened = 0;  // sub-folders not opened yet: the descriptor is kept for them

    // Written by the one that reads it, read by the walk once it is Read:
    UniqueFd fd;
    int openError = 0;  // could not be opened
    int readError = 0;  // could not be read to its end; the entries read up to then are here
    std::vector<WalkEntry> entries;
};

// A link back to a folder higher up the same walk would never end.
inline bool IsBeingWalked(const WalkFolder& folder, const FileId& id) {
    for (const WalkFolder* at = &folder; at; at = at->parent)
        if (at->id == id) return true;
    return false;
}

}  // namespace quorva
