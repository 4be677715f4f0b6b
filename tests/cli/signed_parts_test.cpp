// The parts a signed list is read with, on bytes in memory: the cleartext
// message's text as the signature covers it, the marks that make a list be
// read whole however its bytes arrive, an armoured key file's bytes, and
// minisign's and signify's files with a key made here by libsodium. Whole runs with the real tools are in
// signed_list_test.cpp.

#include "cli/clearsigned_text.h"
#include "cli/ed25519_signature.h"
#include "cli/openpgp_check.h"
#include "cli/signed_list.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quorva;

namespace {

// Only the layout of a signature block: these tests find and cut the message and verify nothing
// with it. Its end line is 28 bytes long with the newline, a length that a case below relies on.
constexpr char kSignature[] = "-----BEGIN PGP SIGNATURE-----\n\nwnUEARYKAB0WIQQ=\n=abcd\n-----END PGP SIGNATURE-----\n";

// text has to be empty or end in a newline, or the signature's begin line would not start a line
// of its own.
std::string Message(const std::string& text) {
    return "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n" + text + kSignature;
}

// The text given back must be what the signer's tool hashed: "- -dash" followed by blanks and a
// tab comes out as "-dash", and "ab  " before CR LF loses its blanks but keeps the CR. Of the
// lines around the block only those with something on them count, so "evil  x", an empty line and
// a line of two blanks before it make 1, and a last line without a newline still counts.
TEST(ClearsignedText, GivesTheTextTheSignatureCovers) {
    const struct {
        const char* name;
        std::string bytes;
        const char* text;
        qint64 before, after;
    } cases[] = {
        {"plain", Message("aa  x\nbb  y\n"), "aa  x\nbb  y\n", 0, 0},
        {"escapes removed, line ends' blanks cut", Message("- -dash  \t\n- From me\nz \n"), "-dash\nFrom me\nz\n", 0, 0},
        {"CR LF kept", "-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA256\r\n\r\nab  \r\n\r\n" + std::string(kSignature),
         "ab\r\n\r\n", 0, 0},
        {"byte order mark before the header", "\xEF\xBB\xBF" + Message("a\n"), "a\n", 0, 0},
        {"lines around it counted, blank ones not", "evil  x\n\n  \n" + Message("a\n") + "\nmore\nand more", "a\n", 1, 2},
        {"empty text", Message(""), "", 0, 0},
    };
    for (const auto& c : cases) {
        const ClearsignedText found = FindClearsigned(c.bytes);
        // problem may be null, so it is replaced by an empty string before it is streamed.
        ASSERT_EQ(found.found, ClearsignedText::Found::Message) << c.name << ": " << (found.problem ? found.problem : "");
        EXPECT_EQ(found.text, QByteArray(c.text)) << c.name;
        EXPECT_EQ(found.linesBefore, c.before) << c.name;
        EXPECT_EQ(found.linesAfter, c.after) << c.name;
        // message is the block alone: it starts at the header, after a byte order mark or lines
        // before it, and ends with the end line.
        EXPECT_TRUE(std::string_view(found.message).starts_with(kClearsignHeader)) << c.name;
        EXPECT_TRUE(std::string_view(found.message).ends_with("-----END PGP SIGNATURE-----\n")) << c.name;
    }
}

// Malformed is kept apart from None: these lists do carry a signed message, so they must be
// refused with a reason and not read as plain lists. A line of the text that starts with a dash
// has to be written "- -b", which makes a bare "-b" or a second header inside the text an error.
// Taking 28 bytes off the end removes exactly the signature's end line.
TEST(ClearsignedText, RefusesWhatCouldBeReadTwoWays) {
    const struct {
        std::string bytes;
        const char* problem;
    } cases[] = {
        {Message("a\n") + Message("b\n"), "more than one signed message"},
        {Message("a\n-b\n"), "not escaped"},
        {Message("a\n-----BEGIN PGP SIGNED MESSAGE-----\n"), "not escaped"},
        {"-----BEGIN PGP SIGNED MESSAGE-----\nNotDashEscaped: yes\n\na\n" + std::string(kSignature), "not dash-escaped"},
        {"-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n", "ends in its headers"},
        {"-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\na\n", "has no signature"},
        {Message("a\n").substr(0, Message("a\n").size() - 28), "no end line"},
    };
    for (const auto& c : cases) {
        const ClearsignedText found = FindClearsigned(c.bytes);
        EXPECT_EQ(found.found, ClearsignedText::Found::Malformed) << c.bytes;
        // A missing reason fails the case too, and the null check comes first because a
        // string_view cannot be made from a null pointer.
        EXPECT_TRUE(found.problem && std::string_view(found.problem).find(c.problem) != std::string_view::npos) << c.bytes;
    }
    // One blank before the header means that it does not start its line, so this is a plain list
    // and not a damaged message.
    EXPECT_EQ(FindClearsigned("aa  x\n -----BEGIN PGP SIGNED MESSAGE-----\n").found, ClearsignedText::Found::None);
}

// However a stream's bytes are cut, a mark at a line's start is seen, and
// only there.
TEST(SignatureMarkScanner, SeesAMarkAtALineStartInAnyPieces) {
    // A byte order mark is skipped at the very start of the stream only. The near misses lack one
    // dash or the blank after the colon.
    const struct {
        std::string bytes;
        bool found;
    } cases[] = {
        {"-----BEGIN PGP SIGNED MESSAGE-----\n", true},
        {"\xEF\xBB\xBF-----BEGIN PGP SIGNED MESSAGE-----", true},
        {"aa  x\nbb  y\nuntrusted comment: verify with key.pub\n", true},
        {"aa  x\n-----BEGIN PGP SIGNED MESSAGE-----\n", true},
        {"aa -----BEGIN PGP SIGNED MESSAGE-----\n", false},
        {"aa  x\n\xEF\xBB\xBF-----BEGIN PGP SIGNED MESSAGE-----\n", false},
        {"-----BEGIN PGP SIGNED MESSAGE----", false},
        {"untrusted comment:x\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // Size 1 cuts inside the byte order mark and inside every mark, and the largest size hands
        // over all bytes at once. For the empty input the single round makes no call of Feed, so
        // Found must be false on a scanner that was given nothing.
        for (std::size_t piece = 1; piece <= c.bytes.size() + 1; ++piece) {
            // A new one for each size, because a scanner remembers what earlier pieces held.
            SignatureMarkScanner scanner;
            for (std::size_t at = 0; at < c.bytes.size(); at += piece) scanner.Feed(std::string_view(c.bytes).substr(at, piece));
            EXPECT_EQ(scanner.Found(), c.found) << c.bytes << " in pieces of " << piece;
        }
    }
}

// gpg writes keys this way: headers, an empty line, base64 lines, the
// checksum line and the end line.
TEST(DearmoredKeys, JoinsEveryBlocksBytes) {
    const std::string begin = "-----BEGIN PGP PUBLIC KEY BLOCK-----\n";
    const std::string end = "-----END PGP PUBLIC KEY BLOCK-----\n";
    // "mQIN" decodes to 99 02 0D and "AAEC" to 00 01 02, so the first case gives six bytes; the
    // checksum line adds none. The length is passed because the bytes hold a zero, where a plain C
    // string would end. Blocks are joined in file order and text between them is skipped.
    const struct {
        std::string file;
        std::optional<QByteArray> keys;
    } cases[] = {
        {begin + "Comment: a key\n\nmQIN\nAAEC\n=Ab12\n" + end, QByteArray("\x99\x02\x0d\x00\x01\x02", 6)},
        {"text before\n" + begin + "\r\nmQ==\r\n" + end + "between\n" + begin + "\nmQ==\n" + end, QByteArray("\x99\x99")},
        {begin + "\nmQIN\n", std::nullopt},                    // no end line
        {begin + "\nmQ!N\n" + end, std::nullopt},              // not base64
        {begin + "\n=Ab12\nmQIN\n" + end, std::nullopt},      // the checksum line not last
        {begin + "Comment: x\nmQIN\n" + end, std::nullopt},    // no empty line after the headers
        {"mQIN\n", std::nullopt},
    };
    // nullopt equals only nullopt, so a refused file cannot pass for one that gave an empty array.
    for (const auto& c : cases) EXPECT_EQ(DearmoredKeys(c.file), c.keys) << c.file;
}

// A key pair of libsodium's, written out in minisign's and signify's forms.
class Ed25519Files : public ::testing::Test {
protected:
    // Each test gets a fresh key pair. sodium_init returns 1 when an earlier test in the process
    // has already called it, and below 0 only on failure.
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey_, secretKey_);
    }

