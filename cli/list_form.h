#pragma once
// The form a checksum list's lines take, learnt from a line the list holds,
// so that lines added to the list are written the way its own lines are: GNU
// ("hex  name", "hex *name", or BSD's one-space "hex name"), BSD tags in the
// list's spelling, or SFV; lower- or upper-case hex; LF, CR LF or NUL line
// ends. A form is taken only when it writes one of the list's lines again
// byte for byte, so a list keeps one form and its lines read the same way.

#include "cli/checksum_file.h"
#include "cli/sums_line.h"
#include "engine/digests.h"

#include <QByteArray>

#include <optional>
#include <string_view>

namespace quorva {

struct ListLineForm {
    SumsStyle style = SumsStyle::Gnu;
    DigestKind kind = DigestKind::SHA256;
    bool binary = false;    // GNU: " *" before the name
    bool oneSpace = false;  // GNU: one space, no mark (BSD's -r)
    bool upperHex = false;
    bool base64 = false;    // the digest in base64, as cksum --base64 writes it
    const char* tag = nullptr;     // BSD: the spelling the list uses (null: the table's first)
    QByteArray lineEnd = "\n";     // "\r\n" in a CR LF list, "\0" with -z
    std::size_t digestBytes = 0;   // the digest's length (b2sum -l); 0: the row's own

    bool Zero() const { return lineEnd == QByteArray(1, '\0'); }
    // What the form's lines are hashed with.
    DigestChoice Choice() const { return DigestChoice::Only(kind, digestBytes ? digestBytes : DigestRowOf(kind).size); }
};

// The line for one file, its end included; nothing when the form cannot hold
// the name (SFV: see FormatSumsLine). escape false: a name goes out as it is
// (how a list may hold a name with a backslash that needs no escape to read).
std::optional<QByteArray> FormatListLine(const ListLineForm& form, std::string_view name, const QByteArray& digest,
                                         bool escape = true);

// The form that writes line (without its end) again from entry, if one does.
std::optional<ListLineForm> FormOfLine(std::string_view line, const ChecksumLine& entry, const QByteArray& lineEnd);

}  // namespace quorva
