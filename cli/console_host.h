#pragma once
// The console's side of a run: blocks to standard output, a progress bar on
// standard error while it is a terminal (bytes, speed and time left), and a
// count of failed files.
//
// Blocks are gathered and written about 64 KiB at a time, so a folder of small
// files costs a few writes rather than one per file. What is gathered goes out
// before a file that takes more than one read, before the bar is drawn, at the
// end of the run, and with any block finished 100 ms or more after the last
// write, so a reader waits for a block that is done at most about as long as
// the next file takes.

#include "cli/output_sink.h"
#include "cli/progress_bar.h"
#include "engine/folder_walk.h"
#include "engine/hash_host.h"

#include <QMutex>

#include <exception>
#include <optional>

#include <cstdio>

namespace quorva {

class ConsoleOutput;

class ConsoleHost : public HashHost {
public:
    ConsoleHost(ConsoleOutput& out, std::FILE* progress, const LineOptionStates& lines);

    // The run's files: the walk of paths, taken a step at a time while the
    // run hashes. onEntry is called for every entry the walk meets.
    void Walk(const QStringList& paths, quorva::WalkEntryCallback onEntry) {
        walk_.emplace(paths, quorva::WalkStyle::List, std::nullopt, std::move(onEntry));
    }
    int FailureCount() const { return failures_; }
    // Whether error (a worker's Error()) is only this host ending the run, for
    // a failed write or a stop that main() reports itself.
    static bool IsRunEnd(const std::exception_ptr& error);

    quorva::EntrySource Entries() override;
    bool OptionChecked(LineOption option) const override { return lines_[std::size_t(option)]; }
    QMutex& RunLock() override { return runLock_; }
    void SyncRunStart(THashThread& thread) override;
    // Ends the run, by throwing, when what was gathered cannot be written.
    void SyncProgress(THashThread& thread) override;
    // Ends the run at once, by throwing, when the block cannot be written or
    // when a stop was asked for: a run with no checksum line never looks at
    // the stop flag, and Ctrl-C must still end it before the next file.
    void SyncAppendText(THashThread& thread) override;
    void SyncRunEnd(THashThread& thread) override;
    // The console's main thread only waits for the run, so the worker runs each
    // hand-off itself; they never overlap, as on a real owner thread.
    void RunOnOwnerThread(const std::function<void()>& handOff) override { handOff(); }
    int Jobs() const override { return jobs_; }
    // Big files are hashed ahead on every core; the bar counts them whole.
    bool ProgressByChunk() const override { return false; }
    void SetJobs(int jobs) { jobs_ = jobs; }

private:
    quorva::ProgressBar bar_;
    quorva::OutputSink blocks_;
    LineOptionStates lines_;
    std::optional<quorva::PathWalk> walk_;
    QMutex runLock_;
    int failures_ = 0;
    int jobs_ = 0;
};

}  // namespace quorva
