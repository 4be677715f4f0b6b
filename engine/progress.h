#pragma once
// The progress arithmetic of a run: 64-bit-mantissa floating point, rounding half
// to even, the quotient taken before the product.

#include <QtGlobal>

namespace quorva {

// Round(100.0 / fileSize * bytesDone), or 100 when the size is not above 0.
qint64 CurrentPercent(qint64 fileSize, qint64 bytesDone);

// Round(100.0 / fileCount * fileIndex + currentPosition / fileCount).
qint64 TotalPercent(int fileIndex, int currentPosition, int fileCount);

// A bar from 0 to 100 holds a value outside the range at the nearer end.
int ClampToBar(qint64 value);

struct BarPositions {
    int current = 0;
    int total = 0;
};

// Both bars as a progress hand-off sets them.
BarPositions ComputeBars(qint64 fileSize, qint64 bytesDone, int fileIndex, int fileCount);

}  // namespace quorva
