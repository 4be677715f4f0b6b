/*
 * Finds a list's form by trial: it writes the parsed entry in one candidate form after another
 * until the bytes equal the original line. The first form that fits wins, so the order of the
 * loops decides between equals.
 */
#include "cli/list_form.h"

#include <initializer_list>
#include <utility>

namespace quorva {
namespace {

QByteArray Bytes(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

}  // namespace

std::optional<ListLineForm> FormOfLine(std::string_view line, const ListLine& entry, const QByteArray& lineEnd) {
    if (entry.kind != ListLine::Kind::Entry) return std::nullopt;
    const QByteArray wanted = Bytes(line) + lineEnd;
    ListLineForm form;
    form.kind = entry.digestKind;
    form.lineEnd = lineEnd;
    form.digestBytes = std::size_t(entry.digest.size());
    // A name with a backslash may stand unescaped (sha256sum -c reads it so,
    // when the line does not open with a backslash).
    const auto writesIt = [&](const ListLineForm& candidate) {
        for (const bool escape : {true, false}) {
            const std::optional<QByteArray> again = WriteListLine(candidate, View(entry.name), entry.digest, escape);
            if (again && *again == wanted) return true;
        }
        return false;
    };
    std::optional<ListLineForm> found;
    // Lower case goes first through all styles: a hex digest without letters, such as "12345678",
    // fits both cases and is taken as lower.
    for (const auto& [upper, base64] : {std::pair{false, false}, {true, false}, {false, true}}) {
        form.upperHex = upper;
        form.base64 = base64;
        for (const ListFormRow& row : kListForms) {
            form.style = row.style;
            if (row.spellings(form, [&](const ListLineForm& spelling) {
                    // Returning true stops the spellings; found keeps the separator or tag that
                    // fitted, which form itself never receives.
                    if (!writesIt(spelling)) return false;
                    found = spelling;
                    return true;
                }))
                return found;
        }
    }
    return std::nullopt;
}

}  // namespace quorva
