#pragma once
// While one lives, a write to a pipe whose reader has gone fails with EPIPE
// instead of ending the process: for talking to a helper program that may end
// before it has read everything (GnuPG through GPGME). The signal's own
// action comes back afterwards, so that quorva-cli writing into a closed
// pipe still ends by SIGPIPE, as the other tools do.

#include <signal.h>

namespace quorva {

class BrokenPipesIgnored {
public:
    BrokenPipesIgnored();
    ~BrokenPipesIgnored();
    BrokenPipesIgnored(const BrokenPipesIgnored&) = delete;
    BrokenPipesIgnored& operator=(const BrokenPipesIgnored&) = delete;

private:
    struct sigaction saved_ {};
};

}  // namespace quorva
