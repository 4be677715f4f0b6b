// The list reader: every line form its peers write, the lines it must
// refuse, how a line's algorithm is chosen, and the splitting of a stream into
// lines.

#include "cli/list_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorva;

namespace {

const std::string kMd5 = "900150983cd24fb0d6963f7d28e17f72";  // "abc"
const std::string kSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
const std::string kSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kSha384 =
    "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7";
const std::string kSha512 =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";
const std::string kCrc = "352441C2";

const ListForm kUnknown{};
const ListForm kSfvList{.kind = DigestKind::CRC32};
const ListForm kMd5List{.kind = DigestKind::MD5};
const ListForm kSha256List{.kind = DigestKind::SHA256};
const ListForm kDashA512{.kind = DigestKind::SHA512, .forced = true};
const ListForm kZero{.kind = std::nullopt, .zero = true};

ListLine ParseOne(const std::string& line, const ListForm& form) { return ListLineParser(form).Parse(line); }

std::vector<std::string> Split(const std::string& stream, std::size_t piece, char end = '\n') {
    std::vector<std::string> lines;
    LineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); }, end);
    for (std::size_t at = 0; at < stream.size(); at += piece)
        splitter.Feed(stream.data() + at, std::min(piece, stream.size() - at));
    splitter.Finish();
    return lines;
}

}  // namespace

