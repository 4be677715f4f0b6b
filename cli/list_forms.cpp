#include "cli/list_forms.h"

#include "cli/sums_line.h"

#include <cctype>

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

// Each byte's value as a hex digit, or -1: a list of many files is mostly
// digits, read once to check them and once to decode them.
constexpr std::array<signed char, 256> kHexValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 10; ++i) values[std::size_t('0' + i)] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) values[std::size_t('a' + i)] = values[std::size_t('A' + i)] = static_cast<signed char>(10 + i);
    return values;
}();

int HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsHex(std::string_view text) {
    for (const char c : text)
        if (HexValue(c) < 0) return false;
    return true;
}

// The bytes an even number of hex digits spell.
QByteArray DecodeHex(std::string_view hex) {
    QByteArray bytes(qsizetype(hex.size() / 2), Qt::Uninitialized);
    char* out = bytes.data();
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) *out++ = char(HexValue(hex[i]) << 4 | HexValue(hex[i + 1]));
    return bytes;
}

// The two readings of a digest's text: hex digits, and base64 as cksum
// --base64 writes it (padded, canonical); either may be absent. The base64
// reading is made only when asked for: a list's usual hex digest fits first.
class DigestText {
public:
    explicit DigestText(std::string_view text) : text_(text) {
        if (!text.empty() && text.size() % 2 == 0 && IsHex(text)) hex = DecodeHex(text);
    }
    std::optional<QByteArray> hex;

    const std::optional<QByteArray>& Base64() const {
        if (!base64Read_) {
            base64Read_ = true;
            if (!text_.empty() && text_.size() % 4 == 0) {
                const QByteArray encoded(text_.data(), qsizetype(text_.size()));
                QByteArray::FromBase64Result decoded =
                    QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
                if (decoded && decoded.decoded.toBase64() == encoded) base64_ = std::move(decoded.decoded);
            }
        }
        return base64_;
    }
    bool Any() const { return hex || Base64(); }
    // The reading whose length fits (hex first), if any.
    std::optional<QByteArray> Fitting(const std::function<bool(std::size_t)>& fits) const {
        if (hex && fits(std::size_t(hex->size()))) return hex;
        if (Base64() && fits(std::size_t(base64_->size()))) return base64_;
        return std::nullopt;
    }

private:
    std::string_view text_;
    mutable std::optional<QByteArray> base64_;
    mutable bool base64Read_ = false;
};

// The rows a digest of this many bytes may be, when nothing but its length
// tells: every row of that length; those of any length only where asked
// (hex, as b2sum -l writes it: base64 of any length would make a mistyped
// hex digest a line of some BLAKE2b length).
DigestChoice CandidatesOfLength(std::size_t bytes, bool anyLength) {
    DigestChoice candidates;
    for (const DigestRow& row : kDigestTable)
        if (anyLength ? FitsLength(row, bytes) : row.size == bytes) candidates.Add(row.kind, bytes);
    return candidates;
}

std::optional<DigestKind> FirstCryptographic(const DigestChoice& candidates) {
    for (const DigestRow& row : kDigestTable)
        if (candidates.Has(row.kind) && row.cryptographic) return row.kind;
    return std::nullopt;
}

// An entry once its parts are found: the digest of the line, the name after it.
ListLine Entry(DigestChoice candidates, QByteArray digest, std::string_view name, bool escaped) {
    if (name.empty()) return BadLine("no name after the digest");
    ListLine line;
    if (escaped) {
        std::optional<QByteArray> unescaped = UnescapeName(name);
        if (!unescaped) return BadLine("a backslash in the name escapes nothing it may");
        line.name = std::move(*unescaped);
    } else {
        line.name = QByteArray(name.data(), qsizetype(name.size()));
    }
    line.kind = ListLine::Kind::Entry;
    line.candidates = candidates;
    std::optional<DigestKind> first;
    for (const DigestRow& row : kDigestTable)
        if (candidates.Has(row.kind) && !first) first = row.kind;
    line.digestKind = FirstCryptographic(candidates).value_or(first.value_or(DigestKind::MD5));
    line.digest = std::move(digest);
    return line;
}

// An entry of a known algorithm: its text must spell a value of a length the
// row gives (bytes, when the line names one).
ListLine KnownEntry(const DigestRow& row, std::string_view text, std::size_t bytes, std::string_view name,
                        bool escaped) {
    const DigestText value(text);
    if (!value.Any()) return BadLine("the digest is neither hexadecimal nor base64");
    std::optional<QByteArray> digest =
        value.Fitting([&](std::size_t size) { return bytes ? size == bytes : FitsLength(row, size); });
    if (!digest) return BadLine("the digest's length does not fit its algorithm");
    const std::size_t size = std::size_t(digest->size());
    return Entry(DigestChoice::Only(row.kind, size), std::move(*digest), name, escaped);
}