    static std::string Base64(const std::string& bytes) {
        std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        // The encoded length counts the terminating NUL. It has to go, or it would sit in front of
        // the newline in the files built from this: 74 bytes need 101 characters of room and give
        // 100 of text.
        text.resize(text.size() - 1);
        return text;
    }

    // Returns the 64 raw bytes. The length output is null because a detached Ed25519 signature has
    // a fixed size.
    std::string Sign(const std::string& message) const {
        std::string signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(), secretKey_);
        return signature;
    }

    // The key line holds 42 bytes: the algorithm "Ed", the 8 bytes of number_ and the 32 of the
    // public key.
    std::string KeyFile() const {
        return "untrusted comment: test key\n" + Base64("Ed" + number_ + std::string(reinterpret_cast<const char*>(publicKey_), 32)) + "\n";
    }

    // minisign's file, prehashed or not, with its trusted comment.
    std::string MinisignFile(const std::string& text, bool prehashed, const std::string& comment) const {
        // What the signature covers: the text itself, marked "Ed" in the file, or its 64-byte
        // BLAKE2b hash, marked "ED". The mark and the signed bytes have to change together.
        std::string signed_ = text;
        if (prehashed) {
            unsigned char hash[64];
            crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
            signed_.assign(reinterpret_cast<const char*>(hash), sizeof hash);
        }
        const std::string signature = Sign(signed_);
        // The second signature covers the first one's 64 raw bytes followed by the comment without
        // its "trusted comment: " label, which ties the comment to this very signature. The last
        // line has no newline; the tests that add or cut lines count on that.
        return "untrusted comment: signature\n" + Base64((prehashed ? "ED" : "Ed") + number_ + signature) +
               "\ntrusted comment: " + comment + "\n" + Base64(Sign(signature + comment));
    }

    // Goes through the parser, so every test that uses it also covers reading a key file. gtest's
    // ASSERT macros need a function returning void, hence the EXPECT and a default key in place of
    // reading an empty optional.
    Ed25519Key Key() const {
        const ParsedKey parsed = ParseEd25519Key(KeyFile());
        EXPECT_TRUE(parsed.key) << (parsed.problem ? parsed.problem : "");
        return parsed.key.value_or(Ed25519Key{});
    }

    unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES]{};
    unsigned char secretKey_[crypto_sign_SECRETKEYBYTES]{};
    // Fixed, while the key pair is random, so that the key ID's text can be compared with a known
    // value. Key files and signatures share it, which is what makes them match.
    std::string number_ = std::string("\x0e\xfe\x09\x9a\x7a\x0c\xd1\xd6", 8);
};

