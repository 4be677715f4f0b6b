// Arbitrary bytes as a checksum list: splitting must not depend on how the
// bytes arrive, every entry must carry a digest of its algorithm's size and a
// name without NUL, and an entry written back in each form quorva-cli writes
// (with and without -z) must read back the same.
#include "cli/list_lines.h"
#include "cli/sums_line.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitLines(const char* data, std::size_t size, std::size_t piece, char end) {
    std::vector<std::string> lines;
    quorva::LineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); }, end);
    for (std::size_t at = 0; at < size; at += piece) splitter.Feed(data + at, std::min(piece, size - at));
    splitter.Finish();
    return lines;
}

// The entry written in format reads back as itself in a fresh list of its kind.
void CheckRoundTrip(const quorva::ListLine& parsed, quorva::SumsStyle style, bool zero) {
    using quorva::ListLine;
    const auto written = quorva::FormatSumsLine({.style = style, .zero = zero}, parsed.digestKind,
                                                quorva::View(parsed.name), parsed.digest);
    if (!written) {
        if (style != quorva::SumsStyle::Sfv) std::abort();  // only SFV may refuse a name
        return;
    }
    const std::string_view body = quorva::View(*written).substr(0, written->size() - 1);
    const quorva::ListForm form{.kind = parsed.digestKind, .forced = true, .zero = zero};
    const ListLine again = quorva::ListLineParser(form).Parse(body);
    if (again.kind != ListLine::Kind::Entry || again.digestKind != parsed.digestKind ||
        again.digest != parsed.digest || again.name != parsed.name)
        std::abort();
}

void CheckLine(std::string_view line, const quorva::ListForm& form) {
    using quorva::ListLine;
    const ListLine parsed = quorva::ListLineParser(form).Parse(line);
    if (parsed.kind == ListLine::Kind::Bad && !parsed.problem) std::abort();
    if (parsed.kind != ListLine::Kind::Entry) return;
    if (!quorva::FitsLength(quorva::DigestRowOf(parsed.digestKind), std::size_t(parsed.digest.size())) ||
        !parsed.candidates.Has(parsed.digestKind) || parsed.name.isEmpty() ||
        parsed.name.contains('\0'))
        std::abort();
    for (const bool zero : {false, true}) {
        CheckRoundTrip(parsed, quorva::SumsStyle::Tag, zero);
        // Each in the form --sums writes it (CRC-32 as SFV: a GNU line of 8
        // digits reads as SFV in an SFV list when its name is 8 hex digits too).
        CheckRoundTrip(parsed, quorva::StyleFor(parsed.digestKind, false), zero);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    const std::size_t piece = size == 0 ? 1 : std::size_t(bytes[0] % 13) + 1;
    for (const char end : {'\n', '\0'}) {
        const std::vector<std::string> whole = SplitLines(data, size, size == 0 ? 1 : size, end);
        if (SplitLines(data, size, piece, end) != whole) std::abort();
        for (const std::string& line : whole) {
            const bool zero = end == '\0';
            CheckLine(line, quorva::ListForm{.kind = std::nullopt, .zero = zero});
            CheckLine(line, quorva::ListForm{.kind = quorva::DigestKind::CRC32, .zero = zero});
            CheckLine(line, quorva::ListForm{.kind = quorva::DigestKind::SHA256, .forced = true, .zero = zero});
        }
    }
    return 0;
}