// What follows a tag before its "(": any number of spaces (rhash pads its
// tags to one width, "MD5   (name)"), none included ("MD5(name)").
bool OpensName(std::string_view rest) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return !rest.empty() && rest.front() == '(';
}

// The table row one of whose tags opens body, followed by "(". A row of any
// length may carry its length in bits after its tag ("BLAKE2b-256"), given
// back in bytes (0: none given).
const DigestRow* TagOf(std::string_view body, std::size_t& bytes) {
    for (const DigestRow& row : kDigestTable) {
        for (const char* spelling : ListRowOf(row.kind).tags) {
            if (!spelling) continue;
            const std::string_view tag = spelling;
            if (body.substr(0, tag.size()) != tag) continue;
            std::string_view rest = body.substr(tag.size());
            // A tag without a length means the row's full one ("BLAKE2b" is
            // 512 bits, as b2sum reads it).
            bytes = row.size;
            if (row.anyLength && !rest.empty() && rest.front() == '-') {
                std::size_t digits = 1, bits = 0;
                while (digits < rest.size() && digits < 5 && std::isdigit(static_cast<unsigned char>(rest[digits])))
                    bits = bits * 10 + std::size_t(rest[digits++] - '0');
                if (digits == 1 || bits % 8 != 0 || !FitsLength(row, bits / 8)) continue;
                bytes = bits / 8;
                rest.remove_prefix(digits);
            }
            if (OpensName(rest)) return &row;
        }
    }
    return nullptr;
}

// "WORD (name) = digest": a tag line, of an algorithm the table lacks
// ("XXH32", "CRC32C", "SM3"). The digest is one word of hex or base64.
bool LooksLikeTagLine(std::string_view body) {
    std::size_t i = 0;
    while (i < body.size() && (std::isalnum(static_cast<unsigned char>(body[i])) || body[i] == '-' || body[i] == '_')) ++i;
    if (i == 0 || !OpensName(body.substr(i))) return false;
    const std::size_t close = body.rfind(')');
    if (close == std::string_view::npos || close < i) return false;
    std::string_view rest = body.substr(close + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '=') return false;
    rest.remove_prefix(1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) return false;
    for (const char c : rest)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=') return false;
    return true;
}

// "name HEX8"; SFV has no escapes.
ListLine ParseSfvLine(std::string_view line) {
    const std::size_t space = line.rfind(' ');
    if (space == std::string_view::npos) return BadLine("no separator between the name and the CRC-32");
    const std::string_view hex = line.substr(space + 1);
    if (hex.size() != 8 || !IsHex(hex)) return BadLine("an SFV line must end in a space and 8 hex digits");
    return KnownEntry(DigestRowOf(DigestKind::CRC32), hex, 0, line.substr(0, space), false);
}