TEST(ListLines, ReadsEveryForm) {
    const struct {
        std::string line;
        ListForm form;
        DigestKind kind;
        QByteArray name;
        std::string hex;
    } cases[] = {
        {kSha256 + "  a b", kUnknown, DigestKind::SHA256, "a b", kSha256},
        {kSha256 + " *bin", kUnknown, DigestKind::SHA256, "bin", kSha256},
        {kSha256 + "  *star", kUnknown, DigestKind::SHA256, "*star", kSha256},
        {kSha256 + "\t a", kUnknown, DigestKind::SHA256, "a", kSha256},
        {kSha256 + " single", kUnknown, DigestKind::SHA256, "single", kSha256},  // BSD md5 -r
        {"\\" + kMd5 + "  new\\nline\\\\x\\r", kUnknown, DigestKind::MD5, "new\nline\\x\r", kMd5},
        {kSha1 + "  x", kUnknown, DigestKind::SHA1, "x", kSha1},
        {kSha384 + "  x", kUnknown, DigestKind::SHA384, "x", kSha384},
        {kSha512 + "  x", kUnknown, DigestKind::SHA512, "x", kSha512},
        {"  " + kMd5 + "  lead", kUnknown, DigestKind::MD5, "lead", kMd5},
        {"deadbeef  crc", kUnknown, DigestKind::BLAKE2b, "crc", "deadbeef"},  // b2sum -l 32; CRC-32 only if named
        // b2sum -l writes any length; its tag names the length in bits.
        {"27  x", kUnknown, DigestKind::BLAKE2b, "x", "27"},
        {"BLAKE2b-256 (x) = " + kSha256, kUnknown, DigestKind::BLAKE2b, "x", kSha256},
        // In a list named SFV its form comes first, a tag-like name included.
        {"XXH32 (x) = 994d9585", kSfvList, DigestKind::CRC32, "XXH32 (x) =", "994d9585"},
        {kSha256 + "  x", ListForm{.kind = DigestKind::BLAKE2b}, DigestKind::BLAKE2b, "x", kSha256},
        // xxhsum's lines.
        {"XXH64 (x) = e4c191d091bd8853", kUnknown, DigestKind::XXH64, "x", "e4c191d091bd8853"},
        {"XXH3 (x) = 99fc819aaba2462a", kUnknown, DigestKind::XXH3, "x", "99fc819aaba2462a"},
        {"XXH128 (x) = " + kMd5, kUnknown, DigestKind::XXH128, "x", kMd5},
        {kMd5 + "  x", ListForm{.kind = DigestKind::XXH128}, DigestKind::XXH128, "x", kMd5},
        // base64, as cksum --base64 writes it, in every form.
        {"ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=  x", kUnknown, DigestKind::SHA256, "x", kSha256},
        {"SHA256 (x) = ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=", kUnknown, DigestKind::SHA256, "x", kSha256},
        {"kAFQmDzST7DWlj99KOF/cg==  x", kMd5List, DigestKind::MD5, "x", kMd5},
        {"kAFQmDzST7DWlj99KOF/cg== *x", ListForm{.kind = DigestKind::MD5, .forced = true}, DigestKind::MD5, "x", kMd5},
        // Tags as coreutils and rhash spell them, rhash's padding included.
        {"MD5 (a) = b) = " + kMd5, kUnknown, DigestKind::MD5, "a) = b", kMd5},
        {"MD5   (x) = " + kMd5, kUnknown, DigestKind::MD5, "x", kMd5},
        {"SHA256(x)= " + kSha256, kUnknown, DigestKind::SHA256, "x", kSha256},
        {"SHA384 (x) = " + kSha384, kUnknown, DigestKind::SHA384, "x", kSha384},
        {"SHA3-256 (x) = " + kSha256, kUnknown, DigestKind::SHA3_256, "x", kSha256},
        {"SHA3-512 (x) = " + kSha512, kUnknown, DigestKind::SHA3_512, "x", kSha512},
        {"BLAKE2b (x) = " + kSha512, kUnknown, DigestKind::BLAKE2b, "x", kSha512},
        {"BLAKE2b-512 (x) = " + kSha512, kUnknown, DigestKind::BLAKE2b, "x", kSha512},
        {"BLAKE2B (x) = " + kSha512, kUnknown, DigestKind::BLAKE2b, "x", kSha512},
        {"\\SHA1 (back\\\\slash) = " + kSha1, kUnknown, DigestKind::SHA1, "back\\slash", kSha1},
        {"CRC32 (x) = " + kCrc, kUnknown, DigestKind::CRC32, "x", kCrc},
        // A tag wins over the file's name, and the name over the length.
        {"SHA512 (x) = " + kSha512, kMd5List, DigestKind::SHA512, "x", kSha512},
        {kSha256 + "  x", kSha256List, DigestKind::SHA256, "x", kSha256},
        {kSha512 + "  x", ListForm{.kind = DigestKind::BLAKE2b}, DigestKind::BLAKE2b, "x", kSha512},
        {kSha512 + "  x", kDashA512, DigestKind::SHA512, "x", kSha512},
        {"SHA512 (x) = " + kSha512, kDashA512, DigestKind::SHA512, "x", kSha512},
        // SFV, "#" opening a name where the list may be SFV.
        {"中文 名 " + kCrc, kUnknown, DigestKind::CRC32, "中文 名", kCrc},
        {"deadbeef  cafebabe", kSfvList, DigestKind::CRC32, "deadbeef ", "cafebabe"},
        {"*star " + kCrc, kSfvList, DigestKind::CRC32, "*star", kCrc},
        {" lead and trail  " + kCrc, kSfvList, DigestKind::CRC32, " lead and trail ", kCrc},
        {"#hash " + kCrc, kSfvList, DigestKind::CRC32, "#hash", kCrc},
        {"#hash " + kCrc, kUnknown, DigestKind::CRC32, "#hash", kCrc},
        {"cafebabe " + kCrc, kUnknown, DigestKind::CRC32, "cafebabe", kCrc},  // not "crc name"
        {"back\\slash " + kCrc, kSfvList, DigestKind::CRC32, "back\\slash", kCrc},
        {std::string(kSha256).replace(0, 8, "BA7816BF") + "  upper", kUnknown, DigestKind::SHA256, "upper", kSha256},
        // -z: nothing is escaped, a line feed is part of the name.
        {kMd5 + "  new\nline\\n", kZero, DigestKind::MD5, "new\nline\\n", kMd5},
        {"MD5 (a\\b) = " + kMd5, kZero, DigestKind::MD5, "a\\b", kMd5},
    };
    for (const auto& c : cases) {
        const ListLine parsed = ParseOne(c.line, c.form);
        ASSERT_EQ(parsed.kind, ListLine::Kind::Entry) << c.line << ": " << (parsed.problem ? parsed.problem : "");
        EXPECT_EQ(parsed.digestKind, c.kind) << c.line;
        EXPECT_EQ(parsed.name, c.name) << c.line;
        EXPECT_EQ(parsed.digest, QByteArray::fromHex(QByteArray::fromStdString(c.hex))) << c.line;
    }
}

