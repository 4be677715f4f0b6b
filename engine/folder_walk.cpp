#include "engine/folder_walk.h"

#include "engine/walk_folder.h"
#include "engine/walk_readers.h"
#include "engine/walk_rules.h"
#include "platform/folders.h"
#include "platform/path_tidy.h"
#include "platform/posix_io.h"
#include "platform/usable_cores.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace quorva {

// A folder being walked, in two passes over its entries. The first meets
// every entry in order, walking sub-folders at once (and, for a manifest,
// telling streams left out); the second lists the folder's own files, after
// its sub-folders.
struct PathWalk::Level {
    std::shared_ptr<WalkFolder> folder;
    qsizetype pathSize = 0;      // path_'s length while this folder is the innermost
    std::size_t next = 0;        // the first pass's next entry
    std::size_t nextSecond = 0;  // the second pass's next entry
};

namespace {

WalkStep Failed(const QString& folder, int error) {
    return WalkStep{.kind = WalkStep::Kind::Failure, .path = folder, .error = error};
}

WalkStep Skipped(const QString& path, ManifestSkip why) {
    return WalkStep{.kind = WalkStep::Kind::Skipped, .path = path, .skip = why};
}

WalkStep Listed(const QString& path, int lookError = 0) {
    return WalkStep{.kind = WalkStep::Kind::File, .path = path, .lookError = lookError};
}

}  // namespace

PathWalk::PathWalk(QStringList paths, WalkStyle style, std::vector<FileId> leftOut, WalkEntryCallback onEntry,
                   std::optional<int> readers)
    : paths_(std::move(paths)), style_(style), leftOut_(std::move(leftOut)), onEntry_(std::move(onEntry)),
      readerCount_(readers) {}

PathWalk::PathWalk(QStringList paths, WalkStyle style, std::optional<FileId> output, WalkEntryCallback onEntry,
                   std::optional<int> readers)
    : PathWalk(std::move(paths), style, output ? std::vector<FileId>{*output} : std::vector<FileId>{},
               std::move(onEntry), readers) {}

PathWalk::~PathWalk() { EndReaders(); }

// The readers end before any folder they may read goes.
void PathWalk::EndReaders() { readers_.reset(); }

std::optional<WalkStep> PathWalk::Next() {
    while (!stopped_) {
        std::optional<WalkStep> step;
        if (!levels_.empty())
            step = FromLevel();
        else if (nextPath_ < paths_.size())
            step = Named(paths_[nextPath_++]);
        else
            return std::nullopt;
        if (step) return step;
    }
    return std::nullopt;
}

// False once onEntry has ended the walk.
bool PathWalk::Pump() {
    if (!onEntry_ || onEntry_() == WalkState::Continue) return true;
    stopped_ = true;
    EndReaders();
    levels_.clear();
    return false;
}

// A manifest joins with one "/" (a folder's own trailing slashes are gone
// by then, but the root's); a list puts one after the folder as it is.
QString PathWalk::Joined(const QString& name) const {
    const bool slash = style_ == WalkStyle::List || !path_.endsWith(u'/');
    QString path;
    path.reserve(path_.size() + 1 + name.size());
    path += path_;
    if (slash) path += u'/';
    path += name;
    return path;
}

// A path as given: a folder is walked (link or not), anything else listed as
// it is. A manifest lists "-" (standard input, as coreutils' tools name it)
// without looking, joins a folder's entries with one "/" and leaves out its
// own output; a list keeps the folder as it was given ("rel/" lists "rel//a").
std::optional<WalkStep> PathWalk::Named(const QString& path) {
    const bool manifest = style_ == WalkStyle::Manifest;
    if (manifest && path == u"-") return Listed(path);
    const std::optional<FileStatus> status = StatFollowing(path);
    if (!status) return Listed(path, manifest ? errno : 0);
    if (status->type == EntryType::Folder) {
        auto folder = std::make_shared<WalkFolder>();
        folder->name = manifest ? TidyPath(path, PathTidy::TrailingSlashes) : path;
        folder->id = status->id;
        folder->rank = std::size_t(nextPath_);
        path_.clear();
        return Enter(std::move(folder));
    }
    if (IsLeftOut(leftOut_, status->id)) return Skipped(path, ManifestSkip::TheOutput);
    return Listed(path);
}