TEST_F(Ed25519Files, MinisignSignaturesOfEitherFormAndTheirComment) {
    const Ed25519Key key = Key();
    // The bytes are read as a little-endian number, last byte first: 0E FE ... D1 D6 becomes
    // D6D1...FE0E.
    EXPECT_EQ(KeyIdText(key.number), QStringLiteral("D6D10C7A9A09FE0E"));  // as minisign names it
    const std::string text = "aa  x\n";
    for (const bool prehashed : {true, false}) {
        const ParsedSignature parsed = ParseDetachedSignature(MinisignFile(text, prehashed, "timestamp:1\tfile:SUMS"));
        ASSERT_TRUE(parsed.signature) << parsed.problem;
        EXPECT_EQ(parsed.signature->form, Ed25519Signature::Form::Minisign);
        EXPECT_EQ(parsed.signature->trustedComment, QByteArray("timestamp:1\tfile:SUMS"));
        EXPECT_EQ(VerifyEd25519(*parsed.signature, key, text), Ed25519Verdict::Good) << prehashed;
        EXPECT_EQ(VerifyEd25519(*parsed.signature, key, "aa  y\n"), Ed25519Verdict::Bad) << prehashed;
        // The list's signature stays valid here and only the comment differs, so the verdict must
        // be BadComment and not Bad.
        Ed25519Signature changed = *parsed.signature;
        changed.trustedComment = "timestamp:2\tfile:SUMS";
        EXPECT_EQ(VerifyEd25519(changed, key, text), Ed25519Verdict::BadComment) << prehashed;
        Ed25519Key other = key;
        // The number's first byte goes from 0E to 0F while the public key stays the same. The
        // verification itself would succeed, so OtherKey shows that the numbers are compared.
        other.number[0] ^= 1;
        EXPECT_EQ(VerifyEd25519(*parsed.signature, other, text), Ed25519Verdict::OtherKey) << prehashed;
    }
    // CR LF line ends, as a file copied from another system has them.
    std::string crlf = MinisignFile(text, true, "c");
    // Inserting the CR moves the newline to at + 1, so the search goes on from at + 2; from any
    // earlier place it would find the same newline again and never end.
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
    EXPECT_TRUE(ParseDetachedSignature(crlf).signature);
}

