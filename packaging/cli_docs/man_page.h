#pragma once
// quorva-cli's man page parts made from the option table, in roff.

#include <QString>

namespace quorva {

// The SYNOPSIS lines, one form of the command per line.
QString ManSynopsis();

// The OPTIONS list: each option's tag and its text, opening with the modes it
// goes with.
QString ManOptions();

}  // namespace quorva
