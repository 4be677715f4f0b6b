#include "cli/checksum_file.h"

#include "cli/sums_line.h"

#include <cstring>

namespace quorva {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsHex(std::string_view text) {
    for (const char c : text)
        if (!IsHexDigit(c)) return false;
    return true;
}

ChecksumLine Bad(const char* problem) {
    ChecksumLine line;
    line.kind = ChecksumLine::Kind::Bad;
    line.problem = problem;
    return line;
}

std::optional<DigestKind> KindFromHexLength(std::size_t digits) {
    for (const DigestRow& row : kDigestTable)
        if (row.size * 2 == digits) return row.kind;
    return std::nullopt;
}

// An entry once its parts are found: the digest must be hex and fit the kind.
ChecksumLine Entry(DigestKind kind, std::string_view hex, std::string_view name, bool escaped) {
    if (!IsHex(hex)) return Bad("the digest is not hexadecimal");
    if (hex.size() != DigestRowOf(kind).size * 2) return Bad("the digest's length does not fit its algorithm");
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
    line.digestKind = kind;
    line.digest = QByteArray::fromHex(QByteArray(hex.data(), qsizetype(hex.size())));
    return line;
}

// The table row one of whose tags opens body, followed by "(" or " (".
const DigestRow* TagOf(std::string_view body) {
    for (const DigestRow& row : kDigestTable) {
        for (const char* spelling : row.tags) {
            if (!spelling) continue;
            const std::string_view tag = spelling;
            if (body.substr(0, tag.size()) != tag) continue;
            std::string_view rest = body.substr(tag.size());
            if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
            if (!rest.empty() && rest.front() == '(') return &row;
        }
    }
    return nullptr;
}

// "TAG (name) = hex": the name runs to the last ")", since hex holds none.
ChecksumLine ParseTagLine(const DigestRow& row, std::string_view body, bool escaped) {
    const std::size_t open = body.find('(');
    const std::size_t close = body.rfind(')');
    if (close == std::string_view::npos || close <= open) return Bad("a tag line without \") = \"");
    std::string_view rest = body.substr(close + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '=') return Bad("a tag line without \") = \"");
    rest.remove_prefix(1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return Entry(row.kind, rest, body.substr(open + 1, close - open - 1), escaped);
}

// "hex  name" or "hex *name".
ChecksumLine ParseGnuLine(std::string_view body, bool escaped, std::optional<DigestKind> fileKind) {
    const std::size_t space = body.find(' ');
    if (space == std::string_view::npos) return Bad("no separator between the digest and the name");
    const std::string_view hex = body.substr(0, space);
    if (!IsHex(hex)) return Bad("the digest is not hexadecimal");
    const std::optional<DigestKind> kind = fileKind ? fileKind : KindFromHexLength(hex.size());
    if (!kind) return Bad("the digest's length fits no algorithm");
    if (space + 1 >= body.size() || (body[space + 1] != ' ' && body[space + 1] != '*'))
        return Bad("the digest is not followed by two spaces or \" *\"");
    return Entry(*kind, hex, body.substr(space + 2), escaped);
}

// "name HEX8"; SFV has no escapes.
ChecksumLine ParseSfvLine(std::string_view line) {
    const std::size_t space = line.rfind(' ');
    if (space == std::string_view::npos) return Bad("no separator between the name and the CRC-32");
    const std::string_view hex = line.substr(space + 1);
    if (hex.size() != 8) return Bad("an SFV line must end in a space and 8 hex digits");
    return Entry(DigestKind::CRC32, hex, line.substr(0, space), false);
}

}  // namespace

std::optional<DigestKind> KindFromFileName(std::string_view fileName) {
    const std::size_t slash = fileName.rfind('/');
    const QByteArray base =
        QByteArray(fileName.data(), qsizetype(fileName.size())).mid(slash == std::string_view::npos ? 0 : qsizetype(slash) + 1).toLower();
    for (const DigestRow& row : kDigestTable) {
        for (const char* pattern : row.fileNames) {
            if (!pattern) continue;
            const QByteArray lower = QByteArray(pattern).toLower();
            const bool matches = lower.startsWith('*') ? base.size() > lower.size() - 1 && base.endsWith(lower.mid(1))
                                                       : base == lower;
            if (matches) return row.kind;
        }
    }
    return std::nullopt;
}

ChecksumLine ParseChecksumLine(std::string_view line, std::optional<DigestKind> fileKind) {
    if (line.empty() || line.front() == '#' || line.front() == ';') return {};
    // In an SFV file the SFV form comes first: "deadbeef  cafebabe" is a name there.
    if (fileKind == DigestKind::CRC32) {
        ChecksumLine sfv = ParseSfvLine(line);
        if (sfv.kind == ChecksumLine::Kind::Entry) return sfv;
    }
    std::string_view body = line;
    while (!body.empty() && (body.front() == ' ' || body.front() == '\t')) body.remove_prefix(1);
    const bool escaped = !body.empty() && body.front() == '\\';
    if (escaped) body.remove_prefix(1);
    if (const DigestRow* row = TagOf(body)) return ParseTagLine(*row, body, escaped);
    ChecksumLine gnu = ParseGnuLine(body, escaped, fileKind);
    if (gnu.kind == ChecksumLine::Kind::Entry || (fileKind && fileKind != DigestKind::CRC32)) return gnu;
    ChecksumLine sfv = ParseSfvLine(line);
    return sfv.kind == ChecksumLine::Kind::Entry || fileKind == DigestKind::CRC32 ? sfv : gnu;
}

void LineSplitter::Feed(const char* data, std::size_t size) {
    while (size > 0) {
        const char* end = static_cast<const char*>(std::memchr(data, '\n', size));
        if (!end) {
            Append(data, size);
            return;
        }
        const std::size_t length = std::size_t(end - data);
        if (pending_.isEmpty() && !tooLong_ && started_ && length <= kMaxChecksumLineBytes + 1) {
            // The common case: the whole line lies in this piece, no copy.
            std::string_view line(data, length);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.size() > kMaxChecksumLineBytes)
                onLine_({}, true);
            else
                onLine_(line, false);
        } else {
            Append(data, length);
            EndLine();
        }
        data = end + 1;
        size -= length + 1;
    }
}

void LineSplitter::Finish() {
    if (!pending_.isEmpty() || tooLong_) EndLine();
}

void LineSplitter::Append(const char* data, std::size_t size) {
    if (tooLong_) return;
    // One byte more than the limit may be a CR before the line feed.
    if (std::size_t(pending_.size()) + size > kMaxChecksumLineBytes + 1) {
        tooLong_ = true;
        pending_.clear();
        pending_.squeeze();
        return;
    }
    pending_.append(data, qsizetype(size));
}

void LineSplitter::EndLine() {
    std::string_view line(pending_.constData(), std::size_t(pending_.size()));
    if (!started_ && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) line.remove_prefix(kByteOrderMark.size());
    started_ = true;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (tooLong_ || line.size() > kMaxChecksumLineBytes)
        onLine_({}, true);
    else
        onLine_(line, false);
    pending_.clear();
    tooLong_ = false;
}

}  // namespace quorva