TEST(ListLines, RefusesBadLinesWithAReason) {
    const struct {
        std::string line;
        ListForm form;
        const char* problem;
    } cases[] = {
        {kSha256.substr(1) + "  short", kUnknown, "the digest is neither hexadecimal nor base64"},
        {kSha512 + "00  long", kUnknown, "the digest's length fits no algorithm"},
        {"ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa1=  x", kUnknown, "the digest is neither hexadecimal nor base64"},
        {"BLAKE2b-520 (x) = " + kSha512 + "00", kUnknown, "the tag names no algorithm quorva-cli computes"},
        {"BLAKE2b-256 (x) = " + kSha512, kUnknown, "the digest's length does not fit its algorithm"},
        {kSha256 + "  x", kMd5List, "the digest's length does not fit its algorithm"},
        {kMd5 + "  x", kSfvList, "an SFV line must end in a space and 8 hex digits"},
        {"SHA256 (x) = " + kMd5, kUnknown, "the digest's length does not fit its algorithm"},
        {"MD5 (x) = " + kMd5, kDashA512, "the tag names another algorithm than -a"},
        {"SM3 (x) = " + kSha256, kUnknown, "the tag names no algorithm quorva-cli computes"},
        // A tag without a length is the row's full one, as b2sum reads it.
        {"BLAKE2b (x) = " + kSha256, kUnknown, "the digest's length does not fit its algorithm"},
        // Tags of algorithms quorva-cli lacks, with digests an SFV line could
        // end in: no SFV line of a file named "XXH32 (x) =".
        {"XXH32 (x) = 994d9585", kUnknown, "the tag names no algorithm quorva-cli computes"},
        {"CRC32C (x) = 364b3fb7", kUnknown, "the tag names no algorithm quorva-cli computes"},
        {"XXH32 (x) = 994d9585", kSha256List, "the tag names no algorithm quorva-cli computes"},
        {"zz" + kMd5.substr(3) + "  x", kUnknown, "the digest is neither hexadecimal nor base64"},
        {"MD5 (x) = zz" + kMd5.substr(2), kUnknown, "the digest's length does not fit its algorithm"},
        {kMd5 + "x", kUnknown, "no separator between the digest and the name"},
        {"MD5 () = " + kMd5, kUnknown, "no name after the digest"},
        {"MD5 (x = " + kMd5, kUnknown, "a tag line without \") = \""},
        {"MD5 (x) " + kMd5, kUnknown, "a tag line without \") = \""},
        {"\\" + kMd5 + "  bad\\tescape", kUnknown, "a backslash in the name escapes nothing it may"},
        {"\\" + kMd5 + "  x", kZero, "the digest is neither hexadecimal nor base64"},
        {"   ", kUnknown, "no separator between the digest and the name"},
        {std::string("\x01\xff\x80junk"), kUnknown, "no separator between the digest and the name"},
        // The name would end at the NUL on its way to open().
        {kMd5 + std::string("  a\0b", 5), kUnknown, "a NUL byte in the line"},
        {std::string("#x\0 ", 4) + kCrc, kSfvList, "a NUL byte in the line"},
        {"name x2345678", kSfvList, "an SFV line must end in a space and 8 hex digits"},
        {"#comment", kSfvList, "no separator between the name and the CRC-32"},
        {"; comment", kSha256List, "the digest is neither hexadecimal nor base64"},  // ";" is no comment outside SFV
    };
    for (const auto& c : cases) {
        const ListLine parsed = ParseOne(c.line, c.form);
        ASSERT_EQ(parsed.kind, ListLine::Kind::Bad) << c.line;
        EXPECT_STREQ(parsed.problem, c.problem) << c.line;
    }
    const struct {
        const char* line;
        ListForm form;
    } skipped[] = {{"", kUnknown}, {"# comment", kUnknown}, {"# ends like SFV " "352441C2", kSha256List},
                   {"; SFV comment", kUnknown}, {"; SFV comment", kSfvList}};
    for (const auto& c : skipped) EXPECT_EQ(ParseOne(c.line, c.form).kind, ListLine::Kind::Skipped) << c.line;
}

