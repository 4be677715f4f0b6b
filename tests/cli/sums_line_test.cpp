// Checksum-file lines as quorva-cli writes them, and the escapes they share
// with coreutils.

#include "cli/sums_line.h"

#include <gtest/gtest.h>

using namespace quorva;

namespace {

// Raw digest bytes, as FormatSumsLine takes them; kHex below is the same SHA-256 digest as the
// text a line must show.
const QByteArray kAbcSha256 = QByteArray::fromHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
const QByteArray kAbcCrc32 = QByteArray::fromHex("352441c2");
const char kHex[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Fields not named here keep the defaults of SumsFormat, so each constant differs from its style's
// plain form only in the flag it sets.
const SumsFormat kGnu{.style = SumsStyle::Gnu};
const SumsFormat kBinary{.style = SumsStyle::Gnu, .binary = true};
const SumsFormat kGnuZero{.style = SumsStyle::Gnu, .zero = true};
const SumsFormat kTag{.style = SumsStyle::Tag};
const SumsFormat kTagZero{.style = SumsStyle::Tag, .zero = true};
const SumsFormat kSfv{.style = SumsStyle::Sfv};
const SumsFormat kSfvZero{.style = SumsStyle::Sfv, .zero = true};

// Keeps a NUL inside or at the end of the text, which a QByteArray made from a bare pointer would
// cut off. The size must count that NUL: "x\ny 352441C2\0" is 3 + 1 + 8 + 1 = 13 bytes.
QByteArray Z(const char* text, std::size_t size) { return QByteArray(text, qsizetype(size)); }

}  // namespace

// GNU and tag lines that end in a line feed escape the name and open with a backslash to say so;
// zero-ended ones leave it raw. SFV has no escapes, so a backslash stays single and a name with a
// line break gets no line.
TEST(SumsLine, FormsForEveryStyle) {
    const QByteArray hex = kHex;
    const struct {
        SumsFormat format;
        DigestKind kind;
        const char* name;
        QByteArray digest;
        // Empty when the style cannot hold the name in a way that reads back.
        std::optional<QByteArray> line;
    } cases[] = {
        {kGnu, DigestKind::SHA256, "dir/a b", kAbcSha256, hex + "  dir/a b\n"},
        {kGnu, DigestKind::SHA256, "*star", kAbcSha256, hex + "  *star\n"},
        {kGnu, DigestKind::SHA256, "a\\b\nc\rd", kAbcSha256, "\\" + hex + "  a\\\\b\\nc\\rd\n"},
        {kBinary, DigestKind::SHA256, "bin", kAbcSha256, hex + " *bin\n"},
        {kGnuZero, DigestKind::SHA256, "a\\b\nc", kAbcSha256, hex + "  a\\b\nc" + '\0'},
        {kTag, DigestKind::SHA256, "中文", kAbcSha256, "SHA256 (中文) = " + hex + "\n"},
        {SumsFormat{.style = SumsStyle::Tag, .binary = true}, DigestKind::SHA256, "x", kAbcSha256, "SHA256 (x) = " + hex + "\n"},
        {kTag, DigestKind::CRC32, "x\ny", kAbcCrc32, "\\CRC32 (x\\ny) = 352441c2\n"},
        {kTagZero, DigestKind::CRC32, "x\ny", kAbcCrc32, Z("CRC32 (x\ny) = 352441c2\0", 23)},
        {kSfv, DigestKind::CRC32, "a b\\c", kAbcCrc32, "a b\\c 352441C2\n"},
        {kSfv, DigestKind::CRC32, "#hash", kAbcCrc32, "#hash 352441C2\n"},
        {kSfv, DigestKind::CRC32, "x\ny", kAbcCrc32, std::nullopt},
        {kSfv, DigestKind::CRC32, "x\ry", kAbcCrc32, std::nullopt},
        {kSfvZero, DigestKind::CRC32, "x\ny", kAbcCrc32, Z("x\ny 352441C2\0", 13)},
        {kSfv, DigestKind::CRC32, ";comment", kAbcCrc32, std::nullopt},
        // A reader drops U+FEFF opening a list as a byte order mark.
        {kSfv, DigestKind::CRC32, "\xEF\xBB\xBFzz", kAbcCrc32, std::nullopt},
        {kSfv, DigestKind::CRC32, "\xFF\xEF\xBB\xBFzz", kAbcCrc32, "\xFF\xEF\xBB\xBFzz 352441C2\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSumsLine(c.format, c.kind, c.name, c.digest), c.line) << c.name;
}

// The tag flag wins over the kind: CRC32 goes to SFV only without it.
TEST(SumsLine, StyleFollowsTagAndKind) {
    EXPECT_EQ(StyleFor(DigestKind::MD5, false), SumsStyle::Gnu);
    EXPECT_EQ(StyleFor(DigestKind::BLAKE2b, false), SumsStyle::Gnu);
    EXPECT_EQ(StyleFor(DigestKind::CRC32, false), SumsStyle::Sfv);
    EXPECT_EQ(StyleFor(DigestKind::CRC32, true), SumsStyle::Tag);
}

TEST(SumsLine, EscapesRoundTripAndBadEscapesAreRefused) {
    // "\\\\n" is two backslashes and an n: undoing the escapes in separate passes could turn its
    // end into a line feed, so they must be read left to right.
    for (const char* name : {"", "plain", "\\", "\\\\n", "\n\r\n", "end\\"}) {
        EXPECT_EQ(UnescapeName(View(EscapeName(name))), QByteArray(name)) << name;
    }
    // A backslash at the end, or before a character that no escape uses, refuses the whole name
    // instead of being kept as it is.
    for (const char* escaped : {"a\\", "a\\t", "\\x41", "\\ "}) EXPECT_EQ(UnescapeName(escaped), std::nullopt) << escaped;
    EXPECT_EQ(ShownName("a b"), "a b");
    EXPECT_EQ(ShownName("a\nb"), "\\a\\nb");
    EXPECT_EQ(VerdictLine("a\nb", "OK", false), "\\a\\nb: OK\n");
    // With the zero flag the name stays raw, without the opening backslash, and a NUL ends the
    // line.
    EXPECT_EQ(VerdictLine("a\nb", "FAILED", true), Z("a\nb: FAILED\0", 12));
}
