// Arbitrary bytes as a checksum file: splitting must not depend on how the
// bytes arrive, no line may exceed the limit, every entry must carry a digest
// of its algorithm's size and a name, and an entry written back as a GNU line
// must read back the same.
#include "cli/checksum_file.h"
#include "cli/sums_line.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitLines(const char* data, std::size_t size, std::size_t piece) {
    std::vector<std::string> lines;
    quorva::LineSplitter splitter([&](std::string_view line, bool tooLong) {
        if (tooLong && !line.empty()) std::abort();
        if (line.size() > quorva::kMaxChecksumLineBytes) std::abort();
        lines.emplace_back(tooLong ? std::string("\n") : std::string(line));  // "\n" never is a line
    });
    for (std::size_t at = 0; at < size; at += piece) splitter.Feed(data + at, std::min(piece, size - at));
    splitter.Finish();
    return lines;
}

void CheckLine(std::string_view line, std::optional<quorva::DigestKind> fileKind) {
    using quorva::ChecksumLine;
    const ChecksumLine parsed = quorva::ParseChecksumLine(line, fileKind);
    if (parsed.kind == ChecksumLine::Kind::Bad && !parsed.problem) std::abort();
    if (parsed.kind != ChecksumLine::Kind::Entry) return;
    if (std::size_t(parsed.digest.size()) != quorva::DigestRowOf(parsed.digestKind).size || parsed.name.isEmpty())
        std::abort();
    const auto written = quorva::FormatSumsLine(quorva::SumsStyle::Gnu, parsed.digestKind, quorva::View(parsed.name),
                                                parsed.digest);
    const ChecksumLine again =
        quorva::ParseChecksumLine(quorva::View(*written).substr(0, written->size() - 1), std::nullopt);
    if (again.kind != ChecksumLine::Kind::Entry || again.digestKind != parsed.digestKind ||
        again.digest != parsed.digest || again.name != parsed.name)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    const std::vector<std::string> whole = SplitLines(data, size, size == 0 ? 1 : size);
    const std::size_t piece = size == 0 ? 1 : std::size_t(bytes[0] % 13) + 1;
    if (SplitLines(data, size, piece) != whole) std::abort();
    for (const std::string& line : whole) {
        if (line == "\n") continue;
        CheckLine(line, std::nullopt);
        CheckLine(line, quorva::DigestKind::CRC32);
        CheckLine(line, quorva::DigestKind::SHA256);
    }
    return 0;
}
