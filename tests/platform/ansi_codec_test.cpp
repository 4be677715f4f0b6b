// The saved results' encoding. Known answers from the GB 2312 / GBK code
// chart (啊 is B0A1, the first hanzi) and the GB 18030-2005 four-byte ranges
// (as Python's and ICU's gb18030 codecs give them).
#include "platform/ansi_codec.h"

#include <gtest/gtest.h>

#include <QString>

#include <iconv.h>

namespace {

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// bytes in the code named `from`, as UTF-16 text through iconv; a "<...>"
// text when iconv refuses them, so that a failed decode never looks equal.
QString Decode(const QByteArray& bytes, const char* from) {
    iconv_t handle = iconv_open("UTF-16LE", from);
    if (handle == reinterpret_cast<iconv_t>(-1)) return QStringLiteral("<no iconv>");
    QByteArray out(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t done = iconv(handle, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(handle);
    if (done == size_t(-1)) return QStringLiteral("<iconv stopped at byte %1>").arg(bytes.size() - qsizetype(inLeft));
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(out.constData()),
                              (out.size() - qsizetype(outLeft)) / 2);
}

// The text as code page 936 wrote it before: the bytes a code page 936 text saves as.
QByteArray CodePage936(const QString& text) {
    iconv_t handle = iconv_open("CP936", "UTF-16LE");
    QByteArray out(text.size() * 2, '\0');
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.data()));
    size_t inLeft = size_t(text.size()) * 2;
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const bool whole = iconv(handle, &in, &inLeft, &outPtr, &outLeft) != size_t(-1);
    iconv_close(handle);
    return whole ? out.left(out.size() - qsizetype(outLeft)) : QByteArray("<not 936>");
}

struct TableCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

class Gb18030Table : public ::testing::TestWithParam<TableCase> {};

// Every text with a character in it decodes back to itself, too.
TEST_P(Gb18030Table, EncodesAndDecodesBack) {
    const QByteArray bytes = quorva::ToGb18030(GetParam().text);
    EXPECT_EQ(bytes.toHex(' '), GetParam().bytes.toHex(' '));
    if (!bytes.contains('?')) {
        EXPECT_EQ(Decode(bytes, "GB18030"), GetParam().text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    KnownAnswers, Gb18030Table,
    ::testing::Values(
        TableCase{"Empty", QString(), QByteArray()},
        // Characters of code page 936: its own bytes.
        TableCase{"AsciiAndLineBreaks", QStringLiteral("MD5     ：\r\n"), Hex("4d44352020202020a3ba0d0a")},
        TableCase{"FirstHanzi", QStringLiteral("啊"), Hex("b0a1")},
        TableCase{"ReportLabel", QStringLiteral("文件名称："), Hex("cec4bcfec3fbb3c6a3ba")},
        TableCase{"IdeographicSpace", QStringLiteral("\u3000"), Hex("a1a1")},
        // The one character whose bytes change: 936's single byte 80 is no
        // GB18030 character.
        TableCase{"EuroSign", QStringLiteral("€"), Hex("a2e3")},
        // Characters 936 lacks, which it turned into "?".
        TableCase{"LatinDoubleAcute", QStringLiteral("Főtanúsítvány.crt"),
              QByteArray("F") + Hex("81309332") + "tan" + Hex("a8b2") + "s" + Hex("a8aa") + "tv" + Hex("a8a2") +
                  "ny.crt"},
        TableCase{"Emoji", QStringLiteral("x\U0001F600y"), QByteArray("x") + Hex("9439fc36") + "y"},
        TableCase{"ControlPictures", QStringLiteral("a\u240A\u2400b"), QByteArray("a") + Hex("8137843081378330") + "b"},
        TableCase{"HangulAndThai", QStringLiteral("한ก"), Hex("833684338132ce39")},
        TableCase{"C1Control", QStringLiteral("\u0080"), Hex("81308130")},
        // Units that are no character: one "?" each.
        TableCase{"LoneLowSurrogate", QStringLiteral("a") + QChar(0xDC80) + u'b', QByteArray("a?b")},
        TableCase{"LoneHighSurrogateInside", QStringLiteral("a") + QChar(0xD83D) + u'b', QByteArray("a?b")},
        TableCase{"LoneHighSurrogateAtEnd", QStringLiteral("文") + QChar(0xD83D), Hex("cec43f")}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

// Every character of code page 936 but the euro sign: the bytes 936 gave, so
// a pane that only holds such characters saves exactly as it always did.
TEST(Gb18030, CodePage936TextKeepsItsBytes) {
    QString text;
    for (char32_t code = 1; code < 0x10000; ++code) {
        if (QChar::isSurrogate(code) || code == U'€') continue;
        const QString character{QChar(char16_t(code))};
        if (CodePage936(character) != "<not 936>") text += character;
    }
    ASSERT_GT(text.size(), 21000);  // GBK's 21,886 characters, ASCII and the rest
    EXPECT_TRUE(quorva::ToGb18030(text) == CodePage936(text));
}

// Every Unicode character comes back whole, but for the private use area,
// where GB18030-2022 (the C library's table) gave up two dozen code points.
TEST(Gb18030, EveryCharacterDecodesBack) {
    QString text;
    for (char32_t code = 1; code <= 0x10FFFF; ++code) {
        if (QChar::isSurrogate(code) || (code >= 0xE000 && code <= 0xF8FF)) continue;
        text += QString::fromUcs4(&code, 1);
    }
    const QByteArray bytes = quorva::ToGb18030(text);
    // No byte of a multi-byte character is 3F, so every "?" is one in the text.
    EXPECT_EQ(bytes.count('?'), 1);
    EXPECT_TRUE(Decode(bytes, "GB18030") == text);
}

}  // namespace
