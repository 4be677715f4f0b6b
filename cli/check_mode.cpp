// --check: verifying checksum files, streamed line by line.

#include "cli/checksum_file.h"
#include "cli/checksum_modes.h"
#include "cli/output_sink.h"
#include "cli/progress_bar.h"
#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "cli/tree_reconcile.h"
#include "engine/file_pool.h"
#include "platform/error_text.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <array>
#include <cerrno>
#include <deque>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace quorva {
namespace {

constexpr std::size_t kChecksumReadBytes = 64 * 1024;

// What one checksum file came to.
struct CheckTally {
    qint64 entries = 0;         // properly formatted lines
    qint64 matched = 0;
    qint64 mismatched = 0;
    qint64 unreadable = 0;      // listed files that could not be opened or read
    qint64 missingIgnored = 0;  // passed over for --ignore-missing
    qint64 badLines = 0;
    bool listFailed = false;    // the checksum file itself could not be read
    ReconcileCounts tree;       // --tree: new and moved files

    qint64 Verified() const { return matched + mismatched + unreadable + tree.moved; }
    bool Passed(const TCheckFlags& flags) const {
        return !listFailed && Verified() > 0 && mismatched == 0 && unreadable == 0 && !(flags.strict && badLines > 0) &&
               tree.added == 0 && tree.moved == 0 && tree.walkFailed == 0;
    }
};

void Warn(const QByteArray& listName, const QString& text) { ReportProblem(ShownName(View(listName)), text); }

QString Counted(qint64 count, const char* what) { return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(what)); }

void WriteSummary(const QByteArray& listName, const CheckTally& tally, const TCheckFlags& flags) {
    if (tally.listFailed) return;
    if (tally.entries == 0) {
        Warn(listName, QStringLiteral("no properly formatted checksum lines found"));
        return;
    }
    if (flags.status || (flags.quiet && tally.Passed(flags))) return;
    if (tally.Verified() == 0) {
        Warn(listName, QStringLiteral("no file was verified"));
        return;
    }
    QStringList parts{Counted(tally.matched, "OK")};
    if (tally.mismatched) parts.append(Counted(tally.mismatched, "FAILED"));
    if (tally.unreadable) parts.append(Counted(tally.unreadable, "FAILED open or read"));
    if (tally.missingIgnored) parts.append(Counted(tally.missingIgnored, "missing, ignored"));
    if (tally.tree.moved) parts.append(Counted(tally.tree.moved, "MOVED"));
    if (tally.tree.added) parts.append(Counted(tally.tree.added, "NEW"));
    if (tally.badLines)
        parts.append(Counted(tally.badLines, tally.badLines == 1 ? "line improperly formatted" : "lines improperly formatted"));
    Warn(listName, parts.join(QStringLiteral(", ")));
}

// What to say, once per list and digest length, when the length chose the
// algorithm of a line and fits several.
class GuessNotice {
public:
    std::optional<QString> Due(const ChecksumLine& line) {
        if (!line.kindFromLength || told_.Has(line.digestKind)) return std::nullopt;
        told_.Set(line.digestKind, true);
        const std::size_t digits = DigestRowOf(line.digestKind).size * 2;
        const DigestChoice fitting = KindsOfHexLength(digits);
        if (fitting.Count() < 2) return std::nullopt;
        QStringList names;
        for (const DigestRow& row : kDigestTable)
            if (fitting.Has(row.kind)) names.append(QLatin1String(row.name));
        const QString last = names.takeLast();
        return QStringLiteral("%1 hex digits fit %2 and %3: lines without a tag are checked as %4 (choose with -a)")
            .arg(digits)
            .arg(names.join(QStringLiteral(", ")), last, QLatin1String(DigestRowOf(line.digestKind).name));
    }

private:
    DigestChoice told_;  // the lengths already seen, by the kind they chose
};

// Checks one checksum file. Relative names are taken from the current folder,
// as coreutils and rhash take them, whatever folder the list is in.
class ListChecker {
public:
    ListChecker(const QByteArray& listName, const TCheckFlags& flags, bool zero, int jobs, OutputSink& out,
                ProgressBar& bar, const StopRequest& stop, TreeReconciler* tree)
        : listName_(listName), flags_(flags), zero_(zero), out_(out), bar_(bar), stop_(stop), tree_(tree),
          parser_(FormOf(listName, flags, zero)), ending_([this] { return Ending(); }),
          jobs_(jobs), splitter_([this](std::string_view line) { OnLine(line); }, zero ? '\0' : '\n') {}

