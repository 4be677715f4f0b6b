#pragma once
// The system's text for an error number in the user's locale, without trailing
// blanks, control characters and full stops.

#include <QString>

namespace quorva {

// The program's own reasons, beside the errno values: what a run refuses to
// read because it is no file with contents (an errno such as EOPNOTSUPP would
// not say what was refused). Above every errno value.
inline constexpr int kIsFifo = 0x10001;
inline constexpr int kIsSocket = 0x10002;
inline constexpr int kIsCharDevice = 0x10003;
// A file whose size or time moved while it was read (engine/read_change.h).
inline constexpr int kChangedWhileRead = 0x10004;

// errorNumber: an errno value or one of the program's own reasons above.
QString ReasonText(int errorNumber);

// Removes characters below U+0021 and "." from the end of text.
QString TrimReason(QString text);

}  // namespace quorva