// One entry of the innermost folder; nothing when it gives no step (a file
// kept for the second pass, a folder passed over, a folder entered).
std::optional<WalkStep> PathWalk::FromLevel() {
    Level& level = levels_.back();
    const std::size_t count = level.folder->entries.size();
    if (level.next < count) return FirstPass(level);
    if (level.nextSecond < count) return SecondPass(level);
    levels_.pop_back();
    if (!levels_.empty()) path_.truncate(levels_.back().pathSize);
    return std::nullopt;
}

std::optional<WalkStep> PathWalk::FirstPass(Level& level) {
    if (!Pump()) return std::nullopt;
    WalkEntry& entry = level.folder->entries[level.next++];
    switch (entry.role) {
    case EntryRole::Folder: return Enter(std::move(entry.folder));  // gone from here once walked
    case EntryRole::Stream: return Skipped(Joined(entry.name), ManifestSkip::NotAFile);
    default: return std::nullopt;
    }
}

// The folder's own files. A list's second pass meets every entry again (its
// onEntry is called for each, as the window's walk has always pumped); a
// manifest's meets its files only.
std::optional<WalkStep> PathWalk::SecondPass(Level& level) {
    const bool list = style_ == WalkStyle::List;
    if (list && !Pump()) return std::nullopt;
    const std::vector<WalkEntry>& entries = level.folder->entries;
    std::size_t index = level.nextSecond++;
    if (!list) {
        while (index < entries.size() && entries[index].role != EntryRole::File && entries[index].role != EntryRole::Output)
            index = level.nextSecond++;
        if (index >= entries.size()) return std::nullopt;
    }
    const WalkEntry& entry = entries[index];
    if (entry.role == EntryRole::Output) return Skipped(Joined(entry.name), ManifestSkip::TheOutput);
    if (entry.role != EntryRole::File) return std::nullopt;
    return Listed(Joined(entry.name), entry.lookError);
}

// The folder read (by a reader ahead, or now) and made the innermost. One
// that cannot be opened is a failure step; one that cannot be read to its end
// is one too, before the entries read up to then.
std::optional<WalkStep> PathWalk::Enter(std::shared_ptr<WalkFolder> folder) {
    const bool named = folder->parent == nullptr;
    if (named) {
        // The readers are chosen at the first named folder, from its storage.
        if (!readers_) {
            const long descriptors = DescriptorLimit();
            const UniqueFd probe = OpenPath(folder->name, O_PATH | O_DIRECTORY);
            const StorageTraits storage = probe.IsOpen() ? SystemStorage().OfFile(probe.Get()) : StorageTraits{};
            const int cores = CoresInAffinity();
            const int threads = readerCount_.value_or(WalkReaders(cores > 0 ? cores : 2, storage, descriptors));
            readers_ = std::make_unique<FolderReaders>(style_, leftOut_, threads,
                                                       std::max<std::size_t>(AheadFolders(descriptors), 2),
                                                       storage.rotating && !storage.remote);
        }
        readers_->ReadHere(*folder);
    } else {
        readers_->Reach(*folder);
    }
    const QString path = named ? folder->name : Joined(folder->name);
    if (folder->openError != 0) return Failed(path, folder->openError);
    const int readError = folder->readError;
    path_ = path;
    levels_.push_back(Level{.folder = std::move(folder), .pathSize = path_.size(), .next = 0, .nextSecond = 0});
    if (readError != 0) return Failed(path_, readError);
    return std::nullopt;
}

}  // namespace quorva