// textStart is the offset just past the second newline, and the text from there to the end of the
// file is what the signature covers.
TEST_F(Ed25519Files, SignifyEmbeddedFormStartsItsTextAfterTwoLines) {
    const std::string text = "SHA256 (a) = 00\n";
    const std::string file = "untrusted comment: verify with key.pub\n" + Base64("Ed" + number_ + Sign(text)) + "\n" + text;
    const ParsedSignature parsed = ParseEmbeddedSignature(file);
    ASSERT_TRUE(parsed.signature) << parsed.problem;
    EXPECT_EQ(parsed.signature->form, Ed25519Signature::Form::Signify);
    EXPECT_EQ(std::string_view(file).substr(parsed.textStart), text);
    EXPECT_EQ(VerifyEd25519(*parsed.signature, Key(), std::string_view(file).substr(parsed.textStart)), Ed25519Verdict::Good);
    // Detached, the same two lines are the whole file.
    EXPECT_TRUE(ParseDetachedSignature(file.substr(0, parsed.textStart)).signature);
    // With the list's line still behind them, the two lines are no detached signature: the third
    // line is not a trusted comment.
    EXPECT_FALSE(ParseDetachedSignature(file).signature);
}

TEST_F(Ed25519Files, DamagedFilesAreRefusedWithAReason) {
    const std::string good = MinisignFile("x", true, "c");
    const std::string lines[] = {good.substr(0, good.find('\n')), good.substr(good.find('\n') + 1)};
    // Each case breaks one thing: 63 signature bytes give 73 in place of 74, and one more "="
    // spoils the padding of a line that was right. Cutting at the last newline takes away the
    // comment's signature but leaves the comment.
    const struct {
        std::string file;
        const char* problem;
    } cases[] = {
        {"", "untrusted comment"},
        {"comment: x\n" + lines[1], "untrusted comment"},
        {"untrusted comment: x\n" + Base64("Ed" + number_ + std::string(63, 'x')) + "\n", "second line"},
        {"untrusted comment: x\n" + Base64("Ed" + number_ + std::string(64, 'x')) + "=\n", "second line"},
        {"untrusted comment: x\n" + Base64("RS" + number_ + std::string(64, 'x')) + "\n", "algorithm other than Ed25519"},
        {"untrusted comment: x\n" + Base64("ED" + number_ + std::string(64, 'x')) + "\n", "lacks its trusted comment"},
        {good + "\nmore", "more lines follow"},
        {good.substr(0, good.rfind('\n')), "trusted comment is not followed"},
        {"untrusted comment: x\n" + Base64("Ed" + number_ + std::string(64, 'x')) + "\nsomething\n", "neither a trusted comment"},
    };
    for (const auto& c : cases) {
        const ParsedSignature parsed = ParseDetachedSignature(c.file);
        EXPECT_FALSE(parsed.signature) << c.file;
        EXPECT_TRUE(parsed.problem && std::string_view(parsed.problem).find(c.problem) != std::string_view::npos)
            << c.file << " -> " << (parsed.problem ? parsed.problem : "");
    }
    // 31 key bytes make 41 in all, one short of the 42 a key line needs.
    EXPECT_FALSE(ParseEd25519Key("untrusted comment: x\n" + Base64("Ed" + number_ + std::string(31, 'k')) + "\n").key);
    // Two keys in one file are refused, so it is never left open which of them is used.
    EXPECT_FALSE(ParseEd25519Key(KeyFile() + KeyFile()).key);
    EXPECT_TRUE(ParseEd25519Key(KeyFile().substr(KeyFile().find('\n') + 1)).key);  // minisign -P's bare line
}

}  // namespace
