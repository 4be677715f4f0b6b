/*
 * Swaps the process-wide SIGPIPE action at construction and restores it at destruction.
 */
#include "platform/pipe_signal.h"

namespace quorva {

BrokenPipesIgnored::BrokenPipesIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved_);
}

// Overlapping objects must end in reverse order, or SIGPIPE stays ignored.
BrokenPipesIgnored::~BrokenPipesIgnored() { sigaction(SIGPIPE, &saved_, nullptr); }

}  // namespace quorva
