#pragma once
// A file's modification time shifted to local time by the UTC offset in force now.

#include <QtGlobal>

#include <optional>

namespace quorva {

// Seconds since 1970-01-01 00:00 in local time (fraction dropped), or nothing
// when the time cannot be read.
std::optional<qint64> LocalModificationSeconds(int fd);

// The offset of local time from UTC at this moment, in seconds.
qint64 CurrentUtcOffsetSeconds();

}  // namespace quorva
