/*
 * Turns amounts, speeds and durations into short text with integer arithmetic that cuts and never
 * rounds up. A speed is first brought into the range of qint64 and then written as an amount;
 * durations go their own way.
 */
#include "cli/byte_units.h"

#include <cmath>
#include <limits>

namespace quorva {
namespace {
// The largest qint64 is divided five times in FormatBytes, which ends at EiB, the last entry.
constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
}  // namespace

QString FormatBytes(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(std::max<qint64>(bytes, 0));
    // scaled: the amount in 1/1024 of the unit, below 1024 * 1024; no product
    // overflows, whatever the amount.
    int unit = 0;
    qint64 scaled = bytes;
    while (scaled >= 1024 * 1024) {
        scaled /= 1024;
        ++unit;
    }
    const qint64 whole = scaled / 1024;
    const char* name = kUnits[unit];
    if (whole >= 100) return QStringLiteral("%1 %2").arg(whole).arg(QLatin1String(name));
    if (whole >= 10) {
        const qint64 tenths = scaled * 10 / 1024;
        return QStringLiteral("%1.%2 %3").arg(tenths / 10).arg(tenths % 10).arg(QLatin1String(name));
    }
    // 1536 bytes give 150, so "1.50 KiB"; 1080 give 105, where the padding makes "1.05" and not
    // "1.5".
    const qint64 hundredths = scaled * 100 / 1024;
    return QStringLiteral("%1.%2 %3").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0')).arg(QLatin1String(name));
}

QString FormatRate(double bytesPerSecond) {
    const double whole = std::isfinite(bytesPerSecond) ? std::floor(bytesPerSecond) : 0.0;
    // As a double the maximum becomes 2^63, one too many for qint64, hence >= before the cast.
    const qint64 bytes = whole >= double(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                             : qint64(whole);
    return FormatBytes(bytes) + QStringLiteral("/s");
}

QString FormatDuration(qint64 seconds) {
    seconds = std::max<qint64>(seconds, 0);
    const qint64 hours = seconds / 3600;
    // 3723 seconds are 62 minutes, so 2 past the hour: "1:02:03".
    const qint64 minutes = seconds / 60 % 60;
    const QString tail = QStringLiteral("%1:%2").arg(minutes, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:").arg(hours) + tail : tail;
}

}  // namespace quorva
