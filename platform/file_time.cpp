#include "platform/file_time.h"

#include <ctime>

namespace quorva {

qint64 CurrentUtcOffsetSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    return local.tm_gmtoff;
}

qint64 LocalSecondsFromUtc(qint64 utcSeconds) {
    // The offset of this moment, not of the file's time: a file written in
    // summer shows summer's time shifted by winter's offset during winter.
    return utcSeconds + CurrentUtcOffsetSeconds();
}

}  // namespace quorva
