#include "engine/progress.h"

#include <cfenv>
#include <cmath>

namespace quorva {
namespace {

// long double is the x87 extended format here: a 64-bit mantissa, so every
// 64-bit count converts exactly. nearbyintl rounds half to even.
qint64 RoundHalfEven(long double value) { return qint64(std::nearbyintl(value)); }

}  // namespace

qint64 CurrentPercent(qint64 fileSize, qint64 bytesDone) {
    if (fileSize <= 0) return 100;
    return RoundHalfEven(100.0L / static_cast<long double>(fileSize) * static_cast<long double>(bytesDone));
}

qint64 TotalPercent(int fileIndex, int currentPosition, int fileCount) {
    if (fileCount <= 0) return 0;
    const long double count = fileCount;
    return RoundHalfEven(100.0L / count * fileIndex + currentPosition / count);
}

int ClampToBar(qint64 value) { return value < 0 ? 0 : value > 100 ? 100 : int(value); }

BarPositions ComputeBars(qint64 fileSize, qint64 bytesDone, int fileIndex, int fileCount) {
    BarPositions bars;
    bars.current = ClampToBar(CurrentPercent(fileSize, bytesDone));
    bars.total = ClampToBar(TotalPercent(fileIndex, bars.current, fileCount));
    return bars;
}

}  // namespace quorva
