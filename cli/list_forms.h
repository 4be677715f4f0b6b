#pragma once
// The forms a checksum list's lines take, one row each: GNU ("hex  name",
// "hex *name", BSD's one-space "hex name"), BSD tags ("TAG (name) = hex") and
// SFV ("name HEX8"). Each row writes its line and gives the spellings of it a
// list may show; every encoding (hex in either case, base64) and line end
// (LF, CR LF, NUL for -z) goes with every row that can hold it. --sums and
// --update write through these rows, and --update learns a list's form by
// asking them which writes its first line again byte for byte. A new form is
// a new row here (and its reading in checksum_file.cpp).

#include "cli/list_digests.h"
#include "engine/digests.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace quorva {

// One spelling of a form: a line of it is written from this and the file's
// name and digest.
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

struct ListFormRow {
    SumsStyle style;
    // The line without its end: name as shown (escaped when escape says so),
    // text the digest's hex or base64; nothing when the form cannot hold it.
    std::optional<QByteArray> (*write)(const ListLineForm& form, std::string_view name, const QByteArray& text,
                                       bool escape);
    // Calls each spelling of this form a list of kind may show, from base,
    // until one returns true.
    bool (*spellings)(ListLineForm base, const std::function<bool(const ListLineForm&)>& tryOne);
};

extern const std::array<ListFormRow, 3> kListForms;

const ListFormRow& ListFormOf(SumsStyle style);

// The line for one file in form, its end included; nothing when the form
// cannot hold the name. escape false: a name goes out as it is (how a list
// may hold a name with a backslash that needs no escape to read).
std::optional<QByteArray> WriteListLine(const ListLineForm& form, std::string_view name, const QByteArray& digest,
                                        bool escape = true);

}  // namespace quorva
