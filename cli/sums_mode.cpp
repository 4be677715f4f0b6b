// --sums: a checksum file for the named files and folders.

#include "cli/list_modes.h"
#include "cli/output_sink.h"
#include "cli/progress_bar.h"
#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "engine/folder_walk.h"
#include "engine/file_pool.h"
#include "platform/error_text.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <deque>

namespace quorva {
namespace {

void ReportFile(const QByteArray& name, const QString& reason) { ReportProblem(ShownName(View(name)), reason); }

// The file standard output writes to, when it is one the walk could meet.
std::optional<FileId> OutputFile() { return RegularFileIdOf(STDOUT_FILENO); }

void ReportSkipped(const QString& path, ManifestSkip why) {
    ReportFile(PathToBytes(path), why == ManifestSkip::TheOutput ? QStringLiteral("file is the output; not listed")
                                                                 : QStringLiteral("not a regular file; not listed"));
}

// The walk: the named paths (standard input when none), folders walked.
PathWalk WalkOf(const ConsoleOptions& options, const StopToken& stop) {
    QStringList paths = options.paths.isEmpty() ? QStringList{QString::fromUtf16(kStandardInputName)} : options.paths;
    return PathWalk(std::move(paths), WalkStyle::Manifest, OutputFile(), WalkUntil(stop));
}

// Steps the walk may take before the storage is known: the pool's policy
// waits for the first file that can be looked at, or this many steps.
constexpr std::size_t kProbeSteps = 64;

// The storage of the run's files, as StorageOfFiles tells it of the first
// that can be looked at; the steps taken to find it are kept in early.
StorageTraits ProbeStorage(PathWalk& walk, std::deque<WalkStep>& early) {
    while (early.size() < kProbeSteps) {
        std::optional<WalkStep> step = walk.Next();
        if (!step) break;
        early.push_back(std::move(*step));
        const QString& path = early.back().path;
        struct stat info {};
        if (early.back().kind != WalkStep::Kind::Skipped && path != QStringView(kStandardInputName) &&
            StatPath(path, info))
            return StorageOfFiles({path});
    }
    return {};
}

// One run over the listing. Lines and reports come in list order; once the
// run is ending (a stop, a failed write) no later file gets either, so what
// was written is the output of the first files, whole lines only.
class SumsRun : private OutcomeSink {
public:
    SumsRun(const ConsoleOptions& options, ConsoleOutput& output, const StopToken& stop)
        : kind_(options.sumsKind),
          choice_(DigestChoice::Only(kind_, options.lengthBits ? std::size_t(options.lengthBits / 8) : DigestRowOf(kind_).size)),
          jobs_(options.jobs),
          format_(SumsFormatFor(kind_, options.tag, options.binary, options.zero, options.base64)), stop_(stop),
          bar_(ProgressBar::TerminalOrNull()), out_(output, output.IsTerminal(), &bar_) {}

    // Hashes the files as the walk gives them: the pool bounds how far the
    // walk runs ahead of the output.
    int Run(PathWalk& walk) {
        std::deque<WalkStep> early;
        const StorageTraits storage = ProbeStorage(walk, early);
        const StopToken ending([this] { return Ending(); });
        FilePool hasher(ListPoolSettings(jobs_, storage), ending);
        hasher_ = &hasher;
        // Each line is made on the thread that hashed its file and written,
        // in list order, by the thread that finishes the oldest file: this
        // thread only walks and submits.
        hasher.SetSink(*this, HandOverOn::AnyThread);
        // One step ahead: the walk's end is known before its last file is
        // submitted, which may wait (a FIFO, a big file read on this thread),
        // so a stop there still counts the whole.
        std::optional<WalkStep> step = NextStep(walk, early);
        while (step && !Ending()) {
            std::optional<WalkStep> following = NextStep(walk, early);
            if (!following) walked_ = !walk.Stopped();
            TakeStep(hasher, std::move(*step));
            step = std::move(following);
        }
        submittedAll_.store(true, std::memory_order_relaxed);
        hasher.Drain();
        hasher_ = nullptr;
        out_.Flush();
        bar_.Clear();
        if (stop_.Stopped()) {
            ReportStopped(written_, walked_ ? listed_.load() : -1);
            return kExitStopped;
        }
        return failures_ > 0 ? 1 : 0;
    }

private:
    bool Ending() const { return stop_.Stopped() || out_.Failed(); }

