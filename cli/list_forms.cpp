#include "cli/list_forms.h"

#include "cli/sums_line.h"

namespace quorva {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

QByteArray Bytes(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

// A leading backslash and the escaped name, where the name needs it (as
// the tools that write the digest's lists escape).
std::pair<QByteArray, QByteArray> Escaped(std::string_view name, bool escape, DigestKind kind) {
    const Escapes escapes = EscapesOf(kind);
    if (!escape || !NeedsEscape(name, escapes)) return {QByteArray(), Bytes(name)};
    return {QByteArray("\\"), EscapeName(name, escapes)};
}

std::optional<QByteArray> WriteGnu(const ListLineForm& form, std::string_view name, const QByteArray& text, bool escape) {
    const auto [prefix, shown] = Escaped(name, escape && !form.Zero(), form.kind);
    const char* separator = form.binary ? " *" : form.oneSpace ? " " : "  ";
    return prefix + text + separator + shown;
}

std::optional<QByteArray> WriteTag(const ListLineForm& form, std::string_view name, const QByteArray& text, bool escape) {
    const auto [prefix, shown] = Escaped(name, escape && !form.Zero(), form.kind);
    const std::size_t bytes = form.digestBytes ? form.digestBytes : DigestRowOf(form.kind).size;
    return prefix + TagFor(form.kind, bytes, form.tag) + " (" + shown + ") = " + text;
}

// SFV has no escapes: a line break cannot be written (but with -z), a name
// opening with ";" reads as a comment, and one opening with U+FEFF would lose
// it as a byte order mark when it is the list's first line; nor base64.
std::optional<QByteArray> WriteSfv(const ListLineForm& form, std::string_view name, const QByteArray& text, bool) {
    if (form.base64 || name.empty() || name.front() == ';' || name.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        return std::nullopt;
    if (!form.Zero() && name.find_first_of("\n\r") != std::string_view::npos) return std::nullopt;
    return Bytes(name) + ' ' + text;
}

bool GnuSpellings(ListLineForm base, const std::function<bool(const ListLineForm&)>& tryOne) {
    for (const auto& [binary, oneSpace] : {std::pair{false, false}, {true, false}, {false, true}}) {
        base.binary = binary;
        base.oneSpace = oneSpace;
        if (tryOne(base)) return true;
    }
    return false;
}

bool TagSpellings(ListLineForm base, const std::function<bool(const ListLineForm&)>& tryOne) {
    for (const char* tag : ListRowOf(base.kind).tags) {
        base.tag = tag;
        if (tag && tryOne(base)) return true;
    }
    return false;
}

bool OneSpelling(ListLineForm base, const std::function<bool(const ListLineForm&)>& tryOne) { return tryOne(base); }

}  // namespace

const std::array<ListFormRow, 3> kListForms{{
    {SumsStyle::Gnu, WriteGnu, GnuSpellings},
    {SumsStyle::Tag, WriteTag, TagSpellings},
    {SumsStyle::Sfv, WriteSfv, OneSpelling},
}};

const ListFormRow& ListFormOf(SumsStyle style) {
    for (const ListFormRow& row : kListForms)
        if (row.style == style) return row;
    return kListForms[0];
}

std::optional<QByteArray> WriteListLine(const ListLineForm& form, std::string_view name, const QByteArray& digest,
                                        bool escape) {
    const QByteArray text = form.base64 ? digest.toBase64() : form.upperHex ? digest.toHex().toUpper() : digest.toHex();
    ListLineForm sized = form;
    sized.digestBytes = std::size_t(digest.size());  // a tag names the length it is not the row's
    std::optional<QByteArray> line = ListFormOf(form.style).write(sized, name, text, escape);
    if (line) *line += form.lineEnd;
    return line;
}

}  // namespace quorva
