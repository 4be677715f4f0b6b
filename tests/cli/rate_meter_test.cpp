// The speed over the last seconds of draws.

#include "cli/rate_meter.h"

#include <gtest/gtest.h>

namespace {

using quorva::RateMeter;

TEST(RateMeter, NoSpeedUntilHalfASecondApart) {
    RateMeter meter;
    EXPECT_FALSE(meter.BytesPerSecond());
    meter.Add(0, 0);
    EXPECT_FALSE(meter.BytesPerSecond());
    meter.Add(RateMeter::kLeastMilliseconds - 1, 1000);
    EXPECT_FALSE(meter.BytesPerSecond());
    meter.Add(RateMeter::kLeastMilliseconds, 1000);
    ASSERT_TRUE(meter.BytesPerSecond());
    EXPECT_DOUBLE_EQ(*meter.BytesPerSecond(), 2000.0);
}

// A fast start long ago no longer counts: the speed is the window's.
TEST(RateMeter, OnlyTheLastSecondsCount) {
    RateMeter meter;
    meter.Add(0, 0);
    meter.Add(1000, 100'000'000);  // 100 MB in the first second
    for (qint64 ms = 1100; ms <= 20000; ms += 100) meter.Add(ms, 100'000'000 + (ms - 1000) * 1000);  // then 1 MB/s
    ASSERT_TRUE(meter.BytesPerSecond());
    EXPECT_NEAR(*meter.BytesPerSecond(), 1'000'000.0, 1.0);
}

// A stall shows as a falling speed, down to 0 once the window holds none of
// the bytes.
TEST(RateMeter, AStallBringsItDown) {
    RateMeter meter;
    for (qint64 ms = 0; ms <= 5000; ms += 100) meter.Add(ms, ms * 1000);
    const double before = *meter.BytesPerSecond();
    meter.Add(7500, 5'000'000);
    EXPECT_LT(*meter.BytesPerSecond(), before);
    meter.Add(10000, 5'000'000);
    meter.Add(10100, 5'000'000);
    EXPECT_DOUBLE_EQ(*meter.BytesPerSecond(), 0.0);
}

// A count below the last is a new run on the same line: it starts over.
TEST(RateMeter, ACountGoingBackStartsOver) {
    RateMeter meter;
    meter.Add(0, 0);
    meter.Add(1000, 5000);
    meter.Add(1100, 10);
    EXPECT_FALSE(meter.BytesPerSecond());
    meter.Add(2100, 1010);
    EXPECT_DOUBLE_EQ(*meter.BytesPerSecond(), 1000.0);
}

}  // namespace
