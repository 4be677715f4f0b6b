#include "cli/checksum_file.h"

#include "cli/sums_line.h"

#include <array>
#include <cctype>
#include <cstring>

namespace quorva {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

ChecksumLine Bad(const char* problem) {
    ChecksumLine line;
    line.kind = ChecksumLine::Kind::Bad;
    line.problem = problem;
    return line;
}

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
ChecksumLine Entry(DigestChoice candidates, QByteArray digest, std::string_view name, bool escaped) {
    if (name.empty()) return Bad("no name after the digest");
    ChecksumLine line;
    if (escaped) {
        std::optional<QByteArray> unescaped = UnescapeName(name);
        if (!unescaped) return Bad("a backslash in the name escapes nothing it may");
        line.name = std::move(*unescaped);
    } else {
        line.name = QByteArray(name.data(), qsizetype(name.size()));
    }
    line.kind = ChecksumLine::Kind::Entry;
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
ChecksumLine KnownEntry(const DigestRow& row, std::string_view text, std::size_t bytes, std::string_view name,
                        bool escaped) {
    const DigestText value(text);
    if (!value.Any()) return Bad("the digest is neither hexadecimal nor base64");
    std::optional<QByteArray> digest =
        value.Fitting([&](std::size_t size) { return bytes ? size == bytes : FitsLength(row, size); });
    if (!digest) return Bad("the digest's length does not fit its algorithm");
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
ChecksumLine ParseSfvLine(std::string_view line) {
    const std::size_t space = line.rfind(' ');
    if (space == std::string_view::npos) return Bad("no separator between the name and the CRC-32");
    const std::string_view hex = line.substr(space + 1);
    if (hex.size() != 8 || !IsHex(hex)) return Bad("an SFV line must end in a space and 8 hex digits");
    return KnownEntry(DigestRowOf(DigestKind::CRC32), hex, 0, line.substr(0, space), false);
}

}  // namespace

std::optional<DigestKind> KindFromFileName(std::string_view fileName) {
    const std::size_t slash = fileName.rfind('/');
    const QByteArray base =
        QByteArray(fileName.data(), qsizetype(fileName.size())).mid(slash == std::string_view::npos ? 0 : qsizetype(slash) + 1).toLower();
    for (const DigestRow& row : kDigestTable) {
        for (const char* pattern : ListRowOf(row.kind).fileNames) {
            if (!pattern) continue;
            const QByteArray lower = QByteArray(pattern).toLower();
            const bool matches = lower.startsWith('*') ? base.size() > lower.size() - 1 && base.endsWith(lower.mid(1))
                                                       : base == lower;
            if (matches) return row.kind;
        }
    }
    return std::nullopt;
}


ChecksumLine ChecksumLineParser::Parse(std::string_view line) {
    if (line.empty()) return {};
    // The name would end at the NUL on its way to open(): another file's.
    if (line.find('\0') != std::string_view::npos) return Bad("a NUL byte in the line");
    if (line.front() == ';' && form_.MayBeSfv()) return {};
    if (line.front() == '#') {
        if (!form_.MayBeSfv()) return {};
        // A name may open with "#" in SFV. A list of unknown form holds one
        // when the line reads as SFV (quorva-cli --sums crc32 writes such
        // lines); any other "#" line there is a comment.
        ChecksumLine sfv = ParseSfvLine(line);
        return sfv.kind == ChecksumLine::Kind::Entry || form_.kind ? sfv : ChecksumLine{};
    }
    std::string_view body = line;
    while (!body.empty() && IsBlank(body.front())) body.remove_prefix(1);
    const bool escaped = !form_.zero && !body.empty() && body.front() == '\\';
    if (escaped) body.remove_prefix(1);
    std::size_t tagBytes = 0;
    if (const DigestRow* row = TagOf(body, tagBytes)) {
        ChecksumLine tagged = ParseTagLine(*row, tagBytes, body, escaped);
        if (tagged.kind == ChecksumLine::Kind::Entry || !form_.MayBeSfv()) return tagged;
        ChecksumLine sfv = ParseSfvLine(line);  // a name such as "MD5 (1).txt"
        return sfv.kind == ChecksumLine::Kind::Entry ? sfv : tagged;
    }
    // In an SFV list the SFV form comes first: "deadbeef  cafebabe" is a name there.
    if (form_.kind == DigestKind::CRC32) {
        ChecksumLine sfv = ParseSfvLine(line);
        if (sfv.kind == ChecksumLine::Kind::Entry) return sfv;
    }
    ChecksumLine untagged = ParseUntagged(body, escaped);
    if (untagged.kind == ChecksumLine::Kind::Entry) return untagged;
    // A tag line of an algorithm quorva-cli lacks is no SFV line of a file
    // named "XXH32 (a) =", as coreutils reads it (but in a list named SFV,
    // whose form came first above).
    if (form_.kind != DigestKind::CRC32 && LooksLikeTagLine(body)) return Bad("the tag names no algorithm quorva-cli computes");
    if (!form_.MayBeSfv()) return untagged;
    ChecksumLine sfv = ParseSfvLine(line);
    if (sfv.kind == ChecksumLine::Kind::Entry || form_.kind) return sfv;
    return untagged;
}

// "TAG (name) = hex": the name runs to the last ")", since hex holds none.
ChecksumLine ChecksumLineParser::ParseTagLine(const DigestRow& row, std::size_t bytes, std::string_view body,
                                              bool escaped) const {
    if (form_.forced && row.kind != *form_.kind) return Bad("the tag names another algorithm than -a");
    const std::size_t open = body.find('(');
    const std::size_t close = body.rfind(')');
    if (close == std::string_view::npos || close <= open) return Bad("a tag line without \") = \"");
    std::string_view rest = body.substr(close + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '=') return Bad("a tag line without \") = \"");
    rest.remove_prefix(1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return KnownEntry(row, rest, bytes, body.substr(open + 1, close - open - 1), escaped);
}

// "hex  name" or "hex *name" (coreutils), or "hex name" (BSD's -r); the
// digest in hex or base64.
ChecksumLine ChecksumLineParser::ParseUntagged(std::string_view body, bool escaped) {
    std::size_t blank = 0;
    while (blank < body.size() && !IsBlank(body[blank])) ++blank;
    if (blank == body.size()) return Bad("no separator between the digest and the name");
    const std::string_view text = body.substr(0, blank);
    const DigestText value(text);
    if (!value.Any()) return Bad("the digest is neither hexadecimal nor base64");
    std::optional<QByteArray> digest;
    DigestChoice candidates;
    if (form_.kind) {
        const DigestRow& row = DigestRowOf(*form_.kind);
        digest = value.Fitting([&](std::size_t size) { return FitsLength(row, size); });
        if (!digest) return Bad("the digest's length does not fit its algorithm");
        candidates = DigestChoice::Only(row.kind, std::size_t(digest->size()));
    } else {
        if (value.hex && CandidatesOfLength(std::size_t(value.hex->size()), true).Any()) {
            digest = value.hex;
            candidates = CandidatesOfLength(std::size_t(digest->size()), true);
        } else if (value.Base64() && CandidatesOfLength(std::size_t(value.Base64()->size()), false).Any()) {
            digest = value.Base64();
            candidates = CandidatesOfLength(std::size_t(digest->size()), false);
        } else {
            return Bad("the digest's length fits no algorithm");
        }
    }
    std::string_view name = body.substr(blank + 1);
    // Which form this line has: a second character " " or "*" makes it
    // coreutils', unless the list has already shown the single-space form.
    Separator separator = separator_;
    // "hex  " and "hex *" name " " and "*" in the one-space form, as coreutils
    // reads them, unless the list has shown the two-character form already.
    const bool twoCharacters = !name.empty() && (name.front() == ' ' || name.front() == '*') &&
                               !(name.size() == 1 && separator != Separator::Two);
    if (twoCharacters && separator != Separator::One) {
        separator = Separator::Two;
        name.remove_prefix(1);
    } else if (!twoCharacters && separator == Separator::Two) {
        return Bad("one space after the digest where the list's earlier lines have two");
    } else if (!form_.kind && candidates.Has(DigestKind::CRC32)) {
        // No tool writes "crc name"; "cafebabe 352441C2" is SFV's line for
        // the file cafebabe.
        return Bad("one space after an 8-digit digest");
    } else {
        separator = Separator::One;
    }
    ChecksumLine line = Entry(candidates, std::move(*digest), name, escaped);
    if (line.kind != ChecksumLine::Kind::Entry) return line;
    separator_ = separator;
    line.kindFromLength = !form_.kind;
    return line;
}

void LineSplitter::Feed(const char* data, std::size_t size) {
    while (size > 0) {
        const char* end = static_cast<const char*>(std::memchr(data, end_, size));
        if (!end) {
            pending_.append(data, qsizetype(size));
            return;
        }
        const std::size_t length = std::size_t(end - data);
        if (pending_.isEmpty()) {
            Deliver(std::string_view(data, length));  // the common case: the whole line in this piece, no copy
        } else {
            pending_.append(data, qsizetype(length));
            Deliver(View(pending_));
            pending_.clear();  // frees it: one long line must not keep its memory for the rest
        }
        data = end + 1;
        size -= length + 1;
    }
}

void LineSplitter::Finish() {
    if (pending_.isEmpty()) return;
    Deliver(View(pending_));
    pending_.clear();
}

void LineSplitter::Deliver(std::string_view line) {
    if (!started_ && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) line.remove_prefix(kByteOrderMark.size());
    started_ = true;
    if (end_ == '\n' && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    onLine_(line);
}

}  // namespace quorva
