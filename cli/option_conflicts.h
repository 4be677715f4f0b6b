#pragma once
// The rules between quorva-cli's options that only hold once every option is
// read: each option goes with its modes, -l with a digest of any length,
// --base64 not with SFV lines, --files0-from without operands, and block
// mode needs a PATH.

#include "cli/console_options.h"

#include <QList>
#include <QString>

namespace quorva {

// An option as the user gave it, and the modes it goes with (ModeBits).
struct GivenOption {
    QString spelling;
    unsigned modes;
};

// The first choice that does not fit with the others, or empty; given in the
// order the options were given.
QString ConflictError(const ConsoleOptions& options, const QList<GivenOption>& given);

// Whether the digest that -l would set the length of may have its length
// chosen.
bool LengthMayBeChosen(const ConsoleOptions& options);

}  // namespace quorva
