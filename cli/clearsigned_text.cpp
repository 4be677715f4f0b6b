#include "cli/clearsigned_text.h"

#include <optional>

namespace quorva {
namespace {

constexpr std::string_view kSignatureBegin = "-----BEGIN PGP SIGNATURE-----";
constexpr std::string_view kSignatureEnd = "-----END PGP SIGNATURE-----";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One line of the bytes: what it holds, whether a CR stood before its LF, and
// where the next line starts.
struct Line {
    std::string_view content;  // without CR LF
    bool cr = false;
    std::size_t next = 0;
};

Line LineAt(std::string_view bytes, std::size_t at) {
    const std::size_t end = bytes.find('\n', at);
    Line line;
    line.next = end == std::string_view::npos ? bytes.size() : end + 1;
    line.content = bytes.substr(at, (end == std::string_view::npos ? bytes.size() : end) - at);
    if (end != std::string_view::npos && !line.content.empty() && line.content.back() == '\r') {
        line.content.remove_suffix(1);
        line.cr = true;
    }
    return line;
}

// The line without the spaces and tabs that end it, which the signature
// does not cover.
std::string_view Trimmed(std::string_view content) {
    const std::size_t last = content.find_last_not_of(" \t");
    return last == std::string_view::npos ? std::string_view() : content.substr(0, last + 1);
}

bool IsHeader(std::string_view content, bool first) {
    if (first && content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
    return Trimmed(content) == kClearsignHeader;
}

ClearsignedText Malformed(const char* problem) {
    ClearsignedText found;
    found.found = ClearsignedText::Found::Malformed;
    found.problem = problem;
    return found;
}

// The header line's start, past a byte order mark, if the bytes hold one.
std::optional<std::size_t> HeaderAt(std::string_view bytes, std::size_t from, qint64& linesBefore) {
    for (std::size_t at = from; at < bytes.size();) {
        const Line line = LineAt(bytes, at);
        if (IsHeader(line.content, at == 0))
            return at == 0 && line.content.starts_with(kByteOrderMark) ? kByteOrderMark.size() : at;
        if (!Trimmed(line.content).empty()) ++linesBefore;
        at = line.next;
    }
    return std::nullopt;
}

}  // namespace

ClearsignedText FindClearsigned(std::string_view bytes) {
    ClearsignedText found;
    const std::optional<std::size_t> start = HeaderAt(bytes, 0, found.linesBefore);
    if (!start) return found;
    std::size_t at = LineAt(bytes, *start).next;
    // The armor headers, up to the empty line.
    for (;;) {
        if (at >= bytes.size()) return Malformed("the signed message ends in its headers");
        const Line line = LineAt(bytes, at);
        at = line.next;
        if (Trimmed(line.content).empty()) break;
        if (line.content.starts_with("NotDashEscaped:")) return Malformed("the signed text is not dash-escaped");
    }
    // The text, up to the signature.
    for (;;) {
        if (at >= bytes.size()) return Malformed("the signed message has no signature");
        const Line line = LineAt(bytes, at);
        at = line.next;
        if (Trimmed(line.content) == kSignatureBegin) break;
        std::string_view content = line.content;
        if (content.starts_with("- "))
            content.remove_prefix(2);
        else if (content.starts_with('-'))
            return Malformed("a line of the signed text opens with '-' but is not escaped");
        found.text.append(Trimmed(content).data(), qsizetype(Trimmed(content).size()));
        found.text.append(line.cr ? "\r\n" : "\n");
    }
    // The signature, up to its end line.
    for (;;) {
        if (at >= bytes.size()) return Malformed("the signature has no end line");
        const Line line = LineAt(bytes, at);
        at = line.next;
        if (Trimmed(line.content) == kSignatureEnd) break;
    }
    found.message = bytes.substr(*start, at - *start);
    found.found = ClearsignedText::Found::Message;
    qint64 secondBefore = 0;
    if (HeaderAt(bytes, at, secondBefore)) return Malformed("the list holds more than one signed message");
    found.linesAfter = secondBefore;
    return found;
}

}  // namespace quorva
