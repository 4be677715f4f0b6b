#include "cli/tree_walk.h"

#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "engine/thread_start.h"
#include "platform/folders.h"
#include "platform/path_codec.h"
#include "platform/path_tidy.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>

namespace quorva {

NameKeys::NameKeys() {
    // Gone: relative names stay relative keys. The root: every absolute name
    // is below it, so keys stay absolute.
    folder_ = CurrentFolder().value_or(QByteArray());
    if (folder_ == "/") folder_.clear();
}

// Every part joined with one "/", "." parts left out; a name below the
// current folder is then made relative to it, so that "$PWD/a" meets "a".
QByteArray NameKeys::KeyOf(const QByteArray& name) const {
    QByteArray key = TidyPath(name, PathTidy::Parts);
    if (!key.startsWith('/') || key == "/") return key;
    if (!folder_.isEmpty() && key.startsWith(folder_) && key.size() > folder_.size() && key[folder_.size()] == '/')
        return key.mid(folder_.size() + 1);
    return key == folder_ ? QByteArray(".") : key;
}

namespace {

// No paths, or only the current folder by name ("." or "./"): names keep the
// walk's "./" only as the list's own names do.
bool WalksCurrentFolder(const QStringList& paths) {
    return std::all_of(paths.begin(), paths.end(),
                       [](const QString& path) { return TidyPath(path, PathTidy::Parts) == u"."; });
}

}  // namespace

bool WalkTree(const TreeWalkRules& rules, WalkedFiles& walk, const StopToken& stop) {
    const bool currentFolder = rules.paths.isEmpty();
    const bool dropDotSlash = WalksCurrentFolder(rules.paths) && !rules.dotSlash;
    // One step at a time: a file not kept is gone before the next is met.
    // Neither the list nor a report standard output writes into the tree is
    // one of its files.
    std::vector<FileId> leftOut;
    for (const std::optional<FileId>& id : {rules.list, RegularFileIdOf(STDOUT_FILENO)})
        if (id) leftOut.push_back(*id);
    PathWalk steps(currentFolder ? QStringList{QStringLiteral(".")} : rules.paths, WalkStyle::Manifest,
                   std::move(leftOut), WalkUntil(stop));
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
                            .error = failed ? step->error : 0,
                            .lookError = step->lookError});
    }
    return !steps.Stopped();
}

WalkAhead::WalkAhead(TreeWalkRules rules, const StopToken& stop) : rules_(std::move(rules)), stop_(stop) {
    rules_.dotSlash = true;  // dropped by Take
    rules_.keep = nullptr;
    rules_.onNotAFile = [this](const QString& path) { notFiles_.push_back(path); };
    rules_.namesOnly = true;
    try {
        // Ctrl-C lands on the thread that reads the list, never on this one.
        thread_ = StartThread([this] { finished_ = Walk(); });
    } catch (const std::system_error&) {
        // No thread: Take walks in place.
    }
}

WalkAhead::~WalkAhead() {
    abandoned_ = true;
    if (thread_.joinable()) thread_.join();
}

bool WalkAhead::Walk() {
    const StopToken abandonedOrStopped([this] { return abandoned_.load() || stop_.Stopped(); });
    return WalkTree(rules_, walk_, abandonedOrStopped);
}

bool WalkAhead::Take(bool dotSlash, WalkedFiles& walk) {
    if (thread_.joinable())
        thread_.join();
    else
        finished_ = Walk();
    for (const QString& path : notFiles_)
        ReportProblem(ShownName(View(PathToBytes(path))), QStringLiteral("not a regular file; not listed"));
    if (!finished_) return false;
    if (WalksCurrentFolder(rules_.paths) && !dotSlash) {
        for (WalkedFile& file : walk_) {
            if (file.name.startsWith("./")) file.name.remove(0, 2);
        }
    }
    walk = std::move(walk_);
    return true;
}

}  // namespace quorva
