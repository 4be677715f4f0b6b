// Known answers from the GB 2312 / GBK code chart (啊 is B0A1, the first
// hanzi; 0x80 is the euro sign in code page 936).
#include "platform/ansi_codec.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

struct TCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

class AnsiCodecTable : public ::testing::TestWithParam<TCase> {};

TEST_P(AnsiCodecTable, ConvertsToCodePage936) {
    EXPECT_EQ(quorva::ToAnsiCodePage(GetParam().text).toHex(), GetParam().bytes.toHex());
}

INSTANTIATE_TEST_SUITE_P(
    KnownAnswers, AnsiCodecTable,
    ::testing::Values(
        TCase{"Empty", QString(), QByteArray()},
        TCase{"AsciiAndLineBreaks", QStringLiteral("MD5     ：\r\n"), Hex("4d44352020202020a3ba0d0a")},
        TCase{"FirstHanzi", QStringLiteral("啊"), Hex("b0a1")},
        TCase{"ReportLabel", QStringLiteral("文件名称："), Hex("cec4bcfec3fbb3c6a3ba")},
        TCase{"EuroSign", QStringLiteral("€"), Hex("80")},
        TCase{"IdeographicSpace", QStringLiteral("\u3000"), Hex("a1a1")},
        TCase{"ThaiLacking", QStringLiteral("aกb"), QByteArray("a?b")},
        TCase{"HangulLacking", QStringLiteral("한국.txt"), QByteArray("??.txt")},
        // A character outside the BMP is one character: one "?", not two.
        TCase{"SurrogatePairLacking", QStringLiteral("x\U0001F600y"), QByteArray("x?y")},
        TCase{"LoneLowSurrogate", QStringLiteral("a") + QChar(0xDC80) + u'b', QByteArray("a?b")},
        TCase{"LoneHighSurrogateInside", QStringLiteral("a") + QChar(0xD83D) + u'b', QByteArray("a?b")},
        TCase{"LoneHighSurrogateAtEnd", QStringLiteral("文") + QChar(0xD83D), Hex("cec43f")}),
    [](const ::testing::TestParamInfo<TCase>& info) { return info.param.name; });

// A long text with lacking characters spread through it converts like the
// concatenation of its pieces: nothing is lost or duplicated around a "?".
TEST(AnsiCodec, LongMixedTextEqualsItsPieces) {
    const QString piece = QStringLiteral("文件名称：/tmp/한-ก-\U0001F600.bin\r\n");
    const QByteArray pieceBytes = quorva::ToAnsiCodePage(piece);
    QString text;
    QByteArray expected;
    for (int i = 0; i < 20000; ++i) {
        text += piece;
        expected += pieceBytes;
    }
    EXPECT_EQ(quorva::ToAnsiCodePage(text), expected);
    EXPECT_EQ(pieceBytes, Hex("cec4bcfec3fbb3c6a3ba") + QByteArray("/tmp/?-?-?.bin\r\n"));
}

}  // namespace
