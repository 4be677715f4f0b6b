#pragma once
// The walk's two rule sets, as what each makes of a folder's entry: a list's
// (the window's and block mode's) and a manifest's (--sums, --tree, --update).

#include "engine/folder_entries.h"
#include "engine/walk_folder.h"
#include "platform/file_id.h"

#include <vector>

namespace quorva {

bool IsStreamType(EntryType type);

bool IsLeftOut(const std::vector<FileId>& leftOut, const FileId& id);

// A list walks visible folders and links to them, and lists everything else;
// id: the folder's, when it is walked.
EntryRole ListRole(const WalkFolder& folder, const DirEntry& entry, FileId& id);

// A manifest walks hidden folders too but no link to a folder, and leaves out
// streams and its own output; lookError: a file it could not look at.
EntryRole ManifestRole(const WalkFolder& folder, const DirEntry& entry, const std::vector<FileId>& leftOut, FileId& id,
                       int& lookError);

}  // namespace quorva
