// --check: verifying checksum files, streamed line by line.

#include "cli/list_lines.h"
#include "cli/list_modes.h"
#include "cli/list_algorithm.h"
#include "cli/output_sink.h"
#include "cli/progress_bar.h"
#include "cli/signed_list.h"
#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "cli/tree_reconcile.h"
#include "engine/file_pool.h"
#include "platform/error_text.h"
#include "platform/file_reader.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace quorva {
namespace {

constexpr std::size_t kListReadBytes = 64 * 1024;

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
    bool Passed(const CheckFlags& flags) const {
        return !listFailed && Verified() > 0 && mismatched == 0 && unreadable == 0 && !(flags.strict && badLines > 0) &&
               tree.added == 0 && tree.moved == 0 && tree.walkFailed == 0;
    }
};

void Warn(const QByteArray& listName, const QString& text) { ReportProblem(ShownName(View(listName)), text); }

QString Counted(qint64 count, const char* what) { return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(what)); }

void WriteSummary(const QByteArray& listName, const CheckTally& tally, const CheckFlags& flags) {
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

// "a, b and c".
QString NameList(const DigestChoice& choice) {
    QStringList names;
    for (const DigestRow& row : kDigestTable)
        if (choice.Has(row.kind)) names.append(DigestDisplayName(row.kind, choice.Bytes(row.kind)));
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

bool IsRegularFile(const QByteArray& name) {
    struct stat info {};
    return StatPath(PathFromBytes(name), info) && S_ISREG(info.st_mode);
}

// Checks one checksum file. Relative names are taken from the current folder,
// as coreutils and rhash take them, whatever folder the list is in.
class ListChecker : private OutcomeSink {
public:
    ListChecker(const QByteArray& listName, const CheckFlags& flags, bool zero, int lengthBits, int jobs,
                OutputSink& out, ProgressBar& bar, const StopToken& stop, TreeReconciler* tree)
        : listName_(listName), flags_(flags), zero_(zero), out_(out), bar_(bar), stop_(stop), tree_(tree),
          parser_(FormOf(listName, flags, zero, lengthBits)), ending_([this] { return Ending(); }),
          jobs_(jobs), splitter_([this](std::string_view line) { OnLine(line); }, zero ? '\0' : '\n') {
        for (std::atomic<int>& row : decidedRow_) row.store(-1, std::memory_order_relaxed);
    }

    // The list's first bytes, then the rest from fd (-1: there is no rest).
    CheckTally Run(int fd, const QByteArray& first) {
        splitter_.Feed(first.constData(), std::size_t(first.size()));
        std::vector<char> buffer(kListReadBytes);
        for (;;) {
            if (Ending()) break;
            // A list from a pipe is checked as its lines come: before the
            // program sleeps for more, every verdict so far goes out.
            const qint64 got = fd < 0 ? 0 : ReadSome(fd, buffer.data(), buffer.size(), [this] {
                Drain();
                out_.Flush();
            });
            if (got < 0) {
                const int error = errno;
                Drain();  // no other thread writes meanwhile
                out_.Flush();
                if (!Ending()) Warn(listName_, ReasonText(error));  // else a Ctrl-C ended the read
                tally_.listFailed = true;
                break;
            }
            if (got == 0) {
                splitter_.Finish();
                listRead_.store(true, std::memory_order_relaxed);
                break;
            }
            splitter_.Feed(buffer.data(), std::size_t(got));
        }
        Drain();
        if (tree_ && !Ending() && !tally_.listFailed) Reconcile();
        else if (tree_ && !out_.Failed()) tree_->ReleaseMissing([this](const QByteArray& name, int error) { OnMissing(name, error); });
        return tally_;
    }

private:
    enum class Decided { Not, Ok, Failed };
    struct Expected {
        QByteArray name;
        QByteArray digest;
        DigestKind kind = DigestKind::MD5;
        DigestChoice candidates;  // what the line may be: one row unless only its length tells
        DigestChoice hashed;      // those its file is being hashed with
        bool fromLength = false;
        // Made on the thread that hashed the file, when its digests alone
        // decide: the verdict and its line (empty when none is written).
        Decided decided = Decided::Not;
        QByteArray line;
    };

    // -l names the row of any length (BLAKE2b, or -a's); each line keeps its
    // own length, as b2sum -c -l reads it.
    static ListForm FormOf(const QByteArray& listName, const CheckFlags& flags, bool zero, int lengthBits) {
        ListForm form;
        form.zero = zero;
        const std::optional<DigestKind> forced = lengthBits > 0 ? LengthRowFor(flags.algorithm) : flags.algorithm;
        form.forced = forced.has_value();
        form.kind = form.forced ? forced : listName == "-" ? std::nullopt : KindFromFileName(View(listName));
        return form;
    }

    bool Ending() const { return stop_.Stopped() || out_.Failed(); }

    // The percent shows once the list is read to its end: until then how
    // many files it names is not known.
    void ShowProgress() {
        if (bar_.Due() && hasher_)
            bar_.DrawBytes(PoolByteCount(*hasher_, listRead_.load(std::memory_order_relaxed),
                                         qsizetype(submitted_.load(std::memory_order_relaxed) - handled_)));
    }

    void OnLine(std::string_view line) {
        ++lineNumber_;
        const ListLine parsed = parser_.Parse(line);
        if (parsed.kind == ListLine::Kind::Skipped) return;
        if (parsed.kind == ListLine::Kind::Bad) {
            ++tally_.badLines;
            if (flags_.warn) {
                Drain();  // the verdicts before it go out first, and no other thread writes meanwhile
                out_.Flush();
                Warn(listName_, QStringLiteral("%1: improperly formatted line: %2").arg(lineNumber_).arg(QLatin1String(parsed.problem)));
            }
            return;
        }
        ++tally_.entries;
        if (tree_) tree_->Listed(parsed.name);
        DigestChoice candidates;
        for (const DigestRow& row : kDigestTable)
            if (parsed.candidates.Has(row.kind) && Available(row.kind)) candidates.Add(row.kind, parsed.candidates.Bytes(row.kind));
        if (!candidates.Any()) {
            Drain();  // the verdicts of the lines before it go out first
            Unreadable(parsed.name, QString::fromUtf8(DigestUnavailable(parsed.digestKind).what()));
            return;
        }
        // Only the length tells: the file decides, hashed with every row of
        // that length at once, until one has matched; later lines of that
        // length are hashed with that one first.
        DigestChoice hashed = candidates;
        const std::size_t bytes = std::size_t(parsed.digest.size());
        if (parsed.kindFromLength)
            if (const std::optional<DigestKind> decided = DecidedRow(bytes);
                decided && candidates.Has(*decided))
                hashed = DigestChoice::Only(*decided, bytes);
        const QString path = PathFromBytes(parsed.name);
        FilePool& hasher = Hasher(path);
        // The file's entry in the ring; the one it replaces was handed over
        // before the last Submit returned.
        const std::size_t index = submitted_.load(std::memory_order_relaxed);
        expected_[index % expected_.size()] = {.name = parsed.name, .digest = parsed.digest, .kind = parsed.digestKind,
                                               .candidates = candidates, .hashed = hashed,
                                               .fromLength = parsed.kindFromLength, .decided = Decided::Not, .line = {}};
        submitted_.store(index + 1, std::memory_order_relaxed);
        hasher.Submit(path, hashed);
    }

    // Whether the file is what the line expects. A line whose length alone
    // tells its algorithm matches only through a cryptographic row; when the
    // row that decided its length does not match, the file is read again with
    // the others (a regular file only: a stream cannot be read twice).
    bool Matches(const Expected& expected, const DigestResults& results) {
        const RowMatch first = MatchRows(results, expected.hashed, expected.digest);
        if (const std::optional<bool> decided = DecidedByHashedRows(expected, first)) return *decided;
        std::optional<DigestKind> matched;
        std::optional<DigestKind> weak = first.weak;
        const DigestChoice rest = expected.candidates.Without(expected.hashed);
        if (!matched && rest.Any() && IsRegularFile(expected.name)) {
            const DigestOutcome again = HashAlone(PathFromBytes(expected.name), rest, ending_);
            if (again.ok) {
                const RowMatch second = MatchRows(again.results, rest, expected.digest);
                matched = second.strong;
                if (!weak) weak = second.weak;
            }
        }
        const std::size_t bytes = std::size_t(expected.digest.size());
        if (matched) {
            SetDecidedRow(bytes, *matched);
            return true;
        }
        if (!flags_.status) Note(expected, weak);
        return false;
    }

    // What a missing file's moved copy is looked for with: the line's row,
    // or for a line only its length tells, the row that decided that length
    // (every cryptographic row of it while none has).
    DigestChoice RowsForMoved(const Expected& expected) const {
        if (!expected.fromLength) return expected.candidates;
        const std::size_t bytes = std::size_t(expected.digest.size());
        if (const std::optional<DigestKind> decided = DecidedRow(bytes);
            decided && expected.candidates.Has(*decided))
            return DigestChoice::Only(*decided, bytes);
        DigestChoice rows;
        for (const DigestRow& row : kDigestTable)
            if (expected.candidates.Has(row.kind) && row.cryptographic) rows.Add(row.kind, bytes);
        return rows;
    }

    // Once per list: which rows a length was tried as, or which option would
    // check a file that a non-cryptographic row matches.
    void Note(const Expected& expected, std::optional<DigestKind> weak) {
        const std::size_t bytes = std::size_t(expected.digest.size());
        out_.Flush();
        if (weak) {
            if (weakTold_.Has(*weak)) return;
            weakTold_.Set(*weak, true);
            Warn(listName_, QStringLiteral("%1: its %2 digest matches, which is not taken from a line's length alone "
                                           "(to check it: -a %3)")
                                .arg(QString::fromUtf8(ShownName(View(expected.name))), DigestDisplayName(*weak, bytes),
                                     QLatin1String(DigestRowOf(*weak).name)));
            return;
        }
        if (triedTold_[bytes]) return;
        triedTold_[bytes] = true;
        DigestChoice tried;
        for (const DigestRow& row : kDigestTable)
            if (expected.candidates.Has(row.kind) && row.cryptographic) tried.Add(row.kind, bytes);
        if (!tried.Any()) {
            Warn(listName_, QStringLiteral("%1-bit digests without a tag are taken for no algorithm unless named "
                                           "(-a, a tag or the list's name)").arg(bytes * 8));
            return;
        }
        Warn(listName_, QStringLiteral("%1-bit digests without a tag were checked as %2").arg(bytes * 8).arg(NameList(tried)));
    }

    // The pool is made for the list's first file: its storage decides how the
    // files are read.
    FilePool& Hasher(const QString& firstPath) {
        if (!hasher_) {
            hasher_.emplace(ListPoolSettings(jobs_, StorageOfFiles({firstPath})), ending_);
            // One more entry than the pool holds files: the oldest is handed
            // over before a new one takes its place.
            expected_.resize(hasher_->Settings().ahead + 1);
            // The verdicts go out on the thread that finishes the oldest file,
            // so this one only reads the list and submits; with --tree they
            // stay here, beside the tree's record of the lines read.
            hasher_->SetSink(*this, tree_ ? HandOverOn::CallersThread : HandOverOn::AnyThread);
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

    std::optional<DigestKind> DecidedRow(std::size_t bytes) const {
        const int kind = decidedRow_[bytes].load(std::memory_order_relaxed);
        return kind < 0 ? std::nullopt : std::optional<DigestKind>(DigestKind(kind));
    }
    void SetDecidedRow(std::size_t bytes, DigestKind kind) const {
        decidedRow_[bytes].store(int(kind), std::memory_order_relaxed);
    }

    // On the thread that hashed the file, several at once: the verdict of a
    // line its digests decide alone (a named row, or the row of its length
    // that matched). A mismatch of a line only its length tells, and every
    // file that could not be read, are left to the hand-over.
    void DecideOnItsDigests(Expected& expected, const DigestOutcome& outcome) const {
        expected.decided = Decided::Not;
        if (!outcome.ok) return;
        const std::optional<bool> ok =
            DecidedByHashedRows(expected, MatchRows(outcome.results, expected.hashed, expected.digest));
        if (!ok) return;
        expected.decided = *ok ? Decided::Ok : Decided::Failed;
        if (ShowsVerdict(*ok)) expected.line = VerdictLine(View(expected.name), *ok ? "OK" : "FAILED", zero_);
    }

    // What the rows a line's file was hashed with decide alone: a match or
    // not; nothing for a line only its length names that no cryptographic
    // row of them matched (its other rows are tried then). A match of such a
    // line decides its length's row for the lines after it.
    std::optional<bool> DecidedByHashedRows(const Expected& expected, const RowMatch& first) const {
        if (!expected.fromLength) return first.strong || first.weak;
        if (!first.strong) return std::nullopt;
        SetDecidedRow(std::size_t(expected.digest.size()), *first.strong);
        return true;
    }

    // Whether a file's verdict line is written (--quiet leaves out OK, --status all).
    bool ShowsVerdict(bool ok) const { return ok ? !flags_.quiet && !flags_.status : !flags_.status; }

    void Finish(const QString&, DigestOutcome& outcome) override {
        DecideOnItsDigests(expected_[outcome.index % expected_.size()], outcome);
    }

    void Take(const QString&, DigestOutcome&& outcome) override { OnOutcome(std::move(outcome)); }

    void Idle() override {
        out_.Flush();
        ShowProgress();
    }

    void OnOutcome(DigestOutcome&& outcome) {
        const Expected& expected = expected_[outcome.index % expected_.size()];
        ++handled_;
        // From the first file a stop left unfinished (or a failed write) on,
        // no line gets a verdict: what was written is the verdicts of the
        // first lines, whole lines only.
        if (cut_ || out_.Failed() || (!outcome.ok && outcome.error == 0)) {
            cut_ = true;
            return;
        }
        ShowProgress();
        if (outcome.ok && expected.decided != Decided::Not) {
            ++(expected.decided == Decided::Ok ? tally_.matched : tally_.mismatched);
            if (!expected.line.isEmpty()) out_.Write(expected.line);
        } else if (outcome.ok && Matches(expected, outcome.results)) {
            ++tally_.matched;
            if (ShowsVerdict(true)) Verdict(expected.name, "OK");
        } else if (outcome.ok) {
            ++tally_.mismatched;
            if (ShowsVerdict(false)) Verdict(expected.name, "FAILED");
        } else if (tree_ && tree_->Defer(expected.name, RowsForMoved(expected), expected.digest, outcome)) {
            // Its verdict waits for the walk: MOVED, or missing after all.
        } else if (!outcome.opened && outcome.error == ENOENT && flags_.ignoreMissing) {
            ++tally_.missingIgnored;
        } else if (outcome.error != 0) {  // 0: stopped, nothing to say
            Unreadable(expected.name, outcome.Reason());
        }
    }

    // --tree: the files the list does not name, once the list is checked.
    void Reconcile() {
        out_.Flush();
        tally_.tree = tree_->Finish(out_, bar_, flags_, zero_, jobs_, stop_,
                                    [this](const QByteArray& name, int error) { OnMissing(name, error); });
    }

    // A listed file that is missing and that no new file matches.
    void OnMissing(const QByteArray& name, int error) {
        if (flags_.ignoreMissing)
            ++tally_.missingIgnored;
        else
            Unreadable(name, ReasonText(error));
    }

    const QByteArray& listName_;
    const CheckFlags& flags_;
    const bool zero_;
    OutputSink& out_;
    ProgressBar& bar_;
    const StopToken& stop_;
    TreeReconciler* const tree_;  // null but with --tree
    ListLineParser parser_;
    // Per digest length in bytes: the row that last matched a line that only
    // its length told; whether the rows tried were named.
    // Written by the hashing threads too: a guess that only saves reads.
    // The kind's number, -1 for none.
    mutable std::array<std::atomic<int>, kMaxDigestBytes + 1> decidedRow_{};
    std::array<bool, kMaxDigestBytes + 1> triedTold_{};
    DigestChoice weakTold_;
    CheckTally tally_;
    std::array<std::optional<bool>, kDigestKindCount> available_{};
    qint64 lineNumber_ = 0;
    // The submitted lines by their number, a ring one longer than the pool's.
    std::vector<Expected> expected_;
    std::atomic<std::size_t> submitted_{0};
    std::size_t handled_ = 0;  // the hand-over's: verdicts taken so far
    bool cut_ = false;
    std::atomic<bool> listRead_{false};  // to its end: no more lines, no more files
    StopToken ending_;  // asks Ending(), for every thread of the pool
    const int jobs_;
    std::optional<FilePool> hasher_;  // from the first file on
    LineSplitter splitter_;
};

CheckTally CheckList(const QByteArray& listName, const ConsoleOptions& options, OutputSink& out, ProgressBar& bar,
                     const StopToken& stop, const TreeCheck* treeCheck) {
    UniqueFd opened;
    int fd = STDIN_FILENO;
    // A closed standard input (now /dev/null) is a read error, not an empty list.
    if (listName == "-" && ReadableFile::StandardInputWasClosed()) {
        Warn(listName, ReasonText(EBADF));
        CheckTally failed;
        failed.listFailed = true;
        return failed;
    }
    if (listName != "-") {
        // Non-blocking: a FIFO without a writer is waited for in the read,
        // where a Ctrl-C can end the wait.
        opened = OpenPath(PathFromBytes(listName), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (!opened.IsOpen()) {
            if (!stop.Stopped()) Warn(listName, ReasonText(errno));  // else a Ctrl-C ended the open
            CheckTally failed;
            failed.listFailed = true;
            return failed;
        }
        fd = opened.Get();
    }
    // A signed list gives only its signed text, and only once the signature is good.
    const ListText text = ReadListText(listName, fd, {.signature = options.signature, .key = options.key}, stop);
    if (text.refused) {
        CheckTally refused;
        refused.listFailed = true;
        return refused;
    }
    std::optional<TreeReconciler> tree;
    if (treeCheck) tree.emplace(treeCheck->paths, FileIdOf(fd), stop);
    return ListChecker(listName, options.check, options.zero, options.lengthBits, options.jobs, out, bar, stop,
                       tree ? &*tree : nullptr)
        .Run(text.readOn ? fd : -1, text.bytes);
}

}  // namespace

int RunCheckMode(const ConsoleOptions& options, ConsoleOutput& output, const StopToken& stop, const TreeCheck* tree) {
    ProgressBar bar(ProgressBar::TerminalOrNull());
    OutputSink out(output, output.IsTerminal(), &bar);
    bool passed = true;
    qint64 done = 0;
    for (const QString& list : options.paths) {
        if (stop.Stopped() || out.Failed()) break;
        const QByteArray listName = PathToBytes(list);
        const CheckTally tally = CheckList(listName, options, out, bar, stop, tree);
        out.Flush();
        bar.Clear();
        WriteSummary(listName, tally, options.check);
        passed = passed && tally.Passed(options.check);
        done += tally.Verified() + tally.missingIgnored;
    }
    out.Flush();
    if (stop.Stopped()) {
        ReportStopped(done, -1);
        return kExitStopped;
    }
    return passed ? 0 : 1;
}

}  // namespace quorva
