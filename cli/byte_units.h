#pragma once
// How quorva-cli's progress line writes amounts, speeds and durations: binary
// units as dd's status=progress and pv write them, and a clock's "m:ss" or
// "h:mm:ss".

#include <QString>
#include <QtGlobal>

namespace quorva {

// "0 B" to "1023 B", then three figures and a binary unit: "1.50 KiB",
// "15.0 MiB", "150 GiB", "1023 TiB", up to EiB. Figures are cut, not rounded,
// so an amount short of a total never shows as the total; below 0 counts as 0.
QString FormatBytes(qint64 bytes);

// FormatBytes of the whole bytes per second, with "/s": "12.5 MiB/s".
QString FormatRate(double bytesPerSecond);

// "0:05", "2:03" below an hour, "1:02:03" from one; below 0 counts as 0.
QString FormatDuration(qint64 seconds);

}  // namespace quorva
