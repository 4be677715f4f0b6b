#pragma once
// The form a checksum list's lines take, learnt from a line the list holds,
// so that lines added to the list are written the way its own lines are: GNU
// ("hex  name", "hex *name", or BSD's one-space "hex name"), BSD tags in the
// list's spelling, or SFV; lower- or upper-case hex; LF, CR LF or NUL line
// ends. A form is taken only when it writes one of the list's lines again
// byte for byte, so a list keeps one form and its lines read the same way.

#include "cli/list_forms.h"
#include "cli/list_lines.h"
#include "cli/sums_line.h"
#include "engine/digests.h"

#include <QByteArray>

#include <optional>
#include <string_view>

namespace quorva {

// The line for one file in the list's form (WriteListLine).
inline std::optional<QByteArray> FormatListLine(const ListLineForm& form, std::string_view name, const QByteArray& digest) {
    return WriteListLine(form, name, digest);
}

// The form that writes line (without its end) again from entry, if one does.
std::optional<ListLineForm> FormOfLine(std::string_view line, const ListLine& entry, const QByteArray& lineEnd);

}  // namespace quorva
