#pragma once
// The processors this process may run on (its affinity mask): as the kernel
// says at the moment of the call (0 when it cannot say), and as read once.

namespace quorva {

int CoresInAffinity();
// The cores the process may run on (its affinity), read once for the
// program's life; 2 when the kernel cannot say.
int UsableCores();
// True when the process may run on at least two cores.
bool SeveralCores();

}  // namespace quorva
