#include "cli/tree_walk.h"

#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"


#include <algorithm>
#include <climits>
#include <system_error>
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

bool WalkTree(const TreeWalkRules& rules, WalkedFiles& walk, const StopRequest& stop) {
    const bool currentFolder = rules.paths.isEmpty();
    const bool dropDotSlash = currentFolder && !rules.dotSlash;
    // One step at a time: a file not kept is gone before the next is met.
    PathWalk steps(currentFolder ? QStringList{QStringLiteral(".")} : rules.paths, WalkStyle::Manifest, rules.list,
                   [&] { return !stop(); });
    while (std::optional<WalkStep> step = steps.Next()) {
        if (step->kind == WalkStep::Kind::Skipped) {
            if (step->skip != ManifestSkip::NotAFile) continue;
            if (rules.onNotAFile)
                rules.onNotAFile(step->path);
            else
                ReportProblem(ShownName(View(PathToBytes(step->path))), QStringLiteral("not a regular file; not listed"));
            continue;
        }
        if (dropDotSlash && step->path.startsWith(u"./")) step->path.remove(0, 2);
        QByteArray name = PathToBytes(step->path);
        const bool failed = step->kind == WalkStep::Kind::Failure;
        if (failed || !rules.keep || rules.keep(name))
            walk.push_back({.path = rules.namesOnly ? QString() : std::move(step->path),
                            .name = std::move(name),
                            .error = failed ? step->error : 0});
    }
    return !steps.Stopped();
}

WalkAhead::WalkAhead(TreeWalkRules rules, StopRequest stop) : rules_(std::move(rules)), stop_(std::move(stop)) {
    rules_.dotSlash = true;  // dropped by Take
    rules_.keep = nullptr;
    rules_.onNotAFile = [this](const QString& path) { notFiles_.push_back(path); };
    rules_.namesOnly = true;
    try {
        // Ctrl-C lands on the thread that reads the list, never on this one.
        const InterruptsHeldForNewThreads interruptsElsewhere;
        thread_ = std::thread([this] { finished_ = Walk(); });
    } catch (const std::system_error&) {
        // No thread: Take walks in place.
    }
}

WalkAhead::~WalkAhead() {
    abandoned_ = true;
    if (thread_.joinable()) thread_.join();
}

bool WalkAhead::Walk() {
    return WalkTree(rules_, walk_, [this] { return abandoned_.load() || stop_(); });
}

bool WalkAhead::Take(bool dotSlash, WalkedFiles& walk) {
    if (thread_.joinable())
        thread_.join();
    else
        finished_ = Walk();
    for (const QString& path : notFiles_)
        ReportProblem(ShownName(View(PathToBytes(path))), QStringLiteral("not a regular file; not listed"));
    if (!finished_) return false;
    if (rules_.paths.isEmpty() && !dotSlash) {
        for (WalkedFile& file : walk_) {
            if (file.name.startsWith("./")) file.name.remove(0, 2);
        }
    }
    walk = std::move(walk_);
    return true;
}

std::optional<FileId> FileIdOf(int fd) {
    struct stat info {};
    if (!StatOpen(fd, info)) return std::nullopt;
    return FileId{.device = quint64(info.st_dev), .inode = quint64(info.st_ino)};
}

}  // namespace quorva
