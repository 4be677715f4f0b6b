#pragma once
// The system's text for an error number in the user's locale, without trailing
// blanks, control characters and full stops.

#include <QString>

namespace quorva {

QString ReasonText(int errorNumber);

// Removes characters below U+0021 and "." from the end of text.
QString TrimReason(QString text);

}  // namespace quorva