    CheckTally Run(int fd) {
        std::vector<char> buffer(kChecksumReadBytes);
        for (;;) {
            if (Ending()) break;
            // A list from a pipe is checked as its lines come: before the
            // program sleeps for more, every verdict so far goes out.
            const qint64 got = ReadSome(fd, buffer.data(), buffer.size(), [this] {
                Drain();
                out_.Flush();
            });
            if (got < 0) {
                const int error = errno;
                out_.Flush();
                if (!Ending()) Warn(listName_, ReasonText(error));  // else a Ctrl-C ended the read
                tally_.listFailed = true;
                break;
            }
            if (got == 0) {
                splitter_.Finish();
                break;
            }
            splitter_.Feed(buffer.data(), std::size_t(got));
        }
        Drain();
        if (tree_ && !Ending() && !tally_.listFailed) Reconcile();
        return tally_;
    }

private:
    struct Expected {
        QByteArray name;
        QByteArray digest;
        DigestKind kind;
    };

    static ListForm FormOf(const QByteArray& listName, const TCheckFlags& flags, bool zero) {
        ListForm form;
        form.zero = zero;
        form.forced = flags.algorithm.has_value();
        form.kind = form.forced ? flags.algorithm : listName == "-" ? std::nullopt : KindFromFileName(View(listName));
        return form;
    }

    bool Ending() const { return stop_() || out_.Failed(); }

    void ShowProgress() {
        if (bar_.Due()) bar_.Draw(-1, QStringLiteral("%1 files checked").arg(tally_.Verified() + tally_.missingIgnored));
    }

    void OnLine(std::string_view line) {
        ++lineNumber_;
        const ChecksumLine parsed = parser_.Parse(line);
        if (parsed.kind == ChecksumLine::Kind::Skipped) return;
        if (parsed.kind == ChecksumLine::Kind::Bad) {
            ++tally_.badLines;
            if (flags_.warn) {
                out_.Flush();
                Warn(listName_, QStringLiteral("%1: improperly formatted line: %2").arg(lineNumber_).arg(QLatin1String(parsed.problem)));
            }
            return;
        }
        ++tally_.entries;
        if (tree_) tree_->Listed(parsed.name);
        if (const std::optional<QString> notice = guess_.Due(parsed)) {
            out_.Flush();
            Warn(listName_, *notice);
        }
        if (!Available(parsed.digestKind)) {
            Drain();  // the verdicts of the lines before it go out first
            Unreadable(parsed.name, QString::fromUtf8(DigestUnavailable(parsed.digestKind).what()));
            return;
        }
        pending_.push_back({parsed.name, parsed.digest, parsed.digestKind});
        const QString path = PathFromBytes(parsed.name);
        Hasher(path).Submit(path, DigestChoice::Only(parsed.digestKind));
    }

    // The pool is made for the list's first file: its storage decides how the
    // files are read.
    FilePool& Hasher(const QString& firstPath) {
        if (!hasher_) {
            hasher_.emplace(ChecksumPoolSettings(jobs_, StorageOfFiles({firstPath})), ending_);
            hasher_->SetOutcomeHandler([this](DigestOutcome&& outcome) { OnOutcome(std::move(outcome)); });
            hasher_->SetIdleHandler([this] {
                out_.Flush();
                ShowProgress();
            });
        }
        return *hasher_;
    }

    void Drain() {
        if (hasher_) hasher_->Drain();
    }

    // Whether OpenSSL gives the digest, asked once per kind: a line's
    // algorithm is known only when it is read, and a configuration may forbid
    // one (MD5 under FIPS) while the list's other lines can still be checked.
    bool Available(DigestKind kind) {
        std::optional<bool>& known = available_[DigestIndex(kind)];
        if (!known) known = !FirstUnavailable(DigestChoice::Only(kind)).has_value();
        return *known;
    }

    void Unreadable(const QByteArray& name, const QString& reason) {
        ++tally_.unreadable;
        out_.Flush();  // the reason and the line that it explains stay together
        ReportProblem(ShownName(View(name)), reason);
        if (!flags_.status) Verdict(name, "FAILED open or read");
    }

