#include "engine/folder_walk.h"

#include "platform/path_codec.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace quorva {
namespace {

struct DirEntry {
    QString name;
    unsigned char type = DT_UNKNOWN;
};

using FolderId = std::pair<dev_t, ino_t>;

// Every entry of the folder but "." and "..", sorted by case-folded name and
// then exactly, so a folder gives the same order on every machine.
std::vector<DirEntry> ReadSortedEntries(const QString& folder) {
    std::vector<DirEntry> entries;
    DIR* dir = opendir(PathToBytes(folder).constData());
    if (!dir) return entries;
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        entries.push_back({PathFromBytes(name), entry->d_type});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
    return entries;
}

bool StatFolder(const QString& path, FolderId& id) {
    struct stat info {};
    if (stat(PathToBytes(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    id = {info.st_dev, info.st_ino};
    return true;
}

// The directory entry's type saves a stat for plain files and folders; links
// and unknown types are followed with stat.
bool EntryIsFolder(const DirEntry& entry, const QString& path, FolderId& id) {
    if (entry.type == DT_REG || entry.type == DT_FIFO || entry.type == DT_SOCK || entry.type == DT_CHR ||
        entry.type == DT_BLK)
        return false;
    return StatFolder(path, id);
}

bool Pump(const WalkEntryCallback& onEntry) { return !onEntry || onEntry(); }

class Walker {
public:
    Walker(QStringList& list, const WalkEntryCallback& onEntry) : list_(list), onEntry_(onEntry) {}

    bool Walk(const QString& folder, FolderId id) {
        walking_.push_back(id);
        const bool finished = WalkEntries(folder);
        walking_.pop_back();
        return finished;
    }

private:
    bool WalkEntries(const QString& folder) {
        const std::vector<DirEntry> entries = ReadSortedEntries(folder);
        // Sub-folders first, each walked at once; hidden ones are not walked.
        for (const DirEntry& entry : entries) {
            if (!Pump(onEntry_)) return false;
            if (entry.name.startsWith(u'.')) continue;
            const QString path = folder + u'/' + entry.name;
            FolderId id;
            if (!EntryIsFolder(entry, path, id) || IsBeingWalked(id)) continue;
            if (!Walk(path, id)) return false;
        }
        // Then the folder's own files, hidden ones included.
        for (const DirEntry& entry : entries) {
            if (!Pump(onEntry_)) return false;
            const QString path = folder + u'/' + entry.name;
            FolderId id;
            if (!EntryIsFolder(entry, path, id)) list_.append(path);
        }
        return true;
    }

    // A link back to a folder higher up the same walk would never end.
    bool IsBeingWalked(const FolderId& id) const {
        return std::find(walking_.begin(), walking_.end(), id) != walking_.end();
    }

    QStringList& list_;
    const WalkEntryCallback& onEntry_;
    std::vector<FolderId> walking_;
};

}  // namespace

bool IsFolder(const QString& path) {
    FolderId id;
    return StatFolder(path, id);
}

bool AddFolder(const QString& folder, QStringList& list, const WalkEntryCallback& onEntry) {
    FolderId id;
    if (!StatFolder(folder, id)) return true;
    return Walker(list, onEntry).Walk(folder, id);
}

bool AddPaths(const QStringList& paths, QStringList& list, const WalkEntryCallback& onEntry) {
    for (const QString& path : paths) {
        if (!IsFolder(path))
            list.append(path);
        else if (!AddFolder(path, list, onEntry))
            return false;
    }
    return true;
}

}  // namespace quorva