    static std::optional<WalkStep> NextStep(PathWalk& walk, std::deque<WalkStep>& early) {
        if (early.empty()) return walk.Next();
        std::optional<WalkStep> step = std::move(early.front());
        early.pop_front();
        return step;
    }

    // A file is submitted and named when its outcome comes. A folder the walk
    // could not read, and what it left out, are said in their place, once
    // every file before them has its line (both are rare).
    void TakeStep(FilePool& hasher, WalkStep&& step) {
        switch (step.kind) {
        case WalkStep::Kind::File:
            listed_.fetch_add(1, std::memory_order_relaxed);
            hasher.Submit(step.path, choice_);
            break;
        case WalkStep::Kind::Failure:
            listed_.fetch_add(1, std::memory_order_relaxed);
            hasher.Drain();
            OnOutcome(step.path,
                      DigestOutcome{.ok = false, .results = {}, .error = step.error, .opened = false, .change = {}, .prepared = {}});
            break;
        case WalkStep::Kind::Skipped:
            hasher.Drain();
            if (!cut_ && !out_.Failed()) {
                out_.Flush();
                ReportSkipped(step.path, step.skip);
            }
            break;
        }
    }

    // Outcomes finished before a stop still count: the cut comes at the first
    // file the stop left unfinished, or at a failed write.
    // The line, on the thread that hashed the file.
    void Finish(const QString& path, DigestOutcome& outcome) override {
        if (!outcome.ok) return;
        if (std::optional<QByteArray> line = LineOf(PathToBytes(path), outcome)) outcome.prepared = std::move(*line);
    }

    void Take(const QString& path, DigestOutcome&& outcome) override { OnOutcome(path, std::move(outcome)); }

    void OnOutcome(const QString& path, DigestOutcome&& outcome) {
        if (cut_ || out_.Failed() || (!outcome.ok && outcome.error == 0)) {
            cut_ = true;  // nothing after the first file that missed the end
            return;
        }
        ++written_;
        if (!outcome.ok) {
            out_.Flush();
            ReportFile(PathToBytes(path), outcome.opened && !outcome.change.Any()
                                              ? QStringLiteral("read failed: ") + outcome.Reason()
                                              : outcome.Reason());
            ++failures_;
        } else if (!outcome.prepared.isEmpty()) {
            out_.Write(outcome.prepared);
        } else if (std::optional<QByteArray> line = LineOf(PathToBytes(path), outcome)) {
            out_.Write(*line);
        } else {
            out_.Flush();
            ReportFile(PathToBytes(path), QStringLiteral("an SFV line cannot hold this name (use --tag)"));
            ++failures_;
        }
        if (bar_.Due()) DrawBar();
    }

    // The list line of a file hashed; none when its name cannot be written
    // in the list's form. Safe on any thread.
    std::optional<QByteArray> LineOf(const QByteArray& name, const DigestOutcome& outcome) const {
        return FormatSumsLine(format_, kind_, View(name), outcome.results.Bytes(kind_));
    }

    void Idle() override {
        out_.Flush();
        if (bar_.Due()) DrawBar();
    }

    void DrawBar() {
        if (!hasher_) return;
        bar_.DrawBytes(PoolByteCount(*hasher_, submittedAll_.load(std::memory_order_relaxed),
                                     listed_.load(std::memory_order_relaxed) - written_));
    }

    const DigestKind kind_;
    const DigestChoice choice_;
    const int jobs_;
    const SumsFormat format_;
    const StopToken& stop_;
    ProgressBar bar_;
    OutputSink out_;
    FilePool* hasher_ = nullptr;  // while the files are hashed
    // Files (and unreadable folders) the walk gave so far; the bar reads it
    // on the thread handing over.
    std::atomic<qsizetype> listed_{0};
    bool walked_ = false;    // the walk is over: listed_ is the whole
    std::atomic<bool> submittedAll_{false};  // every file of the list is submitted
    // The hand-over's, one thread at a time; this thread's once the pool is drained.
    qsizetype written_ = 0;  // files whose line or report is out, in list order
    int failures_ = 0;
    bool cut_ = false;
};

}  // namespace

int RunSumsMode(const ConsoleOptions& options, ConsoleOutput& output, const StopToken& stop) {
    // Said before anything is read, rather than as a failure on the first file.
    if (const std::optional<DigestKind> missing = FirstUnavailable(DigestChoice::Only(options.sumsKind)))
        throw DigestUnavailable(*missing);
    PathWalk walk = WalkOf(options, stop);
    return SumsRun(options, output, stop).Run(walk);
}

}  // namespace quorva
