// Every byte string survives the trip through the UTF-16 path and back.

#include "platform/path_codec.h"

#include <gtest/gtest.h>

using namespace quorva;

TEST(PathCodec, ValidUtf8IsOrdinaryText) {
    EXPECT_EQ(PathFromBytes("/tmp/校验.txt"), QStringLiteral("/tmp/校验.txt"));
    EXPECT_EQ(PathFromBytes("\xF0\x9F\x98\x80"), QString::fromUtf8("\xF0\x9F\x98\x80"));
}

TEST(PathCodec, InvalidBytesRoundTrip) {
    const QByteArray cases[] = {
        "\xff", "a\xfe" "b", "\xc3", "\xc3(", "\xe6\x96", "\xed\xa0\x80",  // truncated, surrogate
        "\xc0\xaf",                                                        // overlong "/"
        "\xf4\x90\x80\x80",                                                // past U+10FFFF
        "mixed-校-\x80-\xbf",
    };
    for (const QByteArray& bytes : cases) {
        const QString path = PathFromBytes(bytes);
        EXPECT_EQ(PathToBytes(path), bytes) << bytes.toHex().constData();
        EXPECT_FALSE(path.contains(QChar::ReplacementCharacter));
    }
    EXPECT_EQ(PathFromBytes("\xff").at(0).unicode(), 0xDCFF);
}

TEST(PathCodec, EveryByteRoundTrips) {
    QByteArray all;
    for (int b = 1; b < 256; ++b) all += char(b);
    EXPECT_EQ(PathToBytes(PathFromBytes(all)), all);
}

// A byte order mark is an ordinary character of a name: dropping it would
// open "zz" for "\uFEFFzz". Each name must come back byte for byte and decode
// to the characters its bytes spell.
TEST(PathCodec, ByteOrderMarksAndEveryCodePointSurvive) {
    const QByteArray bom = "\xEF\xBB\xBF";
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {bom + "zz", QStringLiteral("\uFEFFzz")},
        {"\xff" + bom + "zz", QChar(char16_t(0xDCFF)) + QStringLiteral("\uFEFFzz")},
        {"d/" + bom + "zz", QStringLiteral("d/\uFEFFzz")},
        {"a" + bom + "b" + bom, QStringLiteral("a\uFEFFb\uFEFF")},
        {bom, QStringLiteral("\uFEFF")},
        {bom + bom, QStringLiteral("\uFEFF\uFEFF")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathFromBytes(c.bytes), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(PathToBytes(c.text), c.bytes) << c.bytes.toHex().constData();
    }
    // Every scalar value, in one name and each on its own after an invalid byte.
    QByteArray all;
    for (char32_t code = 1; code <= 0x10FFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        all += QString::fromUcs4(&code, 1).toUtf8();
    }
    const QString text = PathFromBytes(all);
    EXPECT_EQ(text, QString::fromUtf8(all));  // no mark at its start, so Qt decodes it whole
    EXPECT_EQ(PathToBytes(text), all);
    // U+10080's second half, DC80, is also how the byte 0x80 is carried.
    for (char32_t code : {char32_t(0xFEFF), char32_t(0xFFFE), char32_t(0x10FFFF), char32_t(0x10080), char32_t(0x100FF),
                          char32_t(0x80), char32_t(0x7F)}) {
        const QByteArray name = "\x80" + QString::fromUcs4(&code, 1).toUtf8();
        EXPECT_EQ(PathToBytes(PathFromBytes(name)), name) << std::uint32_t(code);
    }
}
