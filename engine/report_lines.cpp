/*
 * Builds the lines of a file's report and the messages that replace it, as strings that already
 * carry kLineEnd, so a caller can append them as they are. An empty string means the line is left
 * out, as with no PE version or a time outside the printable years. Names, paths and failure
 * reasons pass through ShownText before they are joined. A modification time goes from
 * GetFileTimeText to FormatLocalTime, which takes its date from CivilFromDays.
 */
#include "engine/report_lines.h"

#include "platform/file_time.h"
#include "platform/pe_version.h"

#include <array>

namespace quorva {
namespace {

// Days since 1970-01-01 to a proleptic Gregorian date (after H. Hinnant's
// civil_from_days).
struct CivilDate {
    qint64 year;
    int month;
    int day;
};

CivilDate CivilFromDays(qint64 days) {
    // Counts from 0000-03-01, since a year begun in March has its leap day last. Day 0 becomes
    // 719468: era 4, day of era 135080, year of era 369, day of year 306, which comes out as 1
    // January 1970.
    days += 719468;
    // Division truncates toward zero, so a negative count is first lowered by 146096 to land in
    // the era below; dayOfEra then stays within 0 to 146096.
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // monthIndex 0 is March; 10 and 11 are January and February, which belong to the next calendar
    // year, hence the 1 added below.
    const int month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return {.year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0), .month = month, .day = day};
}

QChar ControlPicture(char16_t code) {
    if (code < 0x20) return QChar(char16_t(0x2400 + code));
    if (code == 0x7F) return QChar(char16_t(0x2421));
    if (code == 0x85 || code == 0x2028 || code == 0x2029) return QChar(char16_t(0x2424));
    return QChar(code);
}

QString TwoDigits(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

QString ShownText(QString text) {
    // Written only where a stand-in is due, so a plain name is never copied.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar shown = ControlPicture(text.at(i).unicode());
        if (shown != text.at(i)) text[i] = shown;
    }
    return text;
}

QString GetFileNameText(const QString& path, bool fullPath) {
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole path.
    const QString name = fullPath ? path : path.mid(path.lastIndexOf(u'/') + 1);
    return QStringLiteral("文件名称：") + ShownText(name) + kLineEnd;
}

QString FormatShortSize(qint64 size) {
    if (size < 1024) return QStringLiteral("%1 字节").arg(size);
    static const std::array<const char*, 6> kUnits{"KB", "MB", "GB", "TB", "PB", "EB"};
    __extension__ typedef unsigned __int128 Wide;
    // 128 bits, because a size in the EB range times 100 overflows 64 bits. A negative size has
    // already returned above.
    const Wide bytes = Wide(size);
    Wide divisor = 1;
    for (std::size_t unit = 0; unit < kUnits.size(); ++unit) {
        divisor *= 1024;
        const Wide whole = bytes / divisor;
        // Keeps the whole part to three digits: 1024000 bytes are 1000 KB and so become 0.97 MB.
        // EB, the last unit, takes whatever is left.
        if (whole >= 1000 && unit + 1 < kUnits.size()) continue;  // 1000 units: the next unit
        const int decimals = whole < 10 ? 2 : whole < 100 ? 1 : 0;
        const Wide scale = decimals == 2 ? 100 : decimals == 1 ? 10 : 1;
        const Wide scaled = bytes * scale / divisor;  // truncated, never rounded
        QString text = QString::number(qulonglong(scaled / scale));
        if (decimals > 0)
            text += u'.' + QStringLiteral("%1").arg(qulonglong(scaled % scale), decimals, 10, QLatin1Char('0'));
        return text + u' ' + QLatin1String(kUnits[unit]);
    }
    return {};
}

QString GetFileSizeText(qint64 size) {
    return QStringLiteral("文件大小：%1 (%2 字节)").arg(FormatShortSize(size)).arg(size) + kLineEnd;
}

QString GetFileVersionText(int fd, std::span<const std::byte> head) {
    // Without a descriptor (a file read elsewhere) head holds the whole file.
    const std::optional<FileVersion> version =
        fd >= 0 ? ReadPeFileVersion(fd, head)
                : ReadPeFileVersion(std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
    if (!version) return {};
    const FileVersion& v = *version;
    return QStringLiteral("文件版本：%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]) + kLineEnd;
}

QString FormatLocalTime(qint64 localSeconds) {
    constexpr qint64 kSecondsPerDay = 86400;
    qint64 days = localSeconds / kSecondsPerDay;
    qint64 secondOfDay = localSeconds % kSecondsPerDay;
    // A time before 1970 can leave a negative remainder: -1 becomes day -1, second 86399, which is
    // 1969-12-31 23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += kSecondsPerDay;
        --days;
    }
    const CivilDate date = CivilFromDays(days);
    if (date.year < 1 || date.year > 9999) return {};
    return QStringLiteral("%1年%2月%3日，%4:%5:%6")
        .arg(date.year, 4, 10, QLatin1Char('0'))
        .arg(TwoDigits(date.month), TwoDigits(date.day), TwoDigits(secondOfDay / 3600),
             TwoDigits(secondOfDay / 60 % 60), TwoDigits(secondOfDay % 60));
}

QString GetFileTimeText(qint64 modifiedUtcSeconds) {
    // Seconds this far out cannot be a year from 1 to 9999; keep the day count small.
    constexpr qint64 kLimit = qint64(400) * 366 * 86400 * 30;
    if (modifiedUtcSeconds > kLimit || modifiedUtcSeconds < -kLimit) return {};
    const QString text = FormatLocalTime(LocalSecondsFromUtc(modifiedUtcSeconds));
    return text.isEmpty() ? QString() : QStringLiteral("修改时间：") + text + kLineEnd;
}

QString OpenFailureText(const QString& path, const QString& reason) {
    // Joined with + and not through arg, so a "%1" inside a path or reason stays as it is.
    return QStringLiteral("打开失败：") + ShownText(path) + kLineEnd + QStringLiteral("错误原因：") + ShownText(reason) +
           kLineEnd;
}

QString SizeFailureText(const QString& path, const QString& reason) {
    return QStringLiteral("大小失败：") + ShownText(path) + kLineEnd + QStringLiteral("错误原因：") + ShownText(reason) +
           kLineEnd;
}

QString ReadFailureText(const QString& path, const QString& reason) {
    return QStringLiteral("读取失败：") + ShownText(path) + kLineEnd + QStringLiteral("错误原因：") + ShownText(reason) +
           kLineEnd;
}

QString StopText() { return QStringLiteral("取消操作！") + kLineEnd; }

QString DigestLine(DigestKind kind, const QString& valueText) {
    // valueText goes in as given, without ShownText.
    return QString::fromUtf8(DigestRowOf(kind).lineLabel) + valueText + kLineEnd;
}

QString DigestLines(DigestChoice choice, const DigestResults& results) {
    QString text;
    for (const DigestRow& row : kDigestTable)
        if (choice.Has(row.kind)) text += DigestLine(row.kind, results.LineText(row.kind));
    return text;
}

}  // namespace quorva
