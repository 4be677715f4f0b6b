#include "cli/tree_walk.h"

#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "platform/path_codec.h"

#include <QList>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace quorva {

NameKeys::NameKeys() {
    QByteArray folder(PATH_MAX, Qt::Uninitialized);
    while (::getcwd(folder.data(), std::size_t(folder.size())) == nullptr) {
        if (errno != ERANGE) return;  // the folder is gone: relative names stay relative keys
        folder.resize(folder.size() * 2);
    }
    folder_ = QByteArray(folder.constData());
}

QByteArray NameKeys::KeyOf(std::string_view name) const {
    // A relative name hangs below the current folder ("." when it is gone);
    // every part is joined with one "/", so the root is the empty key.
    const bool absolute = !name.empty() && name.front() == '/';
    QByteArray key = absolute ? QByteArray() : folder_.isEmpty() ? QByteArray(".") : folder_ == "/" ? QByteArray() : folder_;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".") key += '/' + QByteArray(part.data(), qsizetype(part.size()));
        start = end + 1;
    }
    return key;
}

bool WalkTree(const TreeWalkRules& rules, TreeWalk& walk, const StopRequest& stop) {
    const bool currentFolder = rules.paths.isEmpty();
    const ManifestRules manifest{rules.list, [](const QString& path, ManifestSkip why) {
                                     if (why == ManifestSkip::NotAFile)
                                         ReportProblem(ShownName(View(PathToBytes(path))),
                                                       QStringLiteral("not a regular file; not listed"));
                                 }};
    const QStringList paths = currentFolder ? QStringList{QStringLiteral(".")} : rules.paths;
    if (!AddManifestPaths(paths, walk.files, walk.failures, manifest, [&] { return !stop(); })) return false;
    if (currentFolder && !rules.dotSlash) {
        for (QString& file : walk.files)
            if (file.startsWith(u"./")) file.remove(0, 2);
    }
    return true;
}

std::optional<FileId> FileIdOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return FileId{quint64(info.st_dev), quint64(info.st_ino)};
}

}  // namespace quorva
