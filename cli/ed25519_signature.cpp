/*
 * Reads public keys and signatures from bytes in memory and checks a signature over a text. The
 * parsers take lines from a Lines cursor, decode them with Base64 to an exact size and copy the
 * fields out by offset. Both signature parsers begin with ParseFirstLines and go on from where it
 * left the cursor. A parse gives either a value or a problem text, and VerifyEd25519 works on the
 * parsed values alone.
 */
#include "cli/ed25519_signature.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace quorva {
namespace {

constexpr std::string_view kTrustedComment = "trusted comment: ";
constexpr std::size_t kAlgorithmBytes = 2;
// 2 + 8 + 32 = 42 bytes, which is 56 base64 characters; a signature's 2 + 8 + 64 = 74 bytes make
// 100.
constexpr std::size_t kKeyFileBytes = kAlgorithmBytes + sizeof(KeyNumber) + 32;
constexpr std::size_t kSignatureBytes = kAlgorithmBytes + sizeof(KeyNumber) + 64;

// The lines of a file, each without its LF and a CR before it; where the
// line after the last one taken starts.
class Lines {
public:
    explicit Lines(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::string_view> Next() {
        // A LF at the very end opens no further line: "a\r\nb\n" gives "a", "b" and then nothing.
        // The views point into the caller's bytes and live no longer than those.
        if (at_ >= bytes_.size()) return std::nullopt;
        const std::size_t end = bytes_.find('\n', at_);
        std::string_view line = bytes_.substr(at_, (end == std::string_view::npos ? bytes_.size() : end) - at_);
        at_ = end == std::string_view::npos ? bytes_.size() : end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    }

    // Only blank lines are left.
    bool RestBlank() {
        // Uses up the lines it looks at, so it can only be the last question asked of a cursor.
        while (const std::optional<std::string_view> line = Next())
            if (line->find_first_not_of(" \t") != std::string_view::npos) return false;
        return true;
    }

    std::size_t At() const { return at_; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// Standard base64 with its padding, decoding to exactly size bytes.
std::optional<std::vector<std::uint8_t>> Base64(std::string_view text, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::size_t length = 0;
    const char* end = nullptr;
    // With no characters to ignore, a space inside the text fails. Because end is passed,
    // libsodium does not itself refuse characters left over after the base64, hence the comparison
    // with the text's end; the length check refuses a value that is too short.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != size || end != text.data() + text.size())
        return std::nullopt;
    return bytes;
}

template <std::size_t N>
void CopyOut(const std::vector<std::uint8_t>& from, std::size_t at, std::array<std::uint8_t, N>& to) {
    // The caller must make sure that at + N lies within from; the offsets used here fit because
    // Base64 returned exactly the size asked for.
    std::copy(from.begin() + std::ptrdiff_t(at), from.begin() + std::ptrdiff_t(at + N), to.begin());
}

bool IsAlgorithm(const std::vector<std::uint8_t>& bytes, const char* name) {
    return bytes[0] == std::uint8_t(name[0]) && bytes[1] == std::uint8_t(name[1]);
}

ParsedSignature Problem(const char* problem) {
    ParsedSignature parsed;
    // Only the pointer is kept, so problem must outlive the result, as a string literal does.
    parsed.problem = problem;
    return parsed;
}

// The comment line and the signature line; the form and the rest follow.
ParsedSignature ParseFirstLines(Lines& lines) {
    const std::optional<std::string_view> comment = lines.Next();
    if (!comment || !comment->starts_with(kUntrustedComment))
        return Problem("it does not open with an 'untrusted comment:' line");
    const std::optional<std::string_view> line = lines.Next();
    const std::optional<std::vector<std::uint8_t>> bytes = line ? Base64(*line, kSignatureBytes) : std::nullopt;
    if (!bytes) return Problem("its second line is not the base64 of an Ed25519 signature");
    // The two letters differ only in case, and the case decides what was signed: "ED" the hash of
    // the text, "Ed" the text.
    const bool prehashed = IsAlgorithm(*bytes, "ED");
    if (!prehashed && !IsAlgorithm(*bytes, "Ed")) return Problem("its signature is of an algorithm other than Ed25519");
    Ed25519Signature signature;
    signature.prehashed = prehashed;
    CopyOut(*bytes, kAlgorithmBytes, signature.number);
    CopyOut(*bytes, kAlgorithmBytes + sizeof(KeyNumber), signature.signature);
    ParsedSignature parsed;
    parsed.signature = signature;
    return parsed;
}

}  // namespace

ParsedKey ParseEd25519Key(std::string_view file) {
    ParsedKey parsed;
    Lines lines(file);
    std::optional<std::string_view> line = lines.Next();
    // The comment is optional here, whereas ParseFirstLines insists on it.
    if (line && line->starts_with(kUntrustedComment)) line = lines.Next();
    const std::optional<std::vector<std::uint8_t>> bytes = line ? Base64(*line, kKeyFileBytes) : std::nullopt;
    if (!bytes) {
        parsed.problem = "it is not a minisign or signify public key (a base64 line after its comment)";
        return parsed;
    }
    if (!IsAlgorithm(*bytes, "Ed")) {
        parsed.problem = "it is a key of an algorithm other than Ed25519";
        return parsed;
    }
    if (!lines.RestBlank()) {
        parsed.problem = "it holds more than one public key's lines";
        return parsed;
    }
    Ed25519Key key;
    CopyOut(*bytes, kAlgorithmBytes, key.number);
    CopyOut(*bytes, kAlgorithmBytes + sizeof(KeyNumber), key.key);
    parsed.key = key;
    return parsed;
}

ParsedSignature ParseDetachedSignature(std::string_view file) {
    Lines lines(file);
    ParsedSignature parsed = ParseFirstLines(lines);
    if (!parsed.signature) return parsed;
    Ed25519Signature& signature = *parsed.signature;
    const std::optional<std::string_view> third = lines.Next();
    if (third && third->starts_with(kTrustedComment)) {
        signature.form = Ed25519Signature::Form::Minisign;
        // Only what follows the prefix is kept, without the line end: these are the bytes the
        // second signature covers, so trimming or re-encoding them would make VerifyEd25519 answer
        // BadComment.
        signature.trustedComment = QByteArray(third->data() + kTrustedComment.size(),
                                              qsizetype(third->size() - kTrustedComment.size()));
        const std::optional<std::string_view> fourth = lines.Next();
        const std::optional<std::vector<std::uint8_t>> bytes = fourth ? Base64(*fourth, 64) : std::nullopt;
        if (!bytes) return Problem("its trusted comment is not followed by the base64 of its signature");
        CopyOut(*bytes, 0, signature.commentSignature);
    } else if (third && third->find_first_not_of(" \t") != std::string_view::npos) {
        return Problem("a line after its signature is neither a trusted comment nor blank");
    } else if (signature.prehashed) {
        return Problem("its signature of a BLAKE2b-512 hash lacks its trusted comment");
    }
    // A blank or absent third line arrives here with form still Signify.
    if (!lines.RestBlank()) return Problem("more lines follow its signature");
    return parsed;
}

ParsedSignature ParseEmbeddedSignature(std::string_view bytes) {
    Lines lines(bytes);
    ParsedSignature parsed = ParseFirstLines(lines);
    if (!parsed.signature) return parsed;
    if (parsed.signature->prehashed) return Problem("signify's embedded form holds no BLAKE2b-512 signature");
    // The cursor stands just past the second line's LF, so the signed text starts there with its
    // own line ends untouched. It equals the size of bytes when no text follows.
    parsed.textStart = lines.At();
    return parsed;
}

Ed25519Verdict VerifyEd25519(const Ed25519Signature& signature, const Ed25519Key& key, std::string_view text) {
    // The number only tells which key was used, so that a wrong key can be reported as such; it
    // proves nothing about the text.
    if (signature.number != key.number) return Ed25519Verdict::OtherKey;
    const auto* message = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t length = text.size();
    // Declared outside the if because message points into it until the signature is checked.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    if (signature.prehashed) {
        // Without a key and at the full 64 bytes this is plain BLAKE2b-512.
        crypto_generichash(hash.data(), hash.size(), message, length, nullptr, 0);
        message = hash.data();
        length = hash.size();
    }
    if (crypto_sign_verify_detached(signature.signature.data(), message, length, key.key.data()) != 0)
        return Ed25519Verdict::Bad;
    if (signature.form == Ed25519Signature::Form::Minisign) {
        // The 64 signature bytes come first, then the comment, which ties the comment to this one
        // signature. BadComment therefore means that the text itself did verify; the comment may
        // be relied on only after Good.
        QByteArray signedComment(reinterpret_cast<const char*>(signature.signature.data()), qsizetype(signature.signature.size()));
        signedComment += signature.trustedComment;
        if (crypto_sign_verify_detached(signature.commentSignature.data(),
                                        reinterpret_cast<const unsigned char*>(signedComment.constData()),
                                        std::size_t(signedComment.size()), key.key.data()) != 0)
            return Ed25519Verdict::BadComment;
    }
    return Ed25519Verdict::Good;
}

QString KeyIdText(const KeyNumber& number) {
    QString text;
    // Goes from the last byte to the first, two digits each: 0E FE 09 9A 7A 0C D1 D6 gives
    // D6D10C7A9A09FE0E. Without the padding 0C would shrink to one digit.
    for (auto byte = number.rbegin(); byte != number.rend(); ++byte) text += QStringLiteral("%1").arg(*byte, 2, 16, QLatin1Char('0'));
    return text.toUpper();
}

}  // namespace quorva
