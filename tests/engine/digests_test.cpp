// Known answers and split invariance of every digest and of their texts.

#include "engine/crc32_table.h"
#include "engine/digest_engine.h"
#include "engine/digest_text.h"
#include "engine/digests.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

using namespace quorva;

namespace {

// Checks digest values three ways: against published answers, against a second implementation, and
// against the same message cut into different pieces. Most tests build a DigestSet from a
// DigestChoice, feed it with Update and compare what Final yields, either as raw bytes or as the
// printed text. FedInPieces drives two sets over one message and merges their results, which is
// how the longer answer tables are run. The last part swaps a counting engine into a copy of the
// digest table and reads the calls it received from the shared fakeLog, which has to be cleared
// before a set is built.
struct KnownAnswer {
    std::string message;
    const char* md5;    // RFC 1321, appendix A.5
    const char* sha1;   // FIPS 180-1 appendix A and B; others from sha1sum
    const char* crc32;  // zlib's crc32()
};

// The 56-byte message is an edge case for MD5 and SHA-1: it leaves 8 bytes of its 64-byte block,
// too few for the padding byte and the 8-byte length, so the padding runs into a second block. The
// empty message has CRC 0, printed with six digits rather than eight.
const std::vector<KnownAnswer> kKnownAnswers = {
    {"", "D41D8CD98F00B204E9800998ECF8427E", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", "000000"},
    {"a", "0CC175B9C0F1B6A831C399E269772661", "86F7E437FAA5A7FCE15D1DDCB9EAEAEA377667B8", "E8B7BE43"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72", "A9993E364706816ABA3E25717850C26C9CD0D89D", "352441C2"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0", "C12252CEDA8BE8994D5FA0290A47231C1D16AAE3",
     "20159D7F"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215EF0796A20BCAAAE116D3876C664A",
     "84983E441C3BD26EBAAE4AA1F95129E5E54670F1", "171A3F5F"},
    {"123456789", "25F9E794323B453885F5181F1B624D0B", "F7C3BC1D808E04732ADF679965CCC34CA7AE3441", "CBF43926"},
    {std::string(1000000, 'a'), "7707D6AE4E027C70EEA2A935C2296F21", "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F",
     "DC25BFBC"},
};

// Joins the three texts in a fixed order with single spaces, so one comparison covers all of them;
// ResetStartsAfresh writes this layout out by hand. The results must hold all three digests.
QString DigestTexts(const DigestResults& r) {
    return r.LineText(DigestKind::MD5) + u' ' + r.LineText(DigestKind::SHA1) + u' ' + r.LineText(DigestKind::CRC32);
}

}  // namespace

TEST(Digests, TableIsTheReflectedPolynomialTable) {
    EXPECT_EQ(Crc32Table[0], 0u);
    EXPECT_EQ(Crc32Table[1], 0x77073096u);
    // Entry 128 is the polynomial itself: seven shifts bring 0x80 down to 1, and the eighth shifts
    // that bit out and XORs the polynomial into zero.
    EXPECT_EQ(Crc32Table[128], 0xEDB88320u);
    EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
}

TEST(Digests, KnownAnswers) {
    for (const KnownAnswer& answer : kKnownAnswers) {
        DigestSet digests({DigestKind::MD5, DigestKind::SHA1, DigestKind::CRC32});
        // The length is passed explicitly, so the first row also covers an Update of zero bytes.
        digests.Update(answer.message.data(), answer.message.size());
        const DigestResults results = digests.Final();
        EXPECT_EQ(results.LineText(DigestKind::MD5), QLatin1String(answer.md5)) << answer.message.size();
        EXPECT_EQ(results.LineText(DigestKind::SHA1), QLatin1String(answer.sha1)) << answer.message.size();
        EXPECT_EQ(results.LineText(DigestKind::CRC32), QLatin1String(answer.crc32)) << answer.message.size();

        // The table routine leaves the CRC-32 convention to its caller: the register starts as all
        // ones and is inverted at the end. For the empty message the call is skipped, and
        // ~0xFFFFFFFF gives the expected 0.
        std::uint32_t crc = 0xFFFFFFFFu;
        if (!answer.message.empty()) Crc32Update(answer.message.data(), std::uint32_t(answer.message.size()), crc);
        EXPECT_EQ(Crc32Text(~crc), QLatin1String(answer.crc32));
    }
}

// The CRC-32 engine (ISA-L's folding routine) must equal the table routine
// for every length and alignment, and both must equal zlib.
TEST(Digests, Crc32EngineEqualsTableRoutineForEveryLengthAndAlignment) {
    // The 64 spare bytes leave room for the shifted starts: the sweep reads up to byte 63 + 1100 =
    // 1163, and the last check up to 3 + 4096 = 4099, both within 4160.
    const QByteArray data = test::PatternBytes(4096 + 64, 7);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    // One context serves every call below, 64 * 1101 in the sweep alone, so the comparison also
    // depends on Reset clearing the previous value completely.
    const std::unique_ptr<DigestContext> engine = Crc32Engine().Start(DigestRowOf(DigestKind::CRC32), 4);
    const auto engineValue = [&](const unsigned char* at, std::size_t length) {
        engine->Reset();
        engine->Update(at, length);
        std::uint8_t out[4];
        engine->Final(out);
        // The engine writes its four bytes most significant first, so CB F4 39 26 becomes
        // 0xCBF43926. The casts come before the shifts because a uint8_t promotes to int, where a
        // high byte shifted by 24 would not fit.
        return std::uint32_t(out[0]) << 24 | std::uint32_t(out[1]) << 16 | std::uint32_t(out[2]) << 8 | out[3];
    };
    const auto tableValue = [](const unsigned char* at, std::size_t length) {
        std::uint32_t crc = 0xFFFFFFFFu;
        if (length > 0) Crc32Update(at, std::uint32_t(length), crc);
        return ~crc;
    };
    for (std::size_t offset = 0; offset < 64; ++offset) {
        for (std::size_t length = 0; length <= 1100; ++length) {
            const std::uint32_t table = tableValue(bytes + offset, length);
            // ASSERT rather than EXPECT: the first mismatch ends the test with its offset and
            // length instead of printing thousands of failures.
            ASSERT_EQ(engineValue(bytes + offset, length), table) << "offset " << offset << " length " << length;
            // zlib's crc32() takes 0 as its starting value and does both inversions itself, so its
            // result compares directly with the already inverted table value.
            ASSERT_EQ(table, crc32(0, bytes + offset, uInt(length))) << "offset " << offset << " length " << length;
        }
    }
    // One length well beyond the sweep, from an odd offset.
    EXPECT_EQ(engineValue(bytes + 3, 4096), tableValue(bytes + 3, 4096));
}

TEST(Digests, AnySplitGivesTheSameResults) {
    const QByteArray data = test::PatternBytes(200000, 3);
    DigestSet whole({DigestKind::MD5, DigestKind::SHA1, DigestKind::CRC32});
    whole.Update(data.constData(), std::size_t(data.size()));
    const QString expected = DigestTexts(whole.Final());

    // 63, 64 and 65 lie around the 64-byte block of MD5 and SHA-1, so pieces end just short of a
    // block, on it and just past it; a step of 1 fills each block byte by byte.
    for (std::size_t step : {1u, 63u, 64u, 65u, 4096u, 65537u}) {
        // MD5 and the other two in sets of their own, as the run feeds them on two lanes.
        DigestSet md5({DigestKind::MD5});
        DigestSet others({DigestKind::SHA1, DigestKind::CRC32});
        for (qsizetype at = 0; at < data.size(); at += qsizetype(step)) {
            // The last piece is whatever remains: with a step of 65537 three full pieces reach
            // 196611, and the fourth has 3389 bytes.
            const qsizetype piece = std::min<qsizetype>(qsizetype(step), data.size() - at);
            md5.Update(data.constData() + at, std::size_t(piece));
            others.Update(data.constData() + at, std::size_t(piece));
        }
        // Both sets finish into the same object, so the second Final must leave the first one's
        // MD5 in place; DigestTexts reads all three.
        DigestResults results;
        md5.Final(results);
        others.Final(results);
        EXPECT_EQ(DigestTexts(results), expected) << "step " << step;
    }
}

TEST(Digests, ResetStartsAfresh) {
    DigestSet digests({DigestKind::MD5, DigestKind::SHA1, DigestKind::CRC32});
    // Four bytes leave a partly filled block and a non-zero message length in MD5 and SHA-1. If
    // either survived Reset, the digests of "abc" below would come out different.
    digests.Update("junk", 4);
    digests.Reset();
    digests.Update("abc", 3);
    EXPECT_EQ(DigestTexts(digests.Final()), QStringLiteral("900150983CD24FB0D6963F7D28E17F72 "
                                                           "A9993E364706816ABA3E25717850C26C9CD0D89D 352441C2"));
}

TEST(Digests, HexText) {
    // 0x00 and 0x0F show that each byte keeps its leading zero, so the text always has two digits
    // per byte.
    const unsigned char bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
    EXPECT_EQ(BytesToHex(bytes, 4), "000fa5ff");
    EXPECT_EQ(BytesToHex(bytes, 0), "");
    EXPECT_EQ(UpperHexText(bytes, 4), QLatin1String("000FA5FF"));
    // Qt treats a null and an empty QString as equal, so this asks only for a text without
    // characters.
    EXPECT_EQ(UpperHexText(bytes, 0), QString());
}

TEST(Digests, CrcTextHasAtLeastSixDigitsAndIsNeverCut) {
    // Six digits is a minimum, not a width: 0x12 is padded to 000012, while 0x123ABCD keeps its
    // seven digits and is not padded to eight. 0x0123ABCD is the same number written with a
    // leading zero.
    const struct {
        std::uint32_t value;
        const char* text;
    } cases[] = {{0, "000000"},         {0x12, "000012"},         {0xABCDEF, "ABCDEF"},
                 {0x123ABCD, "123ABCD"}, {0x0123ABCD, "123ABCD"}, {0xCBF43926, "CBF43926"},
                 {0xFFFFFFFF, "FFFFFFFF"}};
    for (const auto& c : cases) EXPECT_EQ(Crc32Text(c.value), QLatin1String(c.text)) << c.value;
}

namespace {

// message fed in pieces of step bytes to two sets at once, as the run's two
// threads feed a chunk, both finished into one result.
DigestResults FedInPieces(const std::string& message, std::size_t step, DigestChoice first, DigestChoice second) {
    DigestSet one(first);
    DigestSet two(second);
    // An empty message never enters the loop, so its digest comes from sets that had no Update at
    // all.
    for (std::size_t at = 0; at < message.size(); at += step) {
        // A step at least as long as the message gives one piece holding all of it.
        const std::size_t piece = std::min(step, message.size() - at);
        one.Update(message.data() + at, piece);
        two.Update(message.data() + at, piece);
    }
    DigestResults results;
    // Each Final fills in the digests of its own set. The callers pass choices that do not
    // overlap, so no digest has two sources.
    one.Final(results);
    two.Final(results);
    return results;
}

}  // namespace

// SHA-256 and SHA-512 (quorva-cli's extra lines): FIPS 180-2 appendices B and C,
// fed whole and in pieces split between two parts, as the run's lanes feed them.
TEST(Digests, LongShaKnownAnswersAnySplit) {
    const struct {
        std::string message;
        const char* sha256;
        const char* sha512;
    } answers[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
         "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca0"
         "31ad85c7a71dd70354ec631238ca3445"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31b"
         "eb009c5c2c49aa2e4eadb217ad8cc09b"},
    };
    const DigestChoice sha256Part = DigestChoice::Only(DigestKind::SHA256);
    // SHA-512 sits in the second set beside three other digests while SHA-256 is alone in the
    // first, so each answer also shows that the merge keeps both sides.
    const DigestChoice rest{DigestKind::MD5, DigestKind::SHA1, DigestKind::CRC32, DigestKind::SHA512};
    for (const auto& answer : answers) {
        // The first step feeds every message whole. 63 is one less than SHA-256's 64-byte block
        // and 129 one more than SHA-512's 128-byte block, so piece ends drift across block ends;
        // with 63 the million bytes end in a piece of a single byte.
        for (std::size_t step : {std::size_t(1000000), std::size_t(63), std::size_t(129)}) {
            const DigestResults results = FedInPieces(answer.message, step, sha256Part, rest);
            // toHex() gives lower-case digits, hence the lower-case answers here, while LineText
            // is compared with upper-case ones.
            EXPECT_EQ(results.Bytes(DigestKind::SHA256).toHex(), answer.sha256) << answer.message.size();
            EXPECT_EQ(results.Bytes(DigestKind::SHA512).toHex(), answer.sha512) << answer.message.size();
        }
    }
    // The raw CRC-32 bytes come most significant first, the same order the engine test above puts
    // back together.
    DigestSet crcOnly(DigestChoice::Only(DigestKind::CRC32));
    crcOnly.Update("123456789", 9);
    EXPECT_EQ(crcOnly.Final().Bytes(DigestKind::CRC32).toHex(), "cbf43926");
}

