#pragma once
// The lines a block can carry, one row each. Everything that visits the options
// (quorva-cli's --lines and help, the window's boxes and their stores, the run's
// copy of the states and its lines, the test hosts) loops over kOptionTable.
// The first four rows are the file's own lines; every row after them is a
// digest of kDigestTable, in its order, so a new digest brings its option row
// with it (below) and a new file line is one new row here and its text in
// report_lines.

#include "engine/digests.h"

#include <array>
#include <cstddef>
#include <optional>

namespace quorva {

// The file's own lines, then one per digest: a digest's option is
// OptionOf(kind), so a new digest needs nothing here.
enum class LineOption : std::size_t { Path, Size, Ver, Time };

inline constexpr std::size_t kFileLineCount = 4;
inline constexpr std::size_t kOptionCount = kFileLineCount + quorva::kDigestKindCount;

struct OptionRow {
    LineOption option;
    const char* lineName;       // its name in quorva-cli's --lines
    // Shown when no line is chosen: the window's boxes (window/option_boxes.h)
    // and block mode's default lines.
    bool byDefault;
    std::optional<quorva::DigestKind> digest;  // the digest the line shows, if any
};

namespace option_table_detail {

// The digests of a block when none is chosen, as the window's three boxes.
constexpr bool IsDefaultDigest(quorva::DigestKind kind) {
    return kind == quorva::DigestKind::MD5 || kind == quorva::DigestKind::SHA1 || kind == quorva::DigestKind::CRC32;
}

constexpr std::array<OptionRow, kOptionCount> MakeOptionTable() {
    std::array<OptionRow, kOptionCount> rows{{
        {LineOption::Path, "path", true, std::nullopt},
        {LineOption::Size, "size", true, std::nullopt},
        {LineOption::Ver, "ver", true, std::nullopt},
        {LineOption::Time, "time", true, std::nullopt},
    }};
    for (std::size_t i = 0; i < quorva::kDigestKindCount; ++i) {
        const quorva::DigestRow& digest = quorva::kDigestTable[i];
        rows[kFileLineCount + i] = {.option = LineOption(kFileLineCount + i),
                                    .lineName = digest.name,
                                    .byDefault = IsDefaultDigest(digest.kind),
                                    .digest = digest.kind};
    }
    return rows;
}

}  // namespace option_table_detail

inline constexpr std::array<OptionRow, kOptionCount> kOptionTable = option_table_detail::MakeOptionTable();

constexpr std::size_t OptionIndex(LineOption option) { return static_cast<std::size_t>(option); }
constexpr LineOption OptionOf(quorva::DigestKind kind) { return LineOption(kFileLineCount + quorva::DigestIndex(kind)); }

constexpr bool OptionRowsFollowTheirOrder() {
    for (std::size_t i = 0; i < kOptionCount; ++i)
        if (OptionIndex(kOptionTable[i].option) != i || (i >= kFileLineCount) != kOptionTable[i].digest.has_value() ||
            (kOptionTable[i].digest && OptionOf(*kOptionTable[i].digest) != kOptionTable[i].option))
            return false;
    return true;
}
static_assert(OptionRowsFollowTheirOrder(), "kOptionTable is indexed by LineOption, a digest's row by OptionOf");

// The option states a run reads, indexed by LineOption.
using LineOptionStates = std::array<bool, kOptionCount>;

// The lines the window shows by default: every line that has an option box.
constexpr LineOptionStates WindowDefaultOptions() {
    LineOptionStates states{};
    for (const OptionRow& row : kOptionTable) states[OptionIndex(row.option)] = row.byDefault;
    return states;
}

// The digests that states choose.
inline quorva::DigestChoice DigestsChosen(const LineOptionStates& states) {
    quorva::DigestChoice choice;
    for (const OptionRow& row : kOptionTable)
        if (row.digest && states[OptionIndex(row.option)]) choice.Set(*row.digest, true);
    return choice;
}

}  // namespace quorva
