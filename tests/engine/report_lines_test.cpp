// The report lines, their values and the texts that replace a block.

#include "engine/report_lines.h"
#include "platform/file_reader.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorva;

// Three digits are kept and the rest cut off, never rounded up: 2147483647 is a hair under 2 GB
// and must read 1.99 GB. The unit changes at 1000 rather than 1024, so four digits never stand
// before KB: 1023999 is 999.99 KB and gives 999 KB, while 1024000 is 1000 KB and gives 0.97 MB.
// Plain bytes are the exception and run to 1023.
TEST(ReportLines, ShortSizeIsTruncatedBaseTwo) {
    const struct {
        qint64 size;
        const char* text;
    } cases[] = {
        {0, "0 字节"},          {532, "532 字节"},        {1023, "1023 字节"},
        {1024, "1.00 KB"},      {1340, "1.30 KB"},        {23506, "22.9 KB"},
        {1023999, "999 KB"},    {1024000, "0.97 MB"},     {2400016, "2.28 MB"},
        {2400000000, "2.23 GB"}, {2147483647, "1.99 GB"}, {4294967296, "4.00 GB"},
        {Q_INT64_C(1) << 50, "1.00 PB"}, {std::numeric_limits<qint64>::max(), "7.99 EB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatShortSize(c.size), QString::fromUtf8(c.text)) << c.size;
}

TEST(ReportLines, SizeLine) {
    EXPECT_EQ(GetFileSizeText(0), QStringLiteral("文件大小：0 字节 (0 字节)\r\n"));
    // 5000000000 / 2^30 is 4.656, cut to 4.65; the exact count in brackets keeps what the short
    // form drops.
    EXPECT_EQ(GetFileSizeText(5000000000), QStringLiteral("文件大小：4.65 GB (5000000000 字节)\r\n"));
}

// The short form is whatever follows the last slash, so a path ending in one gives an empty name
// but still a full line.
TEST(ReportLines, NameLineShowsNameOrWholePath) {
    const struct {
        const char* path;
        bool full;
        const char* line;
    } cases[] = {
        {"/data/report.txt", false, "文件名称：report.txt\r\n"},
        {"/data/report.txt", true, "文件名称：/data/report.txt\r\n"},
        {"report.txt", false, "文件名称：report.txt\r\n"},
        {"a:b/c:d.txt", false, "文件名称：c:d.txt\r\n"},  // ":" is an ordinary character
        {"dir/", false, "文件名称：\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileNameText(QString::fromUtf8(c.path), c.full), QString::fromUtf8(c.line)) << c.path;
}

// A name can never add a line: line breaks and control characters are shown by
// their control pictures in the name line and in the failure texts, and
// nothing else in the name changes.
TEST(ReportLines, HostileNamesAreShownNeverObeyed) {
    // The texts are UTF-16 because a lone surrogate such as U+DCFF has no valid UTF-8 form. A
    // control below U+0020 maps to U+2400 plus its code, so 0x0A becomes U+240A; DEL has its own
    // U+2421, and U+0085, U+2028 and U+2029 share U+2424. The last row holds direct neighbours of
    // those three, to catch a range that is one too wide.
    const struct {
        const char16_t* name;
        const char16_t* shown;
    } cases[] = {
        {u"evil\nMD5     ：D41D8CD98F00B204E9800998ECF8427E", u"evil\u240AMD5     ：D41D8CD98F00B204E9800998ECF8427E"},
        {u"crlf\r\nname", u"crlf\u240D\u240Aname"},
        {u"tab\tname", u"tab\u2409name"},
        {u"esc\x1b[31mred", u"esc\u241B[31mred"},
        {u"line\u2028para\u2029next\u0085", u"line\u2424para\u2424next\u2424"},
        {u"\x01" u"del\x7f\x1f", u"\u2401del\u2421\u241F"},
        // Left alone: a whole digest line without a break, a byte that is not
        // UTF-8 (carried as U+DCFF), other characters around the controls.
        {u"MD5     ：D41D8CD98F00B204E9800998ECF8427E", u"MD5     ：D41D8CD98F00B204E9800998ECF8427E"},
        {u"bad-\xDCFF-\u00A0\u0084\u2027\u202A", u"bad-\xDCFF-\u00A0\u0084\u2027\u202A"},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        const QString shown = QString::fromUtf16(c.shown);
        // The folder carries an escape too, so the full form must clean the whole path and not
        // just its last part.
        const QString path = QStringLiteral("/in\x1b/") + name;
        EXPECT_EQ(ShownText(name), shown);
        EXPECT_EQ(GetFileNameText(path, false), QStringLiteral("文件名称：") + shown + kLineEnd);
        EXPECT_EQ(GetFileNameText(path, true), QStringLiteral("文件名称：/in\u241B/") + shown + kLineEnd);
        const QString failure = OpenFailureText(path, QStringLiteral("Bad\nreason"));
        EXPECT_EQ(failure, QStringLiteral("打开失败：/in\u241B/") + shown + kLineEnd +
                               QStringLiteral("错误原因：Bad\u240Areason") + kLineEnd);
        // Two lines, each ended by CR and LF, make four break characters; a break leaking from the
        // name would raise the count. The empty reason still gets its line.
        for (const QString& text : {SizeFailureText(path, {}), ReadFailureText(path, {})})
            EXPECT_EQ(text.count(u'\n') + text.count(u'\r'), 4) << text.toStdString();
    }
}

TEST(ReportLines, TimeTextIsTwentyFourHourWithMinutesAfterTheHour) {
    // 2024-03-05 14:07:09 and 00:05 of the same day, as local seconds.
    const qint64 day = 19787 * qint64(86400);
    EXPECT_EQ(FormatLocalTime(day + 14 * 3600 + 7 * 60 + 9), QStringLiteral("2024年03月05日，14:07:09"));
    EXPECT_EQ(FormatLocalTime(day + 5 * 60), QStringLiteral("2024年03月05日，00:05:00"));
    // Seconds before 1970 must round down to the day before: -1 is day -1 at second 86399, not a
    // negative time on 1 January.
    EXPECT_EQ(FormatLocalTime(-1), QStringLiteral("1969年12月31日，23:59:59"));
    EXPECT_EQ(FormatLocalTime(-62135596800), QStringLiteral("0001年01月01日，00:00:00"));
    EXPECT_EQ(FormatLocalTime(253402300799), QStringLiteral("9999年12月31日，23:59:59"));
    // The accepted range is years 1 to 9999, both ends included; one second beyond either gives an
    // empty string.
    EXPECT_EQ(FormatLocalTime(253402300800), QString());  // year 10000: no time line
    EXPECT_EQ(FormatLocalTime(-62135596801), QString());  // year 0
}

TEST(ReportLines, TimeLineFromTheOpenFileUsesTodaysOffset) {
    test::TempFolder folder;
    const QString path = folder.Write("t.txt", "x");
    const QByteArray bytes = path.toUtf8();
    // The access time is left as it was. The .9 second must be dropped, since rounding would show
    // 14:07:10.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1709647629, 900000000}};  // 2024-03-05 14:07:09.9 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, bytes.constData(), times, 0), 0);
    const ReadableFile file = ReadableFile::Open(path);
    ASSERT_TRUE(file.IsOpen());
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // From here the checks are EXPECT, which does not leave the test, so the TZ reset at the end
    // is reached even after a mismatch.
    EXPECT_EQ(GetFileTimeText(file.ModifiedSeconds()), QStringLiteral("修改时间：2024年03月05日，14:07:09\r\n"));
    ::setenv("TZ", "Asia/Shanghai", 1);  // +8 all year
    ::tzset();
    // The same open file is asked again, so only the zone differs: 14:07 plus 8 hours is 22:07.
    EXPECT_EQ(GetFileTimeText(file.ModifiedSeconds()), QStringLiteral("修改时间：2024年03月05日，22:07:09\r\n"));
    ::unsetenv("TZ");
    ::tzset();
}

TEST(ReportLines, FailureAndStopTexts) {
    EXPECT_EQ(OpenFailureText("/x/y", "No such file or directory"),
              QStringLiteral("打开失败：/x/y\r\n错误原因：No such file or directory\r\n"));
    EXPECT_EQ(SizeFailureText("y", ""), QStringLiteral("大小失败：y\r\n错误原因：\r\n"));
    EXPECT_EQ(ReadFailureText("y", "Input/output error"), QStringLiteral("读取失败：y\r\n错误原因：Input/output error\r\n"));
    EXPECT_EQ(StopText(), QStringLiteral("取消操作！\r\n"));
    EXPECT_EQ(DigestLine(DigestKind::MD5, "AB"), QStringLiteral("MD5     ：AB\r\n"));
    EXPECT_EQ(DigestLine(DigestKind::SHA1, "AB"), QStringLiteral("SHA1    ：AB\r\n"));
    EXPECT_EQ(DigestLine(DigestKind::CRC32, "AB"), QStringLiteral("CRC32   ：AB\r\n"));
    // Every label is eight columns wide before its colon, so the values line up.
    for (const DigestRow& row : kDigestTable) {
        const QString label = DigestLine(row.kind, QString());
        // MD5 is padded with five spaces to reach column 8. A title longer than eight characters
        // would push the colon along and fail here.
        EXPECT_EQ(label.indexOf(u'：'), 8) << row.name;
        EXPECT_TRUE(label.startsWith(QString::fromLatin1(row.title))) << row.name;
    }
}
