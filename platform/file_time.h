#pragma once
// A file's modification time shifted to local time by the UTC offset in force now.

#include <QtGlobal>


namespace quorva {

// A moment given in seconds since the epoch (UTC), as seconds since
// 1970-01-01 00:00 in local time.
qint64 LocalSecondsFromUtc(qint64 utcSeconds);

// The offset of local time from UTC at this moment, in seconds.
qint64 CurrentUtcOffsetSeconds();

}  // namespace quorva
