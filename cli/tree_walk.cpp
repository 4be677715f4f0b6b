#include "cli/tree_walk.h"

#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"


#include <algorithm>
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
// (most names of a list and of a walk are such names). One pass over the
// name: no part of it is empty (a leading, trailing or doubled slash) or ".".
bool IsTidyRelative(const QByteArray& name) {
    const std::string_view text(name.constData(), std::size_t(name.size()));
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        if (part.empty() || part == ".") return false;
        if (end == text.size()) return true;
        start = end + 1;
    }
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

bool WalkTree(const TreeWalkRules& rules, std::vector<WalkedFile>& walk, const StopRequest& stop) {
    const bool currentFolder = rules.paths.isEmpty();
    const bool dropDotSlash = currentFolder && !rules.dotSlash;
    // One step at a time: a file not kept is gone before the next is met.
    ManifestWalk steps(currentFolder ? QStringList{QStringLiteral(".")} : rules.paths, rules.list, [&] { return !stop(); });
    while (std::optional<ManifestStep> step = steps.Next()) {
        if (step->kind == ManifestStep::Kind::Skipped) {
            if (step->skip == ManifestSkip::NotAFile)
                ReportProblem(ShownName(View(PathToBytes(step->path))), QStringLiteral("not a regular file; not listed"));
            continue;
        }
        if (dropDotSlash && step->path.startsWith(u"./")) step->path.remove(0, 2);
        QByteArray name = PathToBytes(step->path);
        const bool failed = step->kind == ManifestStep::Kind::Failure;
        if (failed || !rules.keep || rules.keep(name))
            walk.push_back({.path = std::move(step->path), .name = std::move(name), .error = failed ? step->error : 0});
    }
    return !steps.Stopped();
}

std::optional<FileId> FileIdOf(int fd) {
    struct stat info {};
    if (!StatOpen(fd, info)) return std::nullopt;
    return FileId{.device = quint64(info.st_dev), .inode = quint64(info.st_ino)};
}

}  // namespace quorva
