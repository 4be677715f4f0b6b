#include "cli/sums_line.h"

namespace quorva {

SumsStyle StyleFor(DigestKind kind, bool tag) {
    if (tag) return SumsStyle::Tag;
    return kind == DigestKind::CRC32 ? SumsStyle::Sfv : SumsStyle::Gnu;
}

bool NeedsEscape(std::string_view name) { return name.find_first_of("\\\n\r") != std::string_view::npos; }

QByteArray EscapeName(std::string_view name) {
    QByteArray escaped;
    escaped.reserve(qsizetype(name.size()) + 8);
    for (const char c : name) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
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
    if (!NeedsEscape(name)) return QByteArray(name.data(), qsizetype(name.size()));
    return '\\' + EscapeName(name);
}

std::optional<QByteArray> FormatSumsLine(SumsStyle style, DigestKind kind, std::string_view name,
                                         const QByteArray& digest) {
    const bool escape = NeedsEscape(name);
    const QByteArray shown = escape ? EscapeName(name) : QByteArray(name.data(), qsizetype(name.size()));
    const QByteArray prefix = escape ? "\\" : "";
    switch (style) {
    case SumsStyle::Gnu:
        return prefix + digest.toHex() + "  " + shown + '\n';
    case SumsStyle::Tag:
        return prefix + DigestRowOf(kind).tags[0] + " (" + shown + ") = " + digest.toHex() + '\n';
    case SumsStyle::Sfv:
        // SFV has no escapes: a backslash is an ordinary byte there, a line
        // break cannot be written at all.
        if (name.find_first_of("\n\r") != std::string_view::npos || name.empty() || name.front() == ';')
            return std::nullopt;
        return QByteArray(name.data(), qsizetype(name.size())) + ' ' + digest.toHex().toUpper() + '\n';
    }
    return std::nullopt;
}

}  // namespace quorva
