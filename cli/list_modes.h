#pragma once
// quorva-cli's --sums and --check (--update is update_mode.h). Each writes its
// lines to out, its reports to standard error, and returns the exit status;
// stop is asked between files and chunks (Ctrl-C), after which the mode writes
// its "stopped" line and ends with 130, its output being the lines of the first
// files. A failed write to out ends the run early; out's Close() reports it. An
// error that ends the run otherwise (a digest OpenSSL will not give, a failed
// allocation) is thrown, after the lines before it: main() says it.

#include "cli/console_options.h"
#include "cli/console_output.h"
#include "engine/stop_token.h"

#include <QStringList>

#include <optional>

namespace quorva {

inline constexpr int kExitStopped = 130;

// --sums ALGO [--tag] PATH...: one line per file in walk order.
int RunSumsMode(const ConsoleOptions& options, ConsoleOutput& out, const StopToken& stop);

// --check LIST --tree [PATH...]: the paths of the tree the list is held
// against (cli/tree_reconcile.h); none: the current folder.
struct TreeCheck {
    std::optional<QStringList> paths;
};

// --check FILE...: verifies every line of every list; with tree, the
// one list in options.paths is also held against the tree.
int RunCheckMode(const ConsoleOptions& options, ConsoleOutput& out, const StopToken& stop,
                 const TreeCheck* tree = nullptr);

}  // namespace quorva
