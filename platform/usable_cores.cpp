/*
 * Counts the set bits of the scheduler's affinity mask; the first count is cached and decides
 * SeveralCores().
 */
#include "platform/usable_cores.h"

#include <sched.h>

namespace quorva {

int CoresInAffinity() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) != 0 ? 0 : CPU_COUNT(&set);
}

int UsableCores() {
    static const int kCores = [] {
        const int inAffinity = CoresInAffinity();
        // A failed query thus leaves SeveralCores() true.
        return inAffinity > 0 ? inAffinity : 2;
    }();
    return kCores;
}

bool SeveralCores() { return UsableCores() >= 2; }

}  // namespace quorva
