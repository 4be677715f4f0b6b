// --check: verifying checksum files, streamed line by line.

#include "cli/checksum_file.h"
#include "cli/checksum_modes.h"
#include "cli/file_hasher.h"
#include "cli/output_sink.h"
#include "cli/progress_bar.h"
#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "platform/error_text.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <cerrno>
#include <cstdio>
#include <deque>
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

    qint64 Verified() const { return matched + mismatched + unreadable; }
    bool Passed(const TCheckFlags& flags) const {
        return !listFailed && Verified() > 0 && mismatched == 0 && unreadable == 0 && !(flags.strict && badLines > 0);
    }
};

void Warn(const QByteArray& listName, const QString& text) {
    std::fprintf(stderr, "quorva-cli: %s: %s\n", ShownName(View(listName)).constData(), text.toLocal8Bit().constData());
}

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
    if (tally.badLines)
        parts.append(Counted(tally.badLines, tally.badLines == 1 ? "line improperly formatted" : "lines improperly formatted"));
    Warn(listName, parts.join(QStringLiteral(", ")));
}

// Checks one checksum file; names in it are taken from its own folder.
class ListChecker {
public:
    ListChecker(const QByteArray& listName, const TCheckFlags& flags, OutputSink& out, ProgressBar& bar,
                const StopRequest& stop)
        : listName_(listName), flags_(flags), out_(out), bar_(bar), stop_(stop),
          folder_(listName == "-" ? QByteArray() : listName.left(listName.lastIndexOf('/') + 1)),
          fileKind_(listName == "-" ? std::nullopt : KindFromFileName(View(listName))),
          hasher_([this](HashOutcome&& outcome) { OnOutcome(std::move(outcome)); }, [this] { return Ending(); }),
          splitter_([this](std::string_view line, bool tooLong) { OnLine(line, tooLong); }) {
        hasher_.SetIdleHandler([this] {
            out_.Flush();
            ShowProgress();
        });
    }

    CheckTally Run(int fd) {
        std::vector<char> buffer(kChecksumReadBytes);
        for (;;) {
            if (Ending()) break;
            // A list from a pipe is checked as its lines come: before the
            // program sleeps for more, every verdict so far goes out.
            const qint64 got = ReadSome(fd, buffer.data(), buffer.size(), [this] {
                hasher_.Drain();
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
        hasher_.Drain();
        return tally_;
    }

private:
    struct Expected {
        QByteArray name;
        QByteArray digest;
    };

    bool Ending() const { return stop_() || out_.Failed(); }

    void ShowProgress() {
        if (bar_.Due()) bar_.Draw(-1, QStringLiteral("%1 files checked").arg(tally_.Verified() + tally_.missingIgnored));
    }

    void OnLine(std::string_view line, bool tooLong) {
        ++lineNumber_;
        const ChecksumLine parsed = tooLong ? ChecksumLine{ChecksumLine::Kind::Bad, {}, {}, {}, "the line is too long"}
                                            : ParseChecksumLine(line, fileKind_);
        if (parsed.kind == ChecksumLine::Kind::Skipped) return;
        if (parsed.kind == ChecksumLine::Kind::Bad) {
            ++tally_.badLines;
            if (!flags_.status) {
                out_.Flush();
                Warn(listName_, QStringLiteral("%1: improperly formatted line: %2").arg(lineNumber_).arg(QLatin1String(parsed.problem)));
            }
            return;
        }
        ++tally_.entries;
        const QByteArray path = parsed.name.startsWith('/') ? parsed.name : folder_ + parsed.name;
        pending_.push_back({parsed.name, parsed.digest});
        hasher_.Submit(PathFromBytes(path), parsed.digestKind);
    }

    void OnOutcome(HashOutcome&& outcome) {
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
        const QByteArray shown = ShownName(View(expected.name));
        if (outcome.ok && outcome.digest == expected.digest) {
            ++tally_.matched;
            if (!flags_.quiet && !flags_.status) out_.Write(shown + ": OK\n");
        } else if (outcome.ok) {
            ++tally_.mismatched;
            if (!flags_.status) out_.Write(shown + ": FAILED\n");
        } else if (!outcome.opened && outcome.error == ENOENT && flags_.ignoreMissing) {
            ++tally_.missingIgnored;
        } else if (outcome.error != 0) {  // 0: stopped, nothing to say
            ++tally_.unreadable;
            out_.Flush();  // the reason and the line that it explains stay together
            std::fprintf(stderr, "quorva-cli: %s: %s\n", shown.constData(), ReasonText(outcome.error).toLocal8Bit().constData());
            if (!flags_.status) out_.Write(shown + ": FAILED open or read\n");
        }
    }

    const QByteArray& listName_;
    const TCheckFlags& flags_;
    OutputSink& out_;
    ProgressBar& bar_;
    const StopRequest& stop_;
    const QByteArray folder_;  // with its trailing "/", or empty for the current folder
    const std::optional<DigestKind> fileKind_;
    CheckTally tally_;
    qint64 lineNumber_ = 0;
    std::deque<Expected> pending_;  // the submitted entries, in order
    bool cut_ = false;
    FileHasher hasher_;
    LineSplitter splitter_;
};

CheckTally CheckList(const QByteArray& listName, const TCheckFlags& flags, OutputSink& out, ProgressBar& bar,
                     const StopRequest& stop) {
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
    return ListChecker(listName, flags, out, bar, stop).Run(fd);
}

}  // namespace

int RunCheckMode(const TConsoleOptions& options, TConsoleOutput& output, const StopRequest& stop) {
    ProgressBar bar(ProgressBar::TerminalOrNull());
    OutputSink out(output, output.IsTerminal(), &bar);
    bool passed = true;
    qint64 done = 0;
    for (const QString& list : options.paths) {
        if (stop() || out.Failed()) break;
        const QByteArray listName = PathToBytes(list);
        const CheckTally tally = CheckList(listName, options.check, out, bar, stop);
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
