#include "cli/list_lines.h"

#include "cli/sums_line.h"

#include <array>
#include <cctype>
#include <cstring>

namespace quorva {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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


ListLineParser::ListLineParser(ListForm form) : state_{.form = form}, order_(ReadOrder(form)) {}

ListLine ListLineParser::Parse(std::string_view line) {
    const ListForm& form = state_.form;
    if (line.empty()) return {};
    // The name would end at the NUL on its way to open(): another file's.
    if (line.find('\0') != std::string_view::npos) return BadLine("a NUL byte in the line");
    if (line.front() == ';' && form.MayBeSfv()) return {};
    if (line.front() == '#') {
        if (!form.MayBeSfv()) return {};
        // A name may open with "#" in SFV. A list of unknown form holds one
        // when the line reads as SFV (quorva-cli --sums crc32 writes such
        // lines); any other "#" line there is a comment.
        ListLine sfv = ListFormOf(SumsStyle::Sfv).read({.line = line, .body = line}, state_).line;
        return sfv.kind == ListLine::Kind::Entry || form.kind ? sfv : ListLine{};
    }
    LineToRead toRead{.line = line, .body = line};
    while (!toRead.body.empty() && IsBlank(toRead.body.front())) toRead.body.remove_prefix(1);
    toRead.escaped = !form.zero && !toRead.body.empty() && toRead.body.front() == '\\';
    if (toRead.escaped) toRead.body.remove_prefix(1);
    // The first row that takes the line has it; else the first that found
    // fault with it says why, unless a row after it may not be overruled.
    std::optional<ListLine> verdict;
    bool refused = false;
    for (const ListFormRow* row : order_) {
        if (refused && !row->readsRefused) continue;
        LineReading reading = row->read(toRead, state_);
        switch (reading.verdict) {
            case LineReading::Verdict::NotMine: break;
            case LineReading::Verdict::Taken:
            case LineReading::Verdict::Final: return std::move(reading.line);
            case LineReading::Verdict::Refused:
                refused = true;
                [[fallthrough]];
            case LineReading::Verdict::Doubted:
                if (!verdict) verdict = std::move(reading.line);
                break;
        }
    }
    return verdict ? std::move(*verdict) : BadLine("the line is in no form of checksum list");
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