// The digests that came with the lists of other tools: "abc" from FIPS
// 180-2 (SHA-224, SHA-384), FIPS 202's examples (SHA3-256, SHA3-512) and RFC
// 7693 appendix A (BLAKE2b-512); the million 'a's and the empty message from
// Python's hashlib, cross-checked with `openssl dgst`. Each is fed whole and in
// pieces beside every other digest of the table in a second set, as the run's
// threads feed them.
TEST(Digests, EveryTableDigestKnownAnswersAnySplit) {
    const struct {
        DigestKind kind;
        std::string message;
        const char* hex;
    } answers[] = {
        {DigestKind::SHA224, "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {DigestKind::SHA224, std::string(1000000, 'a'), "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
        {DigestKind::SHA384, "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {DigestKind::SHA384, std::string(1000000, 'a'),
         "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
        {DigestKind::SHA3_256, "abc", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
        {DigestKind::SHA3_256, std::string(1000000, 'a'),
         "5c8875ae474a3634ba4fd55ec85bffd661f32aca75c6d699d0cdcb6c115891c1"},
        {DigestKind::SHA3_512, "abc",
         "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057340b4c"
         "f408d5a56592f8274eec53f0"},
        {DigestKind::SHA3_512, std::string(1000000, 'a'),
         "3c3a876da14034ab60627c077bb98f7e120a2a5370212dffb3385a18d4f38859ed311d0a9d5141ce9cc5c66ee689b266a8aa18ac"
         "e8282a0e0db596c90b0a7b87"},
        {DigestKind::BLAKE2b, "abc",
         "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa8"
         "dbf1925ab92386edd4009923"},
        {DigestKind::BLAKE2b, "",
         "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444934eb04b903a685b"
         "1448b755d56f701afe9be2ce"},
        {DigestKind::BLAKE2b, std::string(1000000, 'a'),
         "98fb3efb7206fd19ebf69b6f312cf7b64e3b94dbe1a17107913975a793f177e1d077609d7fba363cbba00d05f7aa4e4fa8715d64"
         "28104c0a75643b0ff3fd3eaf"},
        // xxhsum -H1, -H3, -H2 0.8.1.
        {DigestKind::XXH64, "abc", "44bc2cf5ad770999"},
        {DigestKind::XXH64, "", "ef46db3751d8e999"},
        {DigestKind::XXH64, std::string(1000000, 'a'), "dc483aaa9b4fdc40"},
        {DigestKind::XXH3, "abc", "78af5f94892f3950"},
        {DigestKind::XXH3, "", "2d06800538d394c2"},
        {DigestKind::XXH3, std::string(1000000, 'a'), "b1fd6fae5285c4eb"},
        {DigestKind::XXH128, "abc", "06b05ab6733a618578af5f94892f3950"},
        {DigestKind::XXH128, "", "99aa06d3014798d86001c324468d497f"},
        {DigestKind::XXH128, std::string(1000000, 'a'), "a545df8e384a9579b1fd6fae5285c4eb"},
        // b3sum 1.2.0.
        {DigestKind::BLAKE3, "abc", "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85"},
        {DigestKind::BLAKE3, "", "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
        {DigestKind::BLAKE3, std::string(1000000, 'a'), "616f575a1b58d4c9797d4217b9730ae5e6eb319d76edef6549b46f4efe31ff8b"},
    };
    for (const auto& answer : answers) {
        // The digest under test runs alone in the first set and all the rest of the table in the
        // second, so no digest is computed twice.
        DigestChoice others = DigestChoice::All();
        others.Set(answer.kind, false);
        // 127 and 129 lie on either side of the 128-byte block of SHA-384 and BLAKE2b. Only the
        // long messages are really split by them: "abc" is a single piece at every step.
        for (const std::size_t step : {std::size_t(1000000), std::size_t(127), std::size_t(129)}) {
            const DigestResults results = FedInPieces(answer.message, step, DigestChoice::Only(answer.kind), others);
            EXPECT_EQ(results.Bytes(answer.kind).toHex(), answer.hex)
                << DigestRowOf(answer.kind).name << " " << answer.message.size() << " step " << step;
            // For these digests the printed line is the plain hex in upper case; CRC32, which can
            // print fewer than eight digits, is not among the answers.
            EXPECT_EQ(results.LineText(answer.kind), QString::fromLatin1(answer.hex).toUpper());
        }
    }
}

// BLAKE2b's output length is a parameter of the hash (RFC 7693's BLAKE2b-256
// of "abc"), not the 512-bit value cut short, and a set holds its length.
TEST(Digests, Blake2bOfAnyLength) {
    // The length is in bytes, so 32 asks for BLAKE2b-256. Adding SHA-256 afterwards must not
    // disturb the stored length, which is read back from the choice below.
    DigestChoice choice = DigestChoice::Only(DigestKind::BLAKE2b, 32);
    choice.Set(DigestKind::SHA256, true);
    DigestSet set(choice);
    set.Update("abc", 3);
    const DigestResults results = set.Final();
    // The 64-byte digest of "abc" in the table above starts with ba80a53f, this one with bddd813c:
    // the length goes into the hash's starting state, so cutting the long value would not give the
    // short one.
    EXPECT_EQ(results.Bytes(DigestKind::BLAKE2b).toHex(), "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
    EXPECT_EQ(results.Bytes(DigestKind::SHA256).size(), 32);
    EXPECT_EQ(choice.Bytes(DigestKind::BLAKE2b), 32u);
    // 64 bytes is BLAKE2b's full length, so naming it and leaving it out give equal choices, and
    // the display name carries no suffix. A shorter length is shown in bits: 32 * 8 = 256.
    EXPECT_EQ(DigestChoice::Only(DigestKind::BLAKE2b, 64), DigestChoice::Only(DigestKind::BLAKE2b));
    EXPECT_EQ(DigestDisplayName(DigestKind::BLAKE2b, 32), "blake2b-256");
    EXPECT_EQ(DigestDisplayName(DigestKind::BLAKE2b, 64), "blake2b");
    // SHA-256 has a fixed length, so 16 bytes do not fit it. BLAKE2b takes lengths from 1 byte up,
    // and 65 is one past its maximum of 64.
    EXPECT_FALSE(FitsLength(DigestRowOf(DigestKind::SHA256), 16));
    EXPECT_TRUE(FitsLength(DigestRowOf(DigestKind::BLAKE2b), 1));
    EXPECT_FALSE(FitsLength(DigestRowOf(DigestKind::BLAKE2b), 65));
}

namespace {

// An engine of the test's own: it records what the set asks of it and
// "hashes" by counting bytes, so that the set's use of the interface shows.
struct FakeLog {
    // The counts add up over all contexts until the log is cleared; bytes instead holds the length
    // asked for by the latest Start.
    int started = 0, resets = 0, finals = 0;
    std::size_t fed = 0, bytes = 0;
};
// Global because the engine is a const static object reached through a plain function, which
// leaves the test no object of its own to read the counts from.
FakeLog fakeLog;

class FakeContext final : public DigestContext {
public:
    explicit FakeContext(std::size_t bytes) : bytes_(bytes) {}
    void Reset() override {
        ++fakeLog.resets;
        // Only the context's own count starts again; fakeLog.fed keeps running, which lets a test
        // tell the bytes of one message from the bytes of all.
        count_ = 0;
    }
    void Update(const void*, std::size_t length) override {
        count_ += length;
        fakeLog.fed += length;
    }
    void Final(std::uint8_t* out) override {
        ++fakeLog.finals;
        for (std::size_t i = 0; i < bytes_; ++i) {
            // Writes the count as a big-endian number over the whole length. With 16 bytes, byte
            // 15 has shift 0 and byte 8 shift 56; bytes 0 to 7 would need shifts of 64 and more,
            // undefined for a 64-bit count, so they are set to zero.
            const std::size_t shift = 8 * (bytes_ - 1 - i);
            out[i] = shift < 64 ? std::uint8_t(count_ >> shift) : 0;
        }
    }

private:
    std::size_t bytes_;
    std::size_t count_ = 0;
};

class FakeEngine final : public DigestEngine {
public:
    const char* Library() const override { return "a fake library"; }
    bool Gives(const DigestRow&) const override { return true; }
    // Logs the requested length and hands the caller a new context that it owns; the engine keeps
    // no reference to it.
    std::unique_ptr<DigestContext> Start(const DigestRow&, std::size_t bytes) const override {
        ++fakeLog.started;
        fakeLog.bytes = bytes;
        return std::make_unique<FakeContext>(bytes);
    }
};

const DigestEngine& Fake() {
    // A function-local static, so the returned reference stays valid however long a set goes on
    // using the engine.
    static const FakeEngine engine;
    return engine;
}

// The table with MD5's row computed by the fake engine.
std::array<DigestRow, kDigestKindCount> TableWithFakeMd5() {
    // Works on a copy: kDigestTable keeps its real MD5 engine for the other tests.
    std::array<DigestRow, kDigestKindCount> rows = kDigestTable;
    rows[DigestIndex(DigestKind::MD5)].engine = Fake;
    return rows;
}

}  // namespace

// A set reaches every engine only through the interface: one context per
// chosen row, made once, fed every piece, reset per file and finished into
// the row's place, beside the real engines' rows.
TEST(Digests, ASetDrivesAnyEngineThroughTheInterface) {
    // Cleared before the set is built, because construction already calls Start.
    fakeLog = {};
    const std::array<DigestRow, kDigestKindCount> rows = TableWithFakeMd5();
    DigestSet set(DigestChoice{DigestKind::MD5, DigestKind::SHA1}, rows);
    // One and not two: SHA-1 was started as well, but by its real engine, which does not write to
    // this log.
    EXPECT_EQ(fakeLog.started, 1);
    EXPECT_EQ(fakeLog.bytes, 16u);
    set.Update("abcd", 4);
    set.Update("ef", 2);
    DigestResults results = set.Final();
    // 4 + 2 bytes were fed, so the 16-byte big-endian count ends in 06.
    EXPECT_EQ(results.Bytes(DigestKind::MD5).toHex(), "00000000000000000000000000000006");
    EXPECT_EQ(results.Bytes(DigestKind::SHA1).toHex(), "1f8ac10f23c5b5bc1167bda84b833e5c057a77d2");  // "abcdef"
    set.Reset();
    set.Update("x", 1);
    set.Final(results);
    EXPECT_EQ(results.Bytes(DigestKind::MD5).toHex(), "00000000000000000000000000000001");
    // 4 + 2 + 1 bytes over both messages, while the digest above shows just the 1 byte fed since
    // Reset.
    EXPECT_EQ(fakeLog.fed, 7u);
    EXPECT_EQ(fakeLog.finals, 2);
    // Still one: Reset and the second Final reuse the context made at construction.
    EXPECT_EQ(fakeLog.started, 1);
    // A row the set does not choose is never started.
    fakeLog = {};
    // The table still carries the fake MD5 row, but the choice leaves MD5 out, so its engine must
    // not be asked for a context.
    DigestSet without(DigestChoice::Only(DigestKind::SHA1), rows);
    EXPECT_EQ(fakeLog.started, 0);
}

// What a run says of a digest its library withholds names the library.
TEST(Digests, EveryEngineNamesItsLibrary) {
    EXPECT_STREQ(DigestUnavailable(DigestKind::SHA3_256).what(), "SHA3-256 is not available from OpenSSL");
    EXPECT_STREQ(DigestUnavailable(DigestKind::BLAKE2b).what(), "BLAKE2b is not available from libb2");
    EXPECT_STREQ(DigestUnavailable(DigestKind::XXH128).what(), "XXH128 is not available from libxxhash");
    EXPECT_STREQ(DigestUnavailable(DigestKind::CRC32).what(), "CRC32 is not available from ISA-L");
    for (const DigestRow& row : kDigestTable) {
        // MD5 and SHA-1 are left out, so the test passes whether or not their library offers them;
        // every other row must be available from its engine.
        if (row.kind != DigestKind::MD5 && row.kind != DigestKind::SHA1) {
            EXPECT_TRUE(row.engine().Gives(row)) << row.name;
        }
    }
}
