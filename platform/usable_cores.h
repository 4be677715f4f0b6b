#pragma once
// The processors this process may run on (its affinity mask), as the kernel
// says at the moment of the call; 0 when it cannot say.

namespace quorva {

int CoresInAffinity();

}  // namespace quorva
