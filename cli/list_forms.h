#pragma once
// The forms a checksum list's lines take, one row each: GNU ("hex  name",
// "hex *name", BSD's one-space "hex name"), BSD tags ("TAG (name) = hex") and
// SFV ("name HEX8"). Each row reads its lines, writes them and gives the
// spellings of them a list may show; every encoding (hex in either case,
// base64) and line end (LF, CR LF, NUL for -z) goes with every row that can
// hold it. ListLineParser (list_lines) asks the rows in turn what a
// line is; --sums and --update write through them, and --update learns a
// list's form by asking them which writes its first line again byte for
// byte. A new form is a new row here and nothing else.

#include "cli/list_digests.h"
#include "engine/digests.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace quorva {

// What is known of a list before its first line is read.
struct ListForm {
    // The algorithm of its lines: -a's, or the one its file name implies.
    std::optional<DigestKind> kind;
    // kind came from -a, which decides for every line: a tag naming another
    // algorithm makes the line improperly formatted, as in coreutils. A kind
    // from the file name gives way to a line's tag.
    bool forced = false;
    // -z: lines end with NUL and names are written as they are, never escaped.
    bool zero = false;

    bool MayBeSfv() const { return !kind || *kind == DigestKind::CRC32; }
};

struct ListLine {
    enum class Kind { Entry, Skipped, Bad } kind = Kind::Skipped;  // Skipped: empty or a comment
    // The algorithm: the one the tag, -a or the list's name gave; else, when
    // only the digest's length tells, the first cryptographic one of that
    // length (kindFromLength set, and candidates holds every row of that
    // length, cryptographic or not, for the check to decide by the file).
    DigestKind digestKind = DigestKind::MD5;
    bool kindFromLength = false;
    DigestChoice candidates;  // with their output lengths (a BLAKE2b line's length is its own)
    QByteArray digest;   // the expected value, binary (from hex or base64)
    QByteArray name;     // unescaped, as the bytes to open
    const char* problem = nullptr;  // why a Bad line is bad
};

// An improperly formatted line, and why.
ListLine BadLine(const char* problem);

// A line as the rows read it: whole, and its body past leading blanks and
// the backslash that opens a line with an escaped name.
struct LineToRead {
    std::string_view line;
    std::string_view body;
    bool escaped = false;
};

// What a list's earlier lines settle for its later ones.
struct ListReadState {
    ListForm form;
    // Once an untagged line has used the two-character separator ("  " or
    // " *") the single-space form is refused, and the other way round, as in
    // coreutils: a name opening with a space or "*" cannot be read two ways.
    enum class Separator { Unknown, Two, One } separator = Separator::Unknown;
};

// What one row makes of a line.
struct LineReading {
    enum class Verdict {
        NotMine,  // no line of this form: the next row is asked
        Taken,    // an entry of this form
        Final,    // improperly formatted, whatever the rows after say
        Refused,  // this form's line, malformed: only rows that read what
                  // others refuse (readsRefused) are asked after it
        Doubted,  // malformed as this form: the rows after are asked, and
                  // this is the verdict when none takes the line
    } verdict = Verdict::NotMine;
    ListLine line;
};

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
    // What this form makes of a line of a list (state: the list's form and
    // what its earlier lines decided).
    LineReading (*read)(const LineToRead& line, ListReadState& state);
    // Asked even after an earlier row refused the line (SFV's names may read
    // as another form's malformed line: "MD5 (1).txt 352441C2").
    bool readsRefused;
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

// The order in which the rows are asked what a line of a list is: tag lines
// first (no digest and no name that ends an SFV line opens with a known tag
// and "("), then the form the list's own algorithm writes (SFV in a list
// named .sfv, where "deadbeef  cafebabe" is a name), then the others in the
// table's order.
std::array<const ListFormRow*, 3> ReadOrder(const ListForm& form);

// The line for one file in form, its end included; nothing when the form
// cannot hold the name. escape false: a name goes out as it is (how a list
// may hold a name with a backslash that needs no escape to read).
std::optional<QByteArray> WriteListLine(const ListLineForm& form, std::string_view name, const QByteArray& digest,
                                        bool escape = true);

}  // namespace quorva
