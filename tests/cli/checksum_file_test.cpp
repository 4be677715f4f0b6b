// The checksum-file reader: every line form its peers write, the lines it must
// refuse, and the splitting of a stream into lines.

#include "cli/checksum_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorva;

namespace {

// The tests here use these digests as text and never hash anything, so what matters is their
// length: 32, 40, 64 and 128 hex digits, and 8 for the CRC. On a line without a tag or a kind
// given by the file, that length picks the algorithm.
const std::string kMd5 = "900150983cd24fb0d6963f7d28e17f72";  // "abc"
const std::string kSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
const std::string kSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kSha512 =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";
const std::string kCrc = "352441C2";

struct Lines {
    std::vector<std::string> lines;
    std::vector<bool> tooLong;
};

// Feeds the stream in chunks of piece bytes, the last one cut to what is left. piece must be above
// zero or the loop never ends; an empty stream reaches Finish() without a single Feed().
Lines Split(const std::string& stream, std::size_t piece) {
    Lines out;
    LineSplitter splitter([&](std::string_view line, bool tooLong) {
        out.lines.emplace_back(line);
        out.tooLong.push_back(tooLong);
    });
    for (std::size_t at = 0; at < stream.size(); at += piece)
        splitter.Feed(stream.data() + at, std::min(piece, stream.size() - at));
    // Needed for a last line without a line feed, such as "last" or "end" in the tests below.
    splitter.Finish();
    return out;
}

}  // namespace

TEST(ChecksumFile, ReadsEveryForm) {
    const struct {
        std::string line;
        // The algorithm the checksum file stands for, or empty when it gives none. It changes the
        // reading: with CRC32 given, "deadbeef  cafebabe" has its digest at the end, and only the
        // second space is the separator, so the name is "deadbeef " with one space kept.
        std::optional<DigestKind> fileKind;
        DigestKind kind;
        QByteArray name;
        std::string hex;
    } cases[] = {
        {kSha256 + "  a b", {}, DigestKind::SHA256, "a b", kSha256},
        {kSha256 + " *bin", {}, DigestKind::SHA256, "bin", kSha256},
        {kSha256 + "  *star", {}, DigestKind::SHA256, "*star", kSha256},
        {"\\" + kMd5 + "  new\\nline\\\\x\\r", {}, DigestKind::MD5, "new\nline\\x\r", kMd5},
        {kSha1 + "  x", {}, DigestKind::SHA1, "x", kSha1},
        {kSha512 + "  x", {}, DigestKind::SHA512, "x", kSha512},
        {"  " + kMd5 + "  lead", {}, DigestKind::MD5, "lead", kMd5},
        {"deadbeef  crc", {}, DigestKind::CRC32, "crc", "deadbeef"},
        {"MD5 (a) = b) = " + kMd5, {}, DigestKind::MD5, "a) = b", kMd5},
        {"SHA256(x) = " + kSha256, {}, DigestKind::SHA256, "x", kSha256},
        {"\\SHA1 (back\\\\slash) = " + kSha1, {}, DigestKind::SHA1, "back\\slash", kSha1},
        {"CRC32 (x) = " + kCrc, {}, DigestKind::CRC32, "x", kCrc},
        // A tag wins over the file's extension.
        {"SHA512 (x) = " + kSha512, DigestKind::MD5, DigestKind::SHA512, "x", kSha512},
        {"中文 名 " + kCrc, {}, DigestKind::CRC32, "中文 名", kCrc},
        {"deadbeef  cafebabe", DigestKind::CRC32, DigestKind::CRC32, "deadbeef ", "cafebabe"},
        {"*star " + kCrc, DigestKind::CRC32, DigestKind::CRC32, "*star", kCrc},
        {kSha256 + "  x", DigestKind::SHA256, DigestKind::SHA256, "x", kSha256},
        {std::string(kSha256).replace(0, 8, "BA7816BF") + "  upper", {}, DigestKind::SHA256, "upper", kSha256},
    };
    for (const auto& c : cases) {
        const ChecksumLine parsed = ParseChecksumLine(c.line, c.fileKind);
        ASSERT_EQ(parsed.kind, ChecksumLine::Kind::Entry) << c.line << ": " << (parsed.problem ? parsed.problem : "");
        EXPECT_EQ(parsed.digestKind, c.kind) << c.line;
        EXPECT_EQ(parsed.name, c.name) << c.line;
        // fromHex takes either case, so the line that starts with "BA7816BF" must give the same
        // bytes as its lower-case form.
        EXPECT_EQ(parsed.digest, QByteArray::fromHex(QByteArray::fromStdString(c.hex))) << c.line;
    }
}

