#pragma once
// The OpenPGP cleartext-signed message a checksum list may hold (a Fedora
// CHECKSUM file): the header line "-----BEGIN PGP SIGNED MESSAGE-----", armor
// headers ("Hash: SHA256"), an empty line, the dash-escaped text, and the
// armored signature up to "-----END PGP SIGNATURE-----". Only the message is
// handed to GnuPG, and only its text is checked; lines before or after it are
// counted, never used. Works on bytes in memory, so the fuzzer drives exactly
// what a run reads.

#include <QByteArray>
#include <QtGlobal>

#include <string_view>

namespace quorva {

inline constexpr std::string_view kClearsignHeader = "-----BEGIN PGP SIGNED MESSAGE-----";

struct ClearsignedText {
    enum class Found { None, Message, Malformed } found = Found::None;
    const char* problem = nullptr;  // Malformed: why
    // From the header line to the end line of the signature, that line's end
    // included: what GnuPG verifies.
    std::string_view message;
    // The text as the signature covers it and GnuPG gives it back: escapes
    // removed, the spaces and tabs that end a line cut, each line ended as in
    // the file (LF or CR LF).
    QByteArray text;
    qint64 linesBefore = 0;  // lines outside the message that are not blank
    qint64 linesAfter = 0;
};

// The first cleartext-signed message in bytes. A second one, a text line that
// opens with "-" but is not escaped, a message that ends before its signature
// does, and the unescaped form ("NotDashEscaped:") are Malformed: each could
// be read two ways.
ClearsignedText FindClearsigned(std::string_view bytes);

}  // namespace quorva