    void Verdict(const QByteArray& name, const char* verdict) { out_.Write(VerdictLine(View(name), verdict, zero_)); }

    void OnOutcome(DigestOutcome&& outcome) {
        const Expected expected = std::move(pending_.front());
        pending_.pop_front();
        // From the first file a stop left unfinished (or a failed write) on,
        // no line gets a verdict: what was written is the verdicts of the
        // first lines, whole lines only.
        if (cut_ || out_.Failed() || (!outcome.ok && outcome.error == 0)) {
            cut_ = true;
            return;
        }
        ShowProgress();
        if (outcome.ok && outcome.results.Bytes(expected.kind) == expected.digest) {
            ++tally_.matched;
            if (!flags_.quiet && !flags_.status) Verdict(expected.name, "OK");
        } else if (outcome.ok) {
            ++tally_.mismatched;
            if (!flags_.status) Verdict(expected.name, "FAILED");
        } else if (tree_ && tree_->Defer(expected.name, expected.kind, expected.digest, outcome)) {
            // Its verdict waits for the walk: MOVED, or missing after all.
        } else if (!outcome.opened && outcome.error == ENOENT && flags_.ignoreMissing) {
            ++tally_.missingIgnored;
        } else if (outcome.error != 0) {  // 0: stopped, nothing to say
            Unreadable(expected.name, ReasonText(outcome.error));
        }
    }

    // --tree: the files the list does not name, once the list is checked.
    void Reconcile() {
        out_.Flush();
        tally_.tree = tree_->Finish(out_, flags_, zero_, stop_, [this](const QByteArray& name, int error) {
            if (flags_.ignoreMissing)
                ++tally_.missingIgnored;
            else
                Unreadable(name, ReasonText(error));
        });
    }

    const QByteArray& listName_;
    const TCheckFlags& flags_;
    const bool zero_;
    OutputSink& out_;
    ProgressBar& bar_;
    const StopRequest& stop_;
    TreeReconciler* const tree_;  // null but with --tree
    ChecksumLineParser parser_;
    GuessNotice guess_;
    CheckTally tally_;
    std::array<std::optional<bool>, kDigestKindCount> available_{};
    qint64 lineNumber_ = 0;
    std::deque<Expected> pending_;  // the submitted entries, in order
    bool cut_ = false;
    StopToken ending_;  // asks Ending(), for every thread of the pool
    const int jobs_;
    std::optional<FilePool> hasher_;  // from the first file on
    LineSplitter splitter_;
};

CheckTally CheckList(const QByteArray& listName, const TConsoleOptions& options, OutputSink& out, ProgressBar& bar,
                     const StopRequest& stop, const TreeCheck* treeCheck) {
    UniqueFd opened;
    int fd = STDIN_FILENO;
    if (listName != "-") {
        // Non-blocking: a FIFO without a writer is waited for in the read,
        // where a Ctrl-C can end the wait.
        opened = OpenPath(PathFromBytes(listName), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (!opened.IsOpen()) {
            if (!stop()) Warn(listName, ReasonText(errno));  // else a Ctrl-C ended the open
            CheckTally failed;
            failed.listFailed = true;
            return failed;
        }
        fd = opened.Get();
    }
    std::optional<TreeReconciler> tree;
    if (treeCheck) tree.emplace(treeCheck->paths, FileIdOf(fd));
    return ListChecker(listName, options.check, options.zero, options.jobs, out, bar, stop, tree ? &*tree : nullptr)
        .Run(fd);
}

}  // namespace

int RunCheckMode(const TConsoleOptions& options, TConsoleOutput& output, const StopRequest& stop, const TreeCheck* tree) {
    ProgressBar bar(ProgressBar::TerminalOrNull());
    OutputSink out(output, output.IsTerminal(), &bar);
    bool passed = true;
    qint64 done = 0;
    for (const QString& list : options.paths) {
        if (stop() || out.Failed()) break;
        const QByteArray listName = PathToBytes(list);
        const CheckTally tally = CheckList(listName, options, out, bar, stop, tree);
        out.Flush();
        bar.Clear();
        WriteSummary(listName, tally, options.check);
        passed = passed && tally.Passed(options.check);
        done += tally.Verified() + tally.missingIgnored;
    }
    out.Flush();
    if (stop()) {
        ReportStopped(done, -1);
        return kExitStopped;
    }
    return passed ? 0 : 1;
}

}  // namespace quorva