TEST(ChecksumFile, RefusesBadLinesWithAReason) {
    const struct {
        // Putting "zz" for two digits keeps the length at 32, so the complaint must be about
        // hexadecimal; substr(1) leaves 63 good digits, so there it must be about the length.
        std::string line;
        std::optional<DigestKind> fileKind;
        // Compared word for word; checksum_modes_test.cpp expects some of the same texts in the
        // program's messages.
        const char* problem;
    } cases[] = {
        {kSha256.substr(1) + "  short", {}, "the digest's length fits no algorithm"},
        {kSha256 + "  x", DigestKind::MD5, "the digest's length does not fit its algorithm"},
        {kMd5 + "  x", DigestKind::CRC32, "an SFV line must end in a space and 8 hex digits"},
        {"SHA256 (x) = " + kMd5, {}, "the digest's length does not fit its algorithm"},
        {"zz" + kMd5.substr(2) + "  x", {}, "the digest is not hexadecimal"},
        {"MD5 (x) = zz" + kMd5.substr(2), {}, "the digest is not hexadecimal"},
        {kMd5 + "x", {}, "no separator between the digest and the name"},
        {kMd5 + " x", {}, "the digest is not followed by two spaces or \" *\""},
        {kMd5 + "  ", {}, "no name after the digest"},
        {"MD5 () = " + kMd5, {}, "no name after the digest"},
        {"MD5 (x = " + kMd5, {}, "a tag line without \") = \""},
        {"MD5 (x) " + kMd5, {}, "a tag line without \") = \""},
        {"\\" + kMd5 + "  bad\\tescape", {}, "a backslash in the name escapes nothing it may"},
        {"   ", {}, "no separator between the digest and the name"},
        {std::string("\x01\xff\x80\0junk", 8), {}, "no separator between the digest and the name"},
        {"name x2345678", DigestKind::CRC32, "the digest is not hexadecimal"},
    };
    for (const auto& c : cases) {
        const ChecksumLine parsed = ParseChecksumLine(c.line, c.fileKind);
        ASSERT_EQ(parsed.kind, ChecksumLine::Kind::Bad) << c.line;
        EXPECT_STREQ(parsed.problem, c.problem) << c.line;
    }
    // An empty line is skipped, but a line of three spaces is bad, as the table above shows.
    for (const char* skipped : {"", "# comment", "; SFV comment"})
        EXPECT_EQ(ParseChecksumLine(skipped, {}).kind, ChecksumLine::Kind::Skipped) << skipped;
}

TEST(ChecksumFile, AlgorithmFromTheFileName) {
    EXPECT_EQ(KindFromFileName("x/SUMS.SHA256"), DigestKind::SHA256);
    EXPECT_EQ(KindFromFileName("a.md5"), DigestKind::MD5);
    EXPECT_EQ(KindFromFileName("a.sha1"), DigestKind::SHA1);
    EXPECT_EQ(KindFromFileName("a.sha512"), DigestKind::SHA512);
    EXPECT_EQ(KindFromFileName("a.sfv"), DigestKind::CRC32);
    EXPECT_EQ(KindFromFileName("a.crc32"), std::nullopt);
    EXPECT_EQ(KindFromFileName("SHA256SUMS"), DigestKind::SHA256);
    EXPECT_EQ(KindFromFileName("x/B2SUMS"), DigestKind::BLAKE2b);
    EXPECT_EQ(KindFromFileName("a.b2"), DigestKind::BLAKE2b);
    EXPECT_EQ(KindFromFileName("SHA384SUMS"), DigestKind::SHA384);
    EXPECT_EQ(KindFromFileName("a.sha3-256"), DigestKind::SHA3_256);
    // The whole base name has to match, not just its end.
    EXPECT_EQ(KindFromFileName("NOTSHA256SUMS"), std::nullopt);
    // Only the last path component counts, so a folder's extension gives no algorithm.
    EXPECT_EQ(KindFromFileName("dir.md5/SUMS"), std::nullopt);
}

TEST(ChecksumFile, SplitsLinesWhateverThePieces) {
    // The literal is split after \xBF because the f of "first" is a hex digit and would be read as
    // part of the escape. Only one carriage return goes with the line feed, so "third\r\r\n" keeps
    // the other.
    const std::string stream = "\xEF\xBB\xBF" "first\r\nsecond\n\nthird\r\r\nlast";
    const std::vector<std::string> expected{"first", "second", "", "third\r", "last"};
    // Single bytes cut the byte order mark and the CR LF pair apart between chunks; pieces of 7
    // leave a last chunk of 2 of the 30 bytes.
    for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(7), stream.size()}) {
        EXPECT_EQ(Split(stream, piece).lines, expected) << piece;
    }
    // A byte order mark only counts at the very start.
    EXPECT_EQ(Split("a\n\xEF\xBB\xBF" "b\n", 3).lines, (std::vector<std::string>{"a", "\xEF\xBB\xBF" "b"}));
    EXPECT_TRUE(Split("", 1).lines.empty());
}

TEST(ChecksumFile, LongLinesAreReportedNotKept) {
    const std::string limit(kMaxChecksumLineBytes, 'a');
    // Four lines around the limit: one exactly at it, whose CR LF does not count, one of 1 MiB,
    // one a single byte over, and a short one that shows the splitter recovers.
    const std::string stream = limit + "\r\n" + std::string(1 << 20, 'b') + "\n" + limit + "b\nend";
    for (std::size_t piece : {std::size_t(4096), stream.size()}) {
        const Lines split = Split(stream, piece);
        ASSERT_EQ(split.lines.size(), 4u) << piece;
        EXPECT_EQ(split.lines[0], limit);
        EXPECT_EQ(split.tooLong, (std::vector<bool>{false, true, true, false})) << piece;
        EXPECT_EQ(split.lines[3], "end");
    }
}