// One list is one form: after "hex  name" a single space is refused, and after
// "hex name" the two characters belong to the name, as coreutils reads them.
TEST(ListLines, TheFirstUntaggedLineFixesTheSeparator) {
    ListLineParser two(kUnknown);
    EXPECT_EQ(two.Parse(kMd5 + "  a").name, "a");
    EXPECT_EQ(two.Parse("MD5 (tagged) = " + kMd5).kind, ListLine::Kind::Entry);
    const ListLine single = two.Parse(kMd5 + " b");
    EXPECT_EQ(single.kind, ListLine::Kind::Bad);
    EXPECT_STREQ(single.problem, "one space after the digest where the list's earlier lines have two");
    EXPECT_EQ(two.Parse(kMd5 + " *c").name, "c");
    const ListLine empty = two.Parse(kMd5 + "  ");
    EXPECT_EQ(empty.kind, ListLine::Kind::Bad);
    EXPECT_STREQ(empty.problem, "no name after the digest");

    ListLineParser one(kUnknown);
    EXPECT_EQ(one.Parse(kMd5 + " a").name, "a");
    EXPECT_EQ(one.Parse(kMd5 + "  b").name, " b");
    EXPECT_EQ(one.Parse(kMd5 + " *c").name, "*c");

    // "hex  " and "hex *" are one-space lines of the files " " and "*", as
    // coreutils reads them, and fix the form as any such line does.
    for (const char* mark : {" ", "*"}) {
        ListLineParser bare(kUnknown);
        EXPECT_EQ(bare.Parse(kMd5 + " " + mark).name, mark);
        EXPECT_EQ(bare.Parse(kMd5 + "  a").name, " a");
    }

    // A line that is not an entry fixes nothing.
    ListLineParser fresh(kUnknown);
    EXPECT_EQ(fresh.Parse(kMd5.substr(1) + "  short").kind, ListLine::Kind::Bad);
    EXPECT_EQ(fresh.Parse(kMd5 + " a").name, "a");
}

// Where only the length tells, kindFromLength is set and the candidates are
// every row of that length, the non-cryptographic ones too (the check names
// them when they would have matched).
TEST(ListLines, LengthGivesEveryRowThatFits) {
    const struct {
        std::string line;
        ListForm form;
        DigestKind kind;
        bool fromLength;
    } cases[] = {
        {kSha256 + "  x", kUnknown, DigestKind::SHA256, true},
        {kSha512 + "  x", kUnknown, DigestKind::SHA512, true},
        {kMd5 + "  x", kUnknown, DigestKind::MD5, true},
        {kSha512 + "  x", ListForm{.kind = DigestKind::SHA3_512}, DigestKind::SHA3_512, false},
        {"SHA3-256 (x) = " + kSha256, kUnknown, DigestKind::SHA3_256, false},
        {"x " + kCrc, kUnknown, DigestKind::CRC32, false},
    };
    for (const auto& c : cases) {
        const ListLine parsed = ParseOne(c.line, c.form);
        ASSERT_EQ(parsed.kind, ListLine::Kind::Entry) << c.line;
        EXPECT_EQ(parsed.digestKind, c.kind) << c.line;
        EXPECT_EQ(parsed.kindFromLength, c.fromLength) << c.line;
    }
    const auto candidates = [](const std::string& line) { return ParseOne(line, kUnknown).candidates; };
    DigestChoice of32{DigestKind::SHA256, DigestKind::SHA3_256};
    of32.Add(DigestKind::BLAKE2b, 32);
    of32.Add(DigestKind::BLAKE3, 32);
    EXPECT_EQ(candidates(kSha256 + "  x"), of32);
    DigestChoice of64{DigestKind::SHA512, DigestKind::SHA3_512, DigestKind::BLAKE2b};
    of64.Add(DigestKind::BLAKE3, 64);
    EXPECT_EQ(candidates(kSha512 + "  x"), of64);
    DigestChoice of16{DigestKind::MD5, DigestKind::XXH128};
    of16.Add(DigestKind::BLAKE2b, 16);
    of16.Add(DigestKind::BLAKE3, 16);
    EXPECT_EQ(candidates(kMd5 + "  x"), of16);
    DigestChoice of8{DigestKind::XXH64, DigestKind::XXH3};
    of8.Add(DigestKind::BLAKE2b, 8);
    of8.Add(DigestKind::BLAKE3, 8);
    EXPECT_EQ(candidates("e4c191d091bd8853  x"), of8);
    EXPECT_EQ(ParseOne("e4c191d091bd8853  x", kUnknown).digestKind, DigestKind::BLAKE2b);
    DigestChoice of1 = DigestChoice::Only(DigestKind::BLAKE2b, 1);
    of1.Add(DigestKind::BLAKE3, 1);
    EXPECT_EQ(candidates("27  x"), of1);
}

