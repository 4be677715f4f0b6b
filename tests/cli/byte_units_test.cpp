// How the progress line writes amounts, speeds and durations.

#include "cli/byte_units.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = kKiB * 1024;
constexpr qint64 kGiB = kMiB * 1024;
// 2^60 bytes. The largest qint64, 2^63 - 1, is one byte short of eight of these, so it shows as
// 7.99 and not 8.00.
constexpr qint64 kEiB = kGiB * 1024 * 1024 * 1024;

struct BytesCase {
    qint64 bytes;
    const char* shown;
};

// Each unit's edges, each count of figures, and cuts that a rounding would
// have carried to the next figure or unit.
TEST(ByteUnits, BytesInBinaryUnitsWithThreeFigures) {
    // Figures are cut, not rounded: 1535 / 1024 is 1.499, shown as 1.49, and 10239 bytes are 9.999
    // KiB, shown as 9.99. A whole part of four figures, such as 1023, stays in its unit.
    const BytesCase cases[] = {
        {-5, "0 B"},
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1.00 KiB"},
        {1535, "1.49 KiB"},
        {1536, "1.50 KiB"},
        {10 * kKiB - 1, "9.99 KiB"},
        {10 * kKiB, "10.0 KiB"},
        {100 * kKiB - 1, "99.9 KiB"},
        {100 * kKiB, "100 KiB"},
        {kMiB - 1, "1023 KiB"},
        {kMiB, "1.00 MiB"},
        {15 * kMiB + kMiB / 2, "15.5 MiB"},
        {kGiB + kGiB / 4, "1.25 GiB"},
        {150 * kGiB, "150 GiB"},
        {1023 * kGiB * 1024, "1023 TiB"},
        {kGiB * kMiB, "1.00 PiB"},
        {kEiB, "1.00 EiB"},
        {std::numeric_limits<qint64>::max(), "7.99 EiB"},
    };
    for (const BytesCase& c : cases) EXPECT_EQ(quorva::FormatBytes(c.bytes), QString(c.shown)) << c.bytes;
}

TEST(ByteUnits, RateIsWholeBytesPerSecond) {
    EXPECT_EQ(quorva::FormatRate(0.0), "0 B/s");
    // Rounding would give 1024 and so change the unit to 1.00 KiB/s.
    EXPECT_EQ(quorva::FormatRate(1023.9), "1023 B/s");
    EXPECT_EQ(quorva::FormatRate(12.5 * kMiB), "12.5 MiB/s");
    EXPECT_EQ(quorva::FormatRate(-3.0), "0 B/s");
    EXPECT_EQ(quorva::FormatRate(std::numeric_limits<double>::infinity()), "0 B/s");
    // Finite but far above the qint64 range, so it shows as the largest qint64 does.
    EXPECT_EQ(quorva::FormatRate(1e30), "7.99 EiB/s");
}

TEST(ByteUnits, DurationAsAClock) {
    // The hour field appears from 3600 on, and the minutes then take two figures: 3723 is 3600 + 2
    // * 60 + 3. Hours never turn into days.
    const std::pair<qint64, const char*> cases[] = {
        {-1, "0:00"},  {0, "0:00"},       {5, "0:05"},         {59, "0:59"},           {60, "1:00"},
        {123, "2:03"}, {3599, "59:59"},   {3600, "1:00:00"},   {3723, "1:02:03"},      {36000, "10:00:00"},
        {359999, "99:59:59"},
    };
    for (const auto& [seconds, shown] : cases) EXPECT_EQ(quorva::FormatDuration(seconds), QString(shown)) << seconds;
}

}  // namespace
