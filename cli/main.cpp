// quorva-cli: checksum blocks for files and folders on standard output.

#include "cli/checksum_modes.h"
#include "cli/console_host.h"
#include "cli/console_options.h"
#include "cli/console_output.h"
#include "engine/folder_walk.h"
#include "engine/hash_thread.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<THashThread*> activeWorker{nullptr};
volatile std::sig_atomic_t interrupted = 0;

// Ctrl-C stops the run as the window's Stop button does; a second one ends the
// program at once (the handler is reset after the first).
void OnInterrupt(int) {
    interrupted = 1;
    if (THashThread* worker = activeWorker.load()) worker->Terminate();
}

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard output must not be
    // filled by some later descriptor that would then receive the blocks.
    const TClosedAtStart closed = MakeStandardDescriptorsValid();
    TConsoleOutput output(STDOUT_FILENO, closed.out);
    InstallInterruptHandler();
    const TConsoleOptions options = ParseConsoleOptions(argc, argv);
    if (options.help || options.version) {
        (void)output.Write(options.help ? ConsoleUsage() : ConsoleVersion());
        return output.Close(0);
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "quorva-cli: %s\nTry 'quorva-cli --help'.\n", qPrintable(options.error));
        return 2;
    }

    if (options.mode != TConsoleMode::Blocks) {
        const quorva::StopRequest stop = [] { return interrupted != 0; };
        const bool sums = options.mode == TConsoleMode::Sums;
        return output.Close(sums ? quorva::RunSumsMode(options, output, stop) : quorva::RunCheckMode(options, output, stop));
    }

    QCoreApplication app(argc, argv);
    TConsoleHost host(output, isatty(STDERR_FILENO) ? stderr : nullptr, options.lines);
    quorva::AddPaths(options.paths, host.MutableFileList(), host.MutableWalkFailures(),
                     [] { return interrupted == 0; });
    if (interrupted) return output.Close(130);

    // The console runs hand-offs on the worker, so a short run can end before
    // the event loop starts: the quit is connected before the worker starts,
    // and queued, so it is seen once the loop runs.
    THashThread* worker = THashThread::StartNew(host, &app, [] {
        activeWorker.store(nullptr);
        QCoreApplication::quit();
    });
    activeWorker.store(worker);
    if (interrupted) worker->Terminate();  // Ctrl-C between the walk and the start
    app.exec();
    // A write error ended the run at once; Close reports it and gives 1.
    return output.Close(interrupted ? 130 : host.FailureCount() > 0 ? 1 : 0);
}
