#pragma once
// The process's standard descriptors (0 to 2) as the system sees them: whether
// one is a terminal, whether one is closed, and filling a closed one.

namespace quorva {

// True when fd is open on a terminal: output for a person.
bool IsTerminal(int fd);

// True when fd is no open descriptor at all.
bool IsClosedDescriptor(int fd);

// Opens /dev/null (for reading when fd is 0, else for writing) on fd, which
// must be the lowest closed descriptor, as it is when 0 to 2 are filled in
// order. False, with nothing left open, when /dev/null cannot be opened or
// lands elsewhere.
bool FillWithNull(int fd);

}  // namespace quorva