// "TAG (name) = hex": the name runs to the last ")", since hex holds none.
ListLine ParseTagLine(const ListForm& form, const DigestRow& row, std::size_t bytes, std::string_view body,
                          bool escaped) {
    if (form.forced && row.kind != *form.kind) return BadLine("the tag names another algorithm than -a");
    const std::size_t open = body.find('(');
    const std::size_t close = body.rfind(')');
    if (close == std::string_view::npos || close <= open) return BadLine("a tag line without \") = \"");
    std::string_view rest = body.substr(close + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '=') return BadLine("a tag line without \") = \"");
    rest.remove_prefix(1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return KnownEntry(row, rest, bytes, body.substr(open + 1, close - open - 1), escaped);
}

// "hex  name" or "hex *name" (coreutils), or "hex name" (BSD's -r); the
// digest in hex or base64.
ListLine ParseUntagged(ListReadState& state, std::string_view body, bool escaped) {
    using Separator = ListReadState::Separator;
    const ListForm& form = state.form;
    std::size_t blank = 0;
    while (blank < body.size() && !IsBlank(body[blank])) ++blank;
    if (blank == body.size()) return BadLine("no separator between the digest and the name");
    const std::string_view text = body.substr(0, blank);
    const DigestText value(text);
    if (!value.Any()) return BadLine("the digest is neither hexadecimal nor base64");
    std::optional<QByteArray> digest;
    DigestChoice candidates;
    if (form.kind) {
        const DigestRow& row = DigestRowOf(*form.kind);
        digest = value.Fitting([&](std::size_t size) { return FitsLength(row, size); });
        if (!digest) return BadLine("the digest's length does not fit its algorithm");
        candidates = DigestChoice::Only(row.kind, std::size_t(digest->size()));
    } else {
        if (value.hex && CandidatesOfLength(std::size_t(value.hex->size()), true).Any()) {
            digest = value.hex;
            candidates = CandidatesOfLength(std::size_t(digest->size()), true);
        } else if (value.Base64() && CandidatesOfLength(std::size_t(value.Base64()->size()), false).Any()) {
            digest = value.Base64();
            candidates = CandidatesOfLength(std::size_t(digest->size()), false);
        } else {
            return BadLine("the digest's length fits no algorithm");
        }
    }
    std::string_view name = body.substr(blank + 1);
    // Which form this line has: a second character " " or "*" makes it
    // coreutils', unless the list has already shown the single-space form.
    Separator separator = state.separator;
    // "hex  " and "hex *" name " " and "*" in the one-space form, as coreutils
    // reads them, unless the list has shown the two-character form already.
    const bool twoCharacters = !name.empty() && (name.front() == ' ' || name.front() == '*') &&
                               !(name.size() == 1 && separator != Separator::Two);
    if (twoCharacters && separator != Separator::One) {
        separator = Separator::Two;
        name.remove_prefix(1);
    } else if (!twoCharacters && separator == Separator::Two) {
        return BadLine("one space after the digest where the list's earlier lines have two");
    } else if (!form.kind && candidates.Has(DigestKind::CRC32)) {
        // No tool writes "crc name"; "cafebabe 352441C2" is SFV's line for
        // the file cafebabe.
        return BadLine("one space after an 8-digit digest");
    } else {
        separator = Separator::One;
    }
    ListLine line = Entry(candidates, std::move(*digest), name, escaped);
    if (line.kind != ListLine::Kind::Entry) return line;
    state.separator = separator;
    line.kindFromLength = !form.kind;
    return line;
}


LineReading Reading(LineReading::Verdict ifBad, ListLine line) {
    const bool taken = line.kind == ListLine::Kind::Entry;
    return {.verdict = taken ? LineReading::Verdict::Taken : ifBad, .line = std::move(line)};
}

LineReading ReadTag(const LineToRead& line, ListReadState& state) {
    std::size_t bytes = 0;
    const DigestRow* row = TagOf(line.body, bytes);
    if (!row) return {};
    return Reading(LineReading::Verdict::Refused, ParseTagLine(state.form, *row, bytes, line.body, line.escaped));
}

LineReading ReadGnu(const LineToRead& line, ListReadState& state) {
    LineReading reading = Reading(LineReading::Verdict::Doubted, ParseUntagged(state, line.body, line.escaped));
    // A tag line of an algorithm quorva-cli lacks is no SFV line of a file
    // named "XXH32 (a) =", as coreutils reads it (but in a list named SFV,
    // whose form was asked first).
    if (reading.verdict == LineReading::Verdict::Doubted && state.form.kind != DigestKind::CRC32 &&
        LooksLikeTagLine(line.body))
        return {.verdict = LineReading::Verdict::Final, .line = BadLine("the tag names no algorithm quorva-cli computes")};
    return reading;
}

LineReading ReadSfv(const LineToRead& line, ListReadState& state) {
    if (!state.form.MayBeSfv()) return {};
    return Reading(LineReading::Verdict::Doubted, ParseSfvLine(line.line));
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

ListLine BadLine(const char* problem) {
    ListLine line;
    line.kind = ListLine::Kind::Bad;
    line.problem = problem;
    return line;
}

const std::array<ListFormRow, 3> kListForms{{
    {SumsStyle::Gnu, ReadGnu, false, WriteGnu, GnuSpellings},
    {SumsStyle::Tag, ReadTag, false, WriteTag, TagSpellings},
    {SumsStyle::Sfv, ReadSfv, true, WriteSfv, OneSpelling},
}};

const ListFormRow& ListFormOf(SumsStyle style) {
    for (const ListFormRow& row : kListForms)
        if (row.style == style) return row;
    return kListForms[0];
}

std::array<const ListFormRow*, 3> ReadOrder(const ListForm& form) {
    std::array<const ListFormRow*, 3> order{};
    std::size_t next = 0;
    const auto add = [&](const ListFormRow& row) {
        for (std::size_t i = 0; i < next; ++i)
            if (order[i] == &row) return;
        order[next++] = &row;
    };
    add(ListFormOf(SumsStyle::Tag));
    if (form.kind) add(ListFormOf(ListRowOf(*form.kind).plainStyle));
    for (const ListFormRow& row : kListForms) add(row);
    return order;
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
