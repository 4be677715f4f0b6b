#include "cli/list_form.h"

#include <initializer_list>

namespace quorva {
namespace {

QByteArray Bytes(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

}  // namespace

std::optional<QByteArray> FormatListLine(const ListLineForm& form, std::string_view name, const QByteArray& digest,
                                         bool escapeNames) {
    const bool zero = form.Zero();
    const QByteArray hex = form.base64 ? digest.toBase64() : form.upperHex ? digest.toHex().toUpper() : digest.toHex();
    if (form.style == SumsStyle::Sfv) {
        // What an SFV line can hold is FormatSumsLine's to say.
        if (form.base64 || !FormatSumsLine({.style = SumsStyle::Sfv, .zero = zero}, form.kind, name, digest))
            return std::nullopt;
        return Bytes(name) + ' ' + hex + form.lineEnd;
    }
    const bool escape = escapeNames && !zero && NeedsEscape(name);
    const QByteArray shown = escape ? EscapeName(name) : Bytes(name);
    const QByteArray prefix = escape ? "\\" : "";
    if (form.style == SumsStyle::Tag) {
        return prefix + TagFor(form.kind, std::size_t(digest.size()), form.tag) + " (" + shown + ") = " + hex +
               form.lineEnd;
    }
    const char* separator = form.binary ? " *" : form.oneSpace ? " " : "  ";
    return prefix + hex + separator + shown + form.lineEnd;
}

std::optional<ListLineForm> FormOfLine(std::string_view line, const ChecksumLine& entry, const QByteArray& lineEnd) {
    if (entry.kind != ChecksumLine::Kind::Entry) return std::nullopt;
    const QByteArray wanted = Bytes(line) + lineEnd;
    ListLineForm form;
    form.kind = entry.digestKind;
    form.lineEnd = lineEnd;
    form.digestBytes = std::size_t(entry.digest.size());
    // A name with a backslash may stand unescaped (sha256sum -c reads it so,
    // when the line does not open with a backslash).
    const auto writesIt = [&](const ListLineForm& candidate) {
        for (const bool escape : {true, false}) {
            const std::optional<QByteArray> again = FormatListLine(candidate, View(entry.name), entry.digest, escape);
            if (again && *again == wanted) return true;
        }
        return false;
    };
    for (const auto& [upper, base64] : {std::pair{false, false}, {true, false}, {false, true}}) {
        form.upperHex = upper;
        form.base64 = base64;
        for (const SumsStyle style : {SumsStyle::Gnu, SumsStyle::Tag, SumsStyle::Sfv}) {
            form.style = style;
            if (style == SumsStyle::Gnu) {
                for (const auto& [binary, oneSpace] : {std::pair{false, false}, {true, false}, {false, true}}) {
                    form.binary = binary;
                    form.oneSpace = oneSpace;
                    if (writesIt(form)) return form;
                }
                form.binary = form.oneSpace = false;
            } else if (style == SumsStyle::Tag) {
                for (const char* tag : ListRowOf(entry.digestKind).tags) {
                    form.tag = tag;
                    if (tag && writesIt(form)) return form;
                }
                form.tag = nullptr;
            } else if (writesIt(form)) {
                return form;
            }
        }
    }
    return std::nullopt;
}

}  // namespace quorva
