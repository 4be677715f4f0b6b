// The progress arithmetic: quotient first, extended precision, half to even.

#include "engine/progress.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quorva;

// A qint64 has 63 value bits, so with a 64-bit mantissa a byte count converts to long double
// without rounding. With a plain double's 53 bits, sizes near the top of the range would already
// be off before the division.
static_assert(std::numeric_limits<long double>::digits >= 64, "progress needs a 64-bit mantissa");

// With eight equal chunks, each odd step falls on a half: 12.5 gives 12, 37.5 gives 38, 62.5 gives
// 62 and 87.5 gives 88.
TEST(Progress, EightChunkFileStepsAsTheBarShowsIt) {
    const qint64 chunk = 0x640000;
    const int expected[] = {12, 25, 38, 50, 62, 75, 88, 100};
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(CurrentPercent(8 * chunk, k * chunk), expected[k - 1]) << k;
}

TEST(Progress, TotalCases) {
    const struct {
        int fileIndex, current, count;
        qint64 total;
    } cases[] = {
        {0, 25, 2, 12},    // 12.5 goes to the even neighbour
        {0, 75, 2, 38},    // 37.5 likewise
        {1, 100, 3, 67},   // second of three failed: 33.33 + 33.33
        {0, 100, 2, 50},   {1, 100, 2, 100}, {0, 0, 1, 0}, {2, 50, 5, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TotalPercent(c.fileIndex, c.current, c.count), c.total)
            << c.fileIndex << " " << c.current << " " << c.count;
}

TEST(Progress, FailedOrEmptyFileCountsAsDone) {
    // Zero of zero bytes must not become a division by zero.
    EXPECT_EQ(CurrentPercent(0, 0), 100);
    EXPECT_EQ(ComputeBars(0, 0, 1, 3).total, 67);
}

TEST(Progress, GrowingFileHoldsTheBarAtItsEnd) {
    EXPECT_EQ(CurrentPercent(100, 150), 150);
    // CurrentPercent reports the raw 150; the cap at 100 belongs to ComputeBars.
    EXPECT_EQ(ComputeBars(100, 150, 0, 1).current, 100);
    EXPECT_EQ(ComputeBars(100, 150, 0, 1).total, 100);
}

TEST(Progress, HugeCountsStayExact) {
    const qint64 size = std::numeric_limits<qint64>::max();
    EXPECT_EQ(CurrentPercent(size, size), 100);
    EXPECT_EQ(CurrentPercent(size, size / 2), 50);
    EXPECT_EQ(CurrentPercent(size, 1), 0);
}
