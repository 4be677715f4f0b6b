#include "cli/sums_line.h"

namespace quorva {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

QByteArray Bytes(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

bool SfvCanHold(std::string_view name, bool zero) {
    if (name.empty() || name.front() == ';' || name.substr(0, kByteOrderMark.size()) == kByteOrderMark) return false;
    return zero || name.find_first_of("\n\r") == std::string_view::npos;
}

}  // namespace

SumsStyle StyleFor(DigestKind kind, bool tag) { return tag ? SumsStyle::Tag : ListRowOf(kind).plainStyle; }

QByteArray TagFor(DigestKind kind, std::size_t bytes, const char* spelling) {
    const DigestRow& row = DigestRowOf(kind);
    QByteArray tag = spelling ? spelling : ListRowOf(kind).tags[0];
    if (bytes != row.size) tag += '-' + QByteArray::number(qulonglong(bytes * 8));
    return tag;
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
    if (!NeedsEscape(name)) return Bytes(name);
    return '\\' + EscapeName(name);
}

QByteArray VerdictLine(std::string_view name, const char* verdict, bool zero) {
    if (zero) return Bytes(name) + ": " + verdict + '\0';
    return ShownName(name) + ": " + verdict + '\n';
}

std::optional<QByteArray> FormatSumsLine(const SumsFormat& format, DigestKind kind, std::string_view name,
                                         const QByteArray& digest) {
    const bool escape = !format.zero && NeedsEscape(name);
    const QByteArray shown = escape ? EscapeName(name) : Bytes(name);
    const QByteArray prefix = escape ? "\\" : "";
    const char end = format.zero ? '\0' : '\n';
    const QByteArray text = format.base64 ? digest.toBase64() : digest.toHex();
    switch (format.style) {
    case SumsStyle::Gnu:
        return prefix + text + (format.binary ? " *" : "  ") + shown + end;
    case SumsStyle::Tag:
        return prefix + TagFor(kind, std::size_t(digest.size())) + " (" + shown + ") = " + text + end;
    case SumsStyle::Sfv:
        // SFV has no escapes: a backslash is an ordinary byte there.
        if (!SfvCanHold(name, format.zero)) return std::nullopt;
        return Bytes(name) + ' ' + digest.toHex().toUpper() + end;
    }
    return std::nullopt;
}

}  // namespace quorva
