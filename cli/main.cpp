// quorva-cli: checksum blocks for files and folders on standard output.

#include "cli/console_host.h"
#include "cli/console_options.h"
#include "cli/console_output.h"
#include "cli/console_usage.h"
#include "cli/files0_from.h"
#include "cli/list_modes.h"
#include "cli/progress_bar.h"
#include "cli/run_report.h"
#include "cli/update_mode.h"
#include "engine/blake3_fan_out.h"
#include "engine/folder_walk.h"
#include "engine/hash_thread.h"
#include "platform/file_reader.h"
#include "platform/posix_io.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace quorva;

namespace {

std::atomic<THashThread*> activeWorker{nullptr};
// Set by the handler, read by every hashing thread through the stop: an
// atomic that is always lock-free is safe in a handler and across threads.
std::atomic<int> interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Ctrl-C stops the run as the window's Stop button does; a second one ends the
// program at once (the handler is reset after the first). Without SA_RESTART,
// so a system call the main thread is blocked in (the list modes start
// their threads with SIGINT blocked, so it lands there) returns, and the
// cancel wakes every thread that waits on a stream.
void OnInterrupt(int) {
    interrupted = 1;
    quorva::CancelBlockingIo();
    if (THashThread* worker = activeWorker.load()) worker->Terminate();
}

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

int RunListMode(const ConsoleOptions& options, ConsoleOutput& output, const std::optional<QStringList>& names,
                const quorva::StopToken& stop) {
    switch (options.mode) {
    case ConsoleMode::Sums: return quorva::RunSumsMode(options, output, stop);
    case ConsoleMode::Update:
        // The current folder, named or not, is walked with the list's own
        // spelling of its names ("a" or "./a").
        return quorva::RunUpdateMode({.list = options.updateList,
                                      .paths = names                                  ? names
                                               : options.paths == QStringList{"."} ? std::nullopt
                                                                                    : std::optional(options.paths),
                                      .prune = options.prune,
                                      .algorithm = options.check.algorithm,
                                      .zero = options.zero,
                                      .jobs = options.jobs},
                                     stop);
    default: break;
    }
    if (!options.tree) return quorva::RunCheckMode(options, output, stop);
    // --tree: the first operand is the list, the others (or the names read) the tree.
    ConsoleOptions one = options;
    one.paths = options.paths.isEmpty() ? QStringList{QStringLiteral("-")} : options.paths.mid(0, 1);
    const quorva::TreeCheck tree{names ? names : options.paths.size() > 1 ? std::optional(options.paths.mid(1)) : std::nullopt};
    return quorva::RunCheckMode(one, output, stop, &tree);
}

// A list mode to its end; an error that ends it early is said, and gives 1.
int RunListModeToEnd(const ConsoleOptions& options, ConsoleOutput& output, const std::optional<QStringList>& names) {
    const quorva::StopToken stop([] { return interrupted.load() != 0; });
    try {
        return RunListMode(options, output, names, stop);
    } catch (...) {
        quorva::ReportRunError(std::current_exception());
        return 1;
    }
}

// Block mode: the chosen digests are asked for before the walk, so that one
// OpenSSL will not give is named at once.
bool DigestsAvailable(const LineOptionStates& lines) {
    if (const std::optional<quorva::DigestKind> missing = quorva::FirstUnavailable(DigestsChosen(lines))) {
        quorva::ReportRunError(std::make_exception_ptr(quorva::DigestUnavailable(*missing)));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard output must not be
    // filled by some later descriptor that would then receive the blocks.
    const ClosedAtStart closed = MakeStandardDescriptorsValid();
    ConsoleOutput output(STDOUT_FILENO, closed.out);
    if (closed.in) quorva::ReadableFile::MarkStandardInputClosed();
    InstallInterruptHandler();
    ConsoleOptions options = ParseConsoleOptions(argc, argv);
    if (options.help || options.version) {
        (void)output.Write(options.help ? ConsoleUsage() : ConsoleVersion());
        return output.Close(0);
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "quorva-cli: %s\nTry 'quorva-cli --help'.\n", qPrintable(options.error));
        return 2;
    }
    // -j bounds the threads one big BLAKE3 file is hashed on, as it bounds the files at once.
    if (options.jobs > 0) quorva::SetBlake3Threads(options.jobs);

    // --files0-from: the run's names come from a file instead of the operands.
    std::optional<QStringList> names;
    int refused = 0;
    if (!options.files0From.isEmpty()) {
        std::optional<quorva::NamesFromFile> read = quorva::ReadNamesFrom(options.files0From);
        if (!read) return output.Close(1);
        refused = read->refused;
        names = std::move(read->names);
        const bool treeOrUpdate = options.mode == ConsoleMode::Update || options.tree;
        if (!treeOrUpdate) {
            if (names->isEmpty()) return output.Close(refused > 0 ? 1 : 0);  // nothing named: nothing to do
            options.paths = *names;
        }
    }
    const auto withRefused = [refused](int status) { return status == 0 && refused > 0 ? 1 : status; };

    if (options.mode != ConsoleMode::Blocks) return output.Close(withRefused(RunListModeToEnd(options, output, names)));
    if (!DigestsAvailable(options.lines)) return output.Close(1);

    QCoreApplication app(argc, argv);
    ConsoleHost host(output, quorva::ProgressBar::TerminalOrNull(), options.lines);
    host.SetJobs(options.jobs);
    // The walk goes on in the run, so the first files are hashed while later
    // folders are still to be read; Ctrl-C ends it as it ends the run.
    host.Walk(options.paths, [] { return interrupted.load() == 0 ? quorva::WalkState::Continue : quorva::WalkState::Quit; });

    // The console runs its hand-offs on the worker itself, so the main thread
    // only waits for the run to end: no event loop, and nothing passes between
    // the threads through Qt's event queue.
    THashThread worker(host);
    activeWorker.store(&worker);
    if (interrupted.load()) worker.Terminate();  // Ctrl-C before the start
    worker.start();
    worker.wait();
    activeWorker.store(nullptr);
    if (const std::exception_ptr error = worker.Error(); error && !ConsoleHost::IsRunEnd(error)) {
        quorva::ReportRunError(error);
        return output.Close(1);
    }
    // A write error ended the run at once; Close reports it and gives 1.
    return output.Close(interrupted.load() ? 130 : withRefused(host.FailureCount() > 0 ? 1 : 0));
}
