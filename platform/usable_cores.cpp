/*
 * Asks the kernel for the calling thread's affinity mask and counts its CPUs.
 */
#include "platform/usable_cores.h"

#include <sched.h>

namespace quorva {

int CoresInAffinity() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) != 0 ? 0 : CPU_COUNT(&set);
}

}  // namespace quorva
