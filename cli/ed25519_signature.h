#pragma once
// minisign's and signify's files, and the check of their Ed25519 signatures
// with libsodium. Both write a public key as an "untrusted comment:" line and
// one base64 line ("Ed", an 8-byte key number, the 32-byte key), and a
// signature the same way ("Ed" or minisign's "ED", the key number, 64 bytes).
// minisign adds a "trusted comment:" line and a second signature, of the
// first one and that comment. "ED" signs the BLAKE2b-512 of the text (the
// form minisign writes by default), "Ed" the text itself. signify's embedded
// form (OpenBSD's SHA256.sig) is its two lines with the signed text after
// them. Parsing works on bytes in memory (fuzz/ed25519_signature_fuzz.cpp).

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorva {

inline constexpr std::string_view kUntrustedComment = "untrusted comment: ";

using KeyNumber = std::array<std::uint8_t, 8>;

struct Ed25519Key {
    KeyNumber number{};
    std::array<std::uint8_t, 32> key{};
};

struct Ed25519Signature {
    enum class Form { Signify, Minisign } form = Form::Signify;
    bool prehashed = false;  // "ED": of the text's BLAKE2b-512
    KeyNumber number{};
    std::array<std::uint8_t, 64> signature{};
    QByteArray trustedComment;                         // minisign: signed, shown to the user
    std::array<std::uint8_t, 64> commentSignature{};  // minisign: of signature, then trustedComment
};

struct ParsedKey {
    std::optional<Ed25519Key> key;
    const char* problem = nullptr;  // without a key: why
};

struct ParsedSignature {
    std::optional<Ed25519Signature> signature;
    const char* problem = nullptr;
    std::size_t textStart = 0;  // embedded: where the signed text starts
};

// A public key file: its comment line (which minisign -P's bare form lacks)
// and its base64 line, nothing after them but blank lines.
ParsedKey ParseEd25519Key(std::string_view file);

// A detached signature file: signify's two lines, or minisign's four. Nothing
// may follow but blank lines.
ParsedSignature ParseDetachedSignature(std::string_view file);

// signify's embedded form: its two lines at the start of bytes, the signed
// text after them.
ParsedSignature ParseEmbeddedSignature(std::string_view bytes);

enum class Ed25519Verdict {
    Good,
    OtherKey,         // made with another key number than the key's
    Bad,              // not a signature of this text by this key
    BadComment,       // minisign: the trusted comment is not the one signed
};

// libsodium must have been initialised (sodium_init) first.
Ed25519Verdict VerifyEd25519(const Ed25519Signature& signature, const Ed25519Key& key, std::string_view text);

// The key number as minisign names a key: 16 hex digits, of the number read
// little-endian ("D6D10C7A9A09FE0E").
QString KeyIdText(const KeyNumber& number);

}  // namespace quorva
