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
