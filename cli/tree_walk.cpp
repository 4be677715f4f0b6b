#include "cli/tree_walk.h"

#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"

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
    if (folder_ == "/") folder_.clear();  // every absolute name is below it: keys stay absolute
}

namespace {

// A relative name with nothing to tidy: its own key, shared rather than copied
// (most names of a list and of a walk are such names).
bool IsTidyRelative(const QByteArray& name) {
    if (name.isEmpty() || name.front() == '/' || name.back() == '/' || name == "." || name.startsWith("./") ||
        name.endsWith("/."))
        return false;
    return !name.contains("//") && !name.contains("/./");
}

}  // namespace

QByteArray NameKeys::KeyOf(const QByteArray& name) const {
    if (IsTidyRelative(name)) return name;
    // Every part joined with one "/", "." parts left out; a name below the
    // current folder is then made relative to it, so that "$PWD/a" meets "a".
    const bool absolute = name.startsWith('/');
    QByteArray key;
    key.reserve(name.size());
    for (qsizetype start = 0; start <= name.size();) {
        qsizetype end = name.indexOf('/', start);
        if (end < 0) end = name.size();
        const QByteArrayView part(name.constData() + start, end - start);
        start = end + 1;
        if (part.isEmpty() || part == ".") continue;
        if (absolute || !key.isEmpty()) key += '/';
        key += part;
    }
    if (!absolute) return key.isEmpty() ? QByteArray(".") : key;
    if (key.isEmpty()) return "/";
    if (!folder_.isEmpty() && key.startsWith(folder_) && key.size() > folder_.size() && key[folder_.size()] == '/')
        return key.mid(folder_.size() + 1);
    return key == folder_ ? QByteArray(".") : key;
}

bool WalkTree(const TreeWalkRules& rules, TreeWalk& walk, const StopRequest& stop) {
    const bool currentFolder = rules.paths.isEmpty();
    const ManifestRules manifest{.output = rules.list, .onSkipped = [](const QString& path, ManifestSkip why) {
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
    if (!StatOpen(fd, info)) return std::nullopt;
    return FileId{.device = quint64(info.st_dev), .inode = quint64(info.st_ino)};
}

}  // namespace quorva
