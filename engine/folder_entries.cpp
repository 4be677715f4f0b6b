#include "engine/folder_entries.h"

#include "platform/path_codec.h"

#include <algorithm>
#include <string_view>

namespace quorva {
namespace {

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

// The order of QString::compare with Qt::CaseInsensitive, for two ASCII
// names: their case folds compared, the shorter first when one starts the
// other.
int CompareFoldedAscii(const QString& a, const QString& b) {
    const qsizetype common = std::min(a.size(), b.size());
    const QChar* left = a.constData();
    const QChar* right = b.constData();
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t l = FoldAscii(left[i].unicode()), r = FoldAscii(right[i].unicode());
        if (l != r) return l < r ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Case-folded name first, then the name exactly, so a folder gives the same
// order on every machine. Most names are ASCII and are folded in place; any
// other pair takes Qt's folding, which agrees with it on ASCII.
bool SortsBefore(const DirEntry& a, const DirEntry& b) {
    const int folded = a.ascii && b.ascii ? CompareFoldedAscii(a.name, b.name)
                                          : a.name.compare(b.name, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a.name < b.name;
}

}  // namespace

int ReadSortedEntries(int folderFd, std::vector<DirEntry>& entries) {
    const int readError = ReadFolder(folderFd, [&](std::string_view name, EntryType type, quint64 inode) {
        entries.push_back({.name = PathFromBytes(QByteArray(name.data(), qsizetype(name.size()))),
                           .type = type,
                           .inode = inode,
                           .ascii = IsAscii(name)});
    });
    std::sort(entries.begin(), entries.end(), SortsBefore);
    return readError;
}

}  // namespace quorva
