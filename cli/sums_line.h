#pragma once
// One line of a checksum file as quorva-cli writes it, in the forms its peers
// read: GNU "hex  name", BSD "TAG (name) = hex" and SFV "name HEX8". A name
// that holds a backslash, a line feed or a carriage return is escaped ("\\",
// "\n", "\r") and its line starts with a backslash, as coreutils does, so one
// name is always one line; with -z lines end with NUL instead and names go out
// as they are.

#include "cli/list_digests.h"
#include "engine/digests.h"

#include <QByteArray>

#include <optional>
#include <string_view>

namespace quorva {

inline std::string_view View(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

struct SumsFormat {
    SumsStyle style = SumsStyle::Gnu;
    bool binary = false;  // -b: GNU lines mark the name with "*", as sha256sum -b writes
    bool zero = false;    // -z: NUL ends each line and no name is escaped
    bool base64 = false;  // --base64: the digest in base64, as cksum --base64 writes it
};

// BSD tags when asked for, else the form the digest's row writes (SFV for
// CRC-32, xxhsum's tag lines for XXH3, GNU lines for the others).
SumsStyle StyleFor(DigestKind kind, bool tag);
inline SumsFormat SumsFormatFor(DigestKind kind, bool tag, bool binary, bool zero, bool base64 = false) {
    return {.style = StyleFor(kind, tag), .binary = binary, .zero = zero, .base64 = base64};
}

// A tag line's tag for a digest of so many bytes: the row's first tag, with
// the length in bits after it where the row's own length is not it
// ("BLAKE2b-256", as b2sum --tag -l 256 writes). spelling: another of the
// row's tags, as a list being added to spells it (null: the first).
QByteArray TagFor(DigestKind kind, std::size_t bytes, const char* spelling = nullptr);

// Which bytes of a name a list's lines escape: coreutils' backslash, line
// feed and carriage return, or b3sum's backslash and line feed alone (its
// lines keep a carriage return as it is, and b3sum -c reads no "\\r").
enum class Escapes { Coreutils, B3sum };
// Those of the tools that write a digest's lists (b3sum's for BLAKE3).
Escapes EscapesOf(DigestKind kind);

// True when name needs escaping to stay on one line.
bool NeedsEscape(std::string_view name, Escapes escapes = Escapes::Coreutils);

// name with "\\", "\n" and "\r" in place of the bytes they stand for
// ("\r" only for coreutils' escapes).
QByteArray EscapeName(std::string_view name, Escapes escapes = Escapes::Coreutils);

// The reverse; nothing for a backslash followed by anything else.
std::optional<QByteArray> UnescapeName(std::string_view escaped);

// The line for one file, its end included (digest: the value, whose length
// is the output's); nothing when the style cannot hold
// the name. SFV has no escapes: a line break cannot be written (but with -z),
// a name opening with ";" reads as a comment, and one opening with U+FEFF
// would lose it as a byte order mark when it is the list's first line.
std::optional<QByteArray> FormatSumsLine(const SumsFormat& format, DigestKind kind, std::string_view name,
                                         const QByteArray& digest);

// How a name is shown before ": OK" or in a message: escaped, with a leading
// backslash when anything was escaped.
QByteArray ShownName(std::string_view name);

// --check's verdict line for a listed name ("name: OK"); with zero (-z) the
// name goes out as it is and NUL ends the line.
QByteArray VerdictLine(std::string_view name, const char* verdict, bool zero);

}  // namespace quorva
