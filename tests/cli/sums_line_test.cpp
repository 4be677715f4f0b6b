// Checksum-file lines as quorva-cli writes them, and the escapes they share
// with coreutils.

#include "cli/sums_line.h"

#include <gtest/gtest.h>

using namespace quorva;

namespace {

const QByteArray kAbcSha256 = QByteArray::fromHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
const QByteArray kAbcCrc32 = QByteArray::fromHex("352441c2");

}  // namespace

TEST(SumsLine, FormsForEveryStyle) {
    const struct {
        SumsStyle style;
        DigestKind kind;
        const char* name;
        QByteArray digest;
        std::optional<QByteArray> line;
    } cases[] = {
        {SumsStyle::Gnu, DigestKind::SHA256, "dir/a b", kAbcSha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  dir/a b\n"},
        {SumsStyle::Gnu, DigestKind::SHA256, "*star", kAbcSha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  *star\n"},
        {SumsStyle::Gnu, DigestKind::SHA256, "a\\b\nc\rd", kAbcSha256, "\\ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  a\\\\b\\nc\\rd\n"},
        {SumsStyle::Tag, DigestKind::SHA256, "中文", kAbcSha256, "SHA256 (中文) = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"},
        {SumsStyle::Tag, DigestKind::CRC32, "x\ny", kAbcCrc32, "\\CRC32 (x\\ny) = 352441c2\n"},
        {SumsStyle::Sfv, DigestKind::CRC32, "a b\\c", kAbcCrc32, "a b\\c 352441C2\n"},
        {SumsStyle::Sfv, DigestKind::CRC32, "x\ny", kAbcCrc32, std::nullopt},
        {SumsStyle::Sfv, DigestKind::CRC32, "x\ry", kAbcCrc32, std::nullopt},
        {SumsStyle::Sfv, DigestKind::CRC32, ";comment", kAbcCrc32, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSumsLine(c.style, c.kind, c.name, c.digest), c.line) << c.name;
}

TEST(SumsLine, StyleFollowsTagAndKind) {
    EXPECT_EQ(StyleFor(DigestKind::MD5, false), SumsStyle::Gnu);
    EXPECT_EQ(StyleFor(DigestKind::CRC32, false), SumsStyle::Sfv);
    EXPECT_EQ(StyleFor(DigestKind::CRC32, true), SumsStyle::Tag);
}

TEST(SumsLine, EscapesRoundTripAndBadEscapesAreRefused) {
    for (const char* name : {"", "plain", "\\", "\\\\n", "\n\r\n", "end\\"}) {
        EXPECT_EQ(UnescapeName(View(EscapeName(name))), QByteArray(name)) << name;
    }
    for (const char* escaped : {"a\\", "a\\t", "\\x41", "\\ "}) EXPECT_EQ(UnescapeName(escaped), std::nullopt) << escaped;
    EXPECT_EQ(ShownName("a b"), "a b");
    EXPECT_EQ(ShownName("a\nb"), "\\a\\nb");
}