TEST(ListLines, AlgorithmFromTheFileName) {
    const struct {
        const char* name;
        std::optional<DigestKind> kind;
    } cases[] = {
        {"x/SUMS.SHA256", DigestKind::SHA256}, {"a.md5", DigestKind::MD5},
        {"a.sha1", DigestKind::SHA1},          {"a.sha512", DigestKind::SHA512},
        {"a.sfv", DigestKind::CRC32},          {"a.crc32", std::nullopt},
        {"SHA256SUMS", DigestKind::SHA256},    {"sha256sums", DigestKind::SHA256},
        {"x/B2SUMS", DigestKind::BLAKE2b},     {"a.b2", DigestKind::BLAKE2b},
        {"SHA224SUMS", DigestKind::SHA224},    {"SHA384SUMS", DigestKind::SHA384},
        {"a.sha384", DigestKind::SHA384},      {"a.sha3-256", DigestKind::SHA3_256},
        {"SHA3-512SUMS", DigestKind::SHA3_512}, {"NOTSHA256SUMS", std::nullopt},
        {"dir.md5/SUMS", std::nullopt},        {".md5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(KindFromFileName(c.name), c.kind) << c.name;
}

TEST(ListLines, SplitsLinesWhateverThePieces) {
    const std::string stream = "\xEF\xBB\xBF" "first\r\nsecond\n\nthird\r\r\nlast";
    const std::vector<std::string> expected{"first", "second", "", "third\r", "last"};
    for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(7), stream.size()}) {
        EXPECT_EQ(Split(stream, piece), expected) << piece;
    }
    // A byte order mark only counts at the very start.
    EXPECT_EQ(Split("a\n\xEF\xBB\xBF" "b\n", 3), (std::vector<std::string>{"a", "\xEF\xBB\xBF" "b"}));
    EXPECT_TRUE(Split("", 1).empty());
    // NUL-ended lines (-z) keep their line feeds and carriage returns.
    const std::string zero("a\nb\r\0c\0\0d", 9);
    for (std::size_t piece : {std::size_t(1), std::size_t(4), zero.size()})
        EXPECT_EQ(Split(zero, piece, '\0'), (std::vector<std::string>{"a\nb\r", "c", "", "d"})) << piece;
}

// No line is too long: what --sums writes for a deep tree comes back whole.
TEST(ListLines, LongLinesComeBackWhole) {
    const std::string longLine(1 << 20, 'b');
    const std::string stream = "a\n" + longLine + "\r\nend";
    for (std::size_t piece : {std::size_t(4096), std::size_t(65536), stream.size()})
        EXPECT_EQ(Split(stream, piece), (std::vector<std::string>{"a", longLine, "end"})) << piece;
}
