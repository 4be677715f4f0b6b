// --sums: a checksum file for the named files and folders.

#include "cli/checksum_modes.h"
#include "cli/output_sink.h"
#include "cli/progress_bar.h"
#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "engine/folder_walk.h"
#include "engine/file_pool.h"
#include "engine/progress.h"
#include "platform/error_text.h"
#include "platform/path_codec.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quorva {
namespace {

void ReportFile(const QByteArray& name, const QString& reason) { ReportProblem(ShownName(View(name)), reason); }

// The file standard output writes to, when it is one the walk could meet.
std::optional<FileId> OutputFile() {
    struct stat info {};
    if (fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileId{.device = quint64(info.st_dev), .inode = quint64(info.st_ino)};
}

void ReportSkipped(const QString& path, ManifestSkip why) {
    ReportFile(PathToBytes(path), why == ManifestSkip::TheOutput ? QStringLiteral("file is the output; not listed")
                                                                 : QStringLiteral("not a regular file; not listed"));
}

// The listing: the named paths (standard input when none), folders walked.
bool ListFiles(const ConsoleOptions& options, QStringList& files, WalkFailures& failures, const StopRequest& stop) {
    const QStringList paths = options.paths.isEmpty() ? QStringList{QString::fromUtf16(kStandardInputName)} : options.paths;
    const ManifestRules rules{.output = OutputFile(), .onSkipped = ReportSkipped};
    return AddManifestPaths(paths, files, failures, rules, [&] { return !stop(); });
}

// One run over the listing. Lines and reports come in list order; once the
// run is ending (a stop, a failed write) no later file gets either, so what
// was written is the output of the first files, whole lines only.
class SumsRun {
public:
    SumsRun(const ConsoleOptions& options, ConsoleOutput& output, const StopRequest& stop)
        : kind_(options.sumsKind),
          choice_(DigestChoice::Only(kind_, options.lengthBits ? std::size_t(options.lengthBits / 8) : DigestRowOf(kind_).size)),
          jobs_(options.jobs),
          format_(SumsFormatFor(kind_, options.tag, options.binary, options.zero, options.base64)), stop_(stop),
          bar_(ProgressBar::TerminalOrNull()), out_(output, output.IsTerminal(), &bar_) {}

    int Run(const QStringList& files, const WalkFailures& walkFailures) {
        files_ = &files;
        const StopToken ending([this] { return Ending(); });
        FilePool hasher(ChecksumPoolSettings(jobs_, StorageOfFiles(files)), ending);
        hasher_ = &hasher;
        hasher.SetOutcomeHandler([this](DigestOutcome&& outcome) { OnOutcome(std::move(outcome)); });
        hasher.SetIdleHandler([this] { OnIdle(); });
        for (qsizetype i = 0; i < files.size() && !Ending(); ++i) {
            if (const int error = walkFailures.ErrorAt(i)) {
                // A folder the walk could not read: said in its place, in order.
                hasher.Drain();
                OnOutcome(DigestOutcome{.ok = false, .results = {}, .error = error, .opened = false});
                continue;
            }
            hasher.Submit(files[i], choice_);
        }
        submittedAll_ = true;
        hasher.Drain();
        hasher_ = nullptr;
        out_.Flush();
        bar_.Clear();
        if (stop_()) {
            ReportStopped(written_, files.size());
            return kExitStopped;
        }
        return failures_ > 0 ? 1 : 0;
    }

private:
    bool Ending() const { return stop_() || out_.Failed(); }

    // Outcomes finished before a stop still count: the cut comes at the first
    // file the stop left unfinished, or at a failed write.
    void OnOutcome(DigestOutcome&& outcome) {
        if (cut_ || out_.Failed() || (!outcome.ok && outcome.error == 0)) {
            cut_ = true;  // nothing after the first file that missed the end
            return;
        }
        const QByteArray name = PathToBytes(files_->at(written_++));
        if (!outcome.ok) {
            out_.Flush();
            ReportFile(name, outcome.opened ? QStringLiteral("read failed: ") + ReasonText(outcome.error)
                                            : ReasonText(outcome.error));
            ++failures_;
        } else if (std::optional<QByteArray> line = FormatSumsLine(format_, kind_, View(name), outcome.results.Bytes(kind_))) {
            out_.Write(*line);
        } else {
            out_.Flush();
            ReportFile(name, QStringLiteral("an SFV line cannot hold this name (use --tag)"));
            ++failures_;
        }
        if (bar_.Due()) DrawBar();
    }

    void OnIdle() {
        out_.Flush();
        if (bar_.Due()) DrawBar();
    }

    // The percent by files, the one the output waits for counted by how far
    // it has come (as a block run's bar); the bytes from the pool.
    void DrawBar() {
        if (!hasher_) return;
        const qsizetype total = files_->size();
        qint64 done = 0, size = -1;
        const int current = hasher_->OldestProgress(done, size) && size > 0 ? ClampToBar(CurrentPercent(size, done)) : 0;
        const int percent = ClampToBar(TotalPercent(int(std::min(written_, total)), current, int(std::max<qsizetype>(total, 1))));
        bar_.DrawBytes(percent, PoolByteCount(*hasher_, submittedAll_, total - written_));
    }

    const DigestKind kind_;
    const DigestChoice choice_;
    const int jobs_;
    const SumsFormat format_;
    const StopRequest& stop_;
    ProgressBar bar_;
    OutputSink out_;
    const QStringList* files_ = nullptr;
    FilePool* hasher_ = nullptr;  // while the files are hashed
    qsizetype written_ = 0;  // files whose line or report is out, in list order
    bool submittedAll_ = false;  // every file of the list is submitted
    int failures_ = 0;
    bool cut_ = false;
};

}  // namespace

int RunSumsMode(const ConsoleOptions& options, ConsoleOutput& output, const StopRequest& stop) {
    // Said before anything is read, rather than as a failure on the first file.
    if (const std::optional<DigestKind> missing = FirstUnavailable(DigestChoice::Only(options.sumsKind)))
        throw DigestUnavailable(*missing);
    QStringList files;
    WalkFailures walkFailures;
    if (!ListFiles(options, files, walkFailures, stop)) {
        ReportStopped(0, -1);
        return kExitStopped;
    }
    return SumsRun(options, output, stop).Run(files, walkFailures);
}

}  // namespace quorva
