/*
 * Turns names and digests into list lines and verdict lines, and reads escaped names back.
 * NeedsEscape and EscapeName must agree on the bytes each Escapes value covers, or a name could be
 * escaped without its line being marked. FormatSumsLine settles the options and leaves the layout
 * to WriteListLine.
 */
#include "cli/sums_line.h"

#include "cli/list_forms.h"

namespace quorva {
namespace {

QByteArray Bytes(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

// Shared, so that a line's form costs no allocation of its own.
const QByteArray kLineFeedEnd("\n");
// Given by count, since a string literal holding just NUL would make an empty array.
const QByteArray kNulEnd(1, '\0');

}  // namespace

SumsStyle StyleFor(DigestKind kind, bool tag) { return tag ? SumsStyle::Tag : ListRowOf(kind).plainStyle; }

QByteArray TagFor(DigestKind kind, std::size_t bytes, const char* spelling) {
    const DigestRow& row = DigestRowOf(kind);
    QByteArray tag = spelling ? spelling : ListRowOf(kind).tags[0];
    // A 32-byte digest in a row whose own size is 64 gets "-256", from 32 * 8.
    if (bytes != row.size) tag += '-' + QByteArray::number(qulonglong(bytes * 8));
    return tag;
}

Escapes EscapesOf(DigestKind kind) { return kind == DigestKind::BLAKE3 ? Escapes::B3sum : Escapes::Coreutils; }

bool NeedsEscape(std::string_view name, Escapes escapes) {
    return name.find_first_of(escapes == Escapes::B3sum ? "\\\n" : "\\\n\r") != std::string_view::npos;
}

QByteArray EscapeName(std::string_view name, Escapes escapes) {
    QByteArray escaped;
    escaped.reserve(qsizetype(name.size()) + 8);
    for (const char c : name) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\r':
            if (escapes == Escapes::Coreutils) {
                escaped += "\\r";
                break;
            }
            [[fallthrough]];
        default: escaped += c;
        }
    }
    return escaped;
}

std::optional<QByteArray> UnescapeName(std::string_view escaped) {
    QByteArray name;
    name.reserve(qsizetype(escaped.size()));
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            name += escaped[i];
            continue;
        }
        // A backslash at the very end has nothing after it, so the whole name is refused rather
        // than returned in part.
        if (++i == escaped.size()) return std::nullopt;
        switch (escaped[i]) {
        case '\\': name += '\\'; break;
        case 'n': name += '\n'; break;
        case 'r': name += '\r'; break;
        default: return std::nullopt;
        }
    }
    return name;
}

QByteArray ShownName(std::string_view name) {
    if (!NeedsEscape(name)) return Bytes(name);
    // The leading backslash tells an escaped name from a plain one: a\b is shown as \a\\b.
    return '\\' + EscapeName(name);
}

QByteArray VerdictLine(std::string_view name, const char* verdict, bool zero) {
    if (zero) return Bytes(name) + ": " + verdict + '\0';
    return ShownName(name) + ": " + verdict + '\n';
}

std::optional<QByteArray> FormatSumsLine(const SumsFormat& format, DigestKind kind, std::string_view name,
                                         const QByteArray& digest) {
    // SFV takes upper-case hex and overrides a request for base64, as its lines hold the value in
    // hex.
    return WriteListLine({.style = format.style,
                          .kind = kind,
                          .binary = format.binary,
                          .oneSpace = false,
                          .upperHex = format.style == SumsStyle::Sfv,
                          .base64 = format.base64 && format.style != SumsStyle::Sfv,
                          .tag = nullptr,
                          .lineEnd = format.zero ? kNulEnd : kLineFeedEnd,
                          .digestBytes = 0},
                         name, digest);
}

}  // namespace quorva
