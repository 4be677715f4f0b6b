/*
 * Finds what a checked list and the tree disagree on, and pairs files that vanished with new files
 * of the same content. The constructor starts the walk on its own thread while the caller feeds
 * names to Listed and failed opens to Defer. Finish then takes the walk, drops the names already
 * in listed_, hashes the rest only if something was deferred, and writes the MOVED and NEW lines.
 * It has to come after the last Listed and Defer, because the key set, the "./" choice and the
 * deferred files must be complete by then.
 */
#include "cli/tree_reconcile.h"

#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "engine/file_pool.h"
#include "platform/error_text.h"
#include "platform/path_codec.h"

#include <algorithm>
#include <cerrno>
#include <deque>

namespace quorva {
namespace {

QByteArray Bytes(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

// The kind and length bytes keep equal bytes of different algorithms apart: a 32-byte digest gives
// a 34-byte key, the row's index, then 32, then the digest.
QByteArray KeyOfDigest(DigestKind kind, const QByteArray& digest) {
    return char(DigestIndex(kind)) + (char(digest.size()) + digest);
}

}  // namespace

QByteArray MovedLine(std::string_view from, std::string_view to, bool zero) {
    if (zero) return Bytes(from) + ": MOVED to " + Bytes(to) + '\0';
    if (!NeedsEscape(from) && !NeedsEscape(to)) return Bytes(from) + ": MOVED to " + Bytes(to) + '\n';
    return '\\' + EscapeName(from) + ": MOVED to " + EscapeName(to) + '\n';
}

// Absent paths become an empty list, which walks the current folder; a present but empty list
// leaves walk_ null, so Finish sees no new files and hands every deferred file to onMissing.
TreeReconciler::TreeReconciler(std::optional<QStringList> paths, std::optional<FileId> list, const StopToken& stop) {
    if (paths && paths->isEmpty()) return;  // an empty --files0-from: nothing to walk
    walk_ = std::make_unique<WalkAhead>(TreeWalkRules{.paths = paths.value_or(QStringList{}), .list = list, .dotSlash = true, .keep = {}, .onNotAFile = {}}, stop);
}

void TreeReconciler::Listed(const QByteArray& name) {
    if (!anyListed_) dotSlash_ = name.startsWith("./");
    anyListed_ = true;
    listed_.insert(keys_.KeyOf(name));
}

bool TreeReconciler::Defer(const QByteArray& name, const DigestChoice& rows, const QByteArray& digest,
                           const DigestOutcome& outcome) {
    // Only an open that failed with ENOENT waits; a read error, or a refusal such as EACCES, means
    // something may still stand at that name, so the check reports it at once.
    if (outcome.ok || outcome.opened || outcome.error != ENOENT) return false;
    missing_.push_back({.name = name, .rows = rows, .digest = digest, .error = outcome.error});
    return true;
}

void TreeReconciler::ReleaseMissing(const MissingHandler& onMissing) {
    for (const Missing& missing : missing_) onMissing(missing.name, missing.error);
    missing_.clear();
}

// The new files by digest, for each row and length a missing file was
// listed with (one pass each); each digest's files in walk order. A file that
// cannot be read matches none.
QHash<QByteArray, std::vector<std::size_t>> TreeReconciler::HashNewFiles(const std::vector<QString>& files, ProgressBar& bar,
                                                                         int jobs, const StopToken& stop) const {
    QHash<QByteArray, std::vector<std::size_t>> byDigest;
    std::vector<DigestChoice> passes;
    for (const Missing& missing : missing_)
        for (const DigestRow& row : kDigestTable) {
            if (!missing.rows.Has(row.kind)) continue;
            const DigestChoice pass = DigestChoice::Only(row.kind, missing.rows.Bytes(row.kind));
            // Ten missing lines of one algorithm and length share a single pass, so each new file
            // is read once for them, not ten times.
            if (std::find(passes.begin(), passes.end(), pass) == passes.end()) passes.push_back(pass);
        }
    bar.Clear();  // the check's own line is over: this count starts anew, drawn at once
    for (const DigestChoice& pass : passes) {
        // Indices of submitted files, oldest first. Outcomes carry no index, so take pairs each
        // one with the front, which relies on the pool delivering in submission order.
        std::deque<std::size_t> pending;
        OutcomeCalls sink;  // outlives the pool
        FilePool hasher(ListPoolSettings(jobs, StorageOfFiles(files)), stop);
        bool submittedAll = false;
        const auto drawBar = [&] {
            if (!bar.Due()) return;
            bar.DrawBytes(PoolByteCount(hasher, submittedAll, qsizetype(pending.size())));
        };
        sink.take = [&](const QString&, DigestOutcome&& outcome) {
            const std::size_t file = pending.front();
            pending.pop_front();
            if (outcome.ok)
                for (const DigestRow& row : kDigestTable)
                    if (pass.Has(row.kind)) byDigest[KeyOfDigest(row.kind, outcome.results.Bytes(row.kind))].push_back(file);
            drawBar();
        };
        sink.idle = drawBar;
        hasher.SetSink(sink);
        for (std::size_t i = 0; i < files.size() && !stop.Stopped(); ++i) {
            // Queued before Submit, so that an outcome delivered during that call already finds
            // its index.
            pending.push_back(i);
            hasher.Submit(files[i], pass);
        }
        submittedAll = true;
        hasher.Drain();
    }
    bar.Clear();
    return byDigest;
}

// The first new file not yet claimed whose digest, by one of the missing
// file's rows, is the listed one.
std::optional<std::size_t> TreeReconciler::MatchOf(const Missing& missing, const QHash<QByteArray, std::vector<std::size_t>>& byDigest,
                                                   const std::vector<bool>& claimed) {
    // Each row offers its first unclaimed file, and the lowest index over all rows wins. With one
    // row matching files 2 and 5, another matching 4, and 2 claimed, the result is 4. Stopping at
    // a row's first hit is enough because a key is filled by one pass, in ascending order.
    std::optional<std::size_t> match;
    for (const DigestRow& row : kDigestTable) {
        if (!missing.rows.Has(row.kind)) continue;
        for (const std::size_t file : byDigest.value(KeyOfDigest(row.kind, missing.digest)))
            if (!claimed[file] && (!match || file < *match)) {
                match = file;
                break;
            }
    }
    return match;
}

ReconcileCounts TreeReconciler::Finish(OutputSink& out, ProgressBar& bar, const CheckFlags& flags, bool zero, int jobs,
                                       const StopToken& stop, const MissingHandler& onMissing) {
    ReconcileCounts counts;
    WalkedFiles walk;
    // Take fails when the walk was stopped; a partial walk could miss the new place of a file, so
    // no MOVED or NEW line is written.
    if (walk_ && !walk_->Take(dotSlash_, walk)) {
        ReleaseMissing(onMissing);
        return counts;
    }
    // The files no line names, each once, in walk order. A folder below the
    // paths that cannot be read hides what it holds.
    std::vector<QString> files;
    std::vector<QByteArray> names;
    for (WalkedFile& file : walk) {
        if (file.error != 0) {
            // Pushes out the lines written so far, so that the problem on standard error appears
            // after them.
            out.Flush();
            ReportProblem(ShownName(View(file.name)), ReasonText(file.error));
            ++counts.walkFailed;
            continue;
        }
        const QByteArray key = keys_.KeyOf(file.name);
        if (listed_.contains(key)) continue;
        // Adding the key also drops a second meeting of the same file, as when the paths overlap.
        listed_.insert(key);
        if (file.lookError != 0) {  // a named path that names nothing, a broken link: said as every mode says it
            out.Flush();
            ReportProblem(ShownName(View(file.name)), ReasonText(file.lookError));
            ++counts.walkFailed;
            continue;
        }
        // The walk kept names only, so the path is decoded here, before the name is moved away.
        // files and names share their indices, which byDigest and claimed use too.
        files.push_back(PathFromBytes(file.name));
        names.push_back(std::move(file.name));
    }
    QHash<QByteArray, std::vector<std::size_t>> byDigest;
    if (!missing_.empty() && !files.empty()) byDigest = HashNewFiles(files, bar, JobsForBatch(jobs, files), stop);
    // Hashing cut short leaves byDigest incomplete, so the matches are given up as a whole.
    if (stop.Stopped()) {
        ReleaseMissing(onMissing);
        return counts;
    }

    std::vector<bool> claimed(files.size(), false);
    for (const Missing& missing : missing_) {
        const std::optional<std::size_t> match = MatchOf(missing, byDigest, claimed);
        if (!match) {
            onMissing(missing.name, missing.error);
            continue;
        }
        // A new file answers for one missing file only: if two listed files with equal digests are
        // gone and one copy is new, the first in the list gets MOVED and the second its usual
        // verdict.
        claimed[*match] = true;
        ++counts.moved;
        if (!flags.status) out.Write(MovedLine(View(missing.name), View(names[*match]), zero));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (claimed[i]) continue;
        ++counts.added;
        if (!flags.status) out.Write(VerdictLine(View(names[i]), "NEW", zero));
    }
    return counts;
}

}  // namespace quorva
