#pragma once
// One line of a checksum file as quorva-cli writes it, in the forms its peers
// read: GNU "hex  name", BSD "TAG (name) = hex" and SFV "name HEX8". A name
// that holds a backslash, a line feed or a carriage return is escaped ("\\",
// "\n", "\r") and its line starts with a backslash, as coreutils does, so one
// name is always one line.

#include "engine/digests.h"

#include <QByteArray>

#include <optional>
#include <string_view>

namespace quorva {

inline std::string_view View(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

enum class SumsStyle { Gnu, Tag, Sfv };

// GNU unless tag is asked for; CRC-32 goes to SFV, the form its readers expect.
SumsStyle StyleFor(DigestKind kind, bool tag);

// True when name needs escaping to stay on one line.
bool NeedsEscape(std::string_view name);

// name with "\\", "\n" and "\r" in place of the bytes they stand for.
QByteArray EscapeName(std::string_view name);

// The reverse; nothing for a backslash followed by anything else.
std::optional<QByteArray> UnescapeName(std::string_view escaped);

// The line for one file, line feed included; nothing when the style cannot hold
// the name (SFV has no escapes for a line break, and a name opening with ";"
// reads as a comment there).
std::optional<QByteArray> FormatSumsLine(SumsStyle style, DigestKind kind, std::string_view name,
                                         const QByteArray& digest);

// How a verified name is shown before ": OK": escaped, with a leading backslash
// when anything was escaped.
QByteArray ShownName(std::string_view name);

}  // namespace quorva
