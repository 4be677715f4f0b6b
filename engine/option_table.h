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

enum class LineOption { Path, Size, Ver, Time, MD5, SHA1, CRC32, SHA256, SHA512, SHA224, SHA384, SHA3_256, SHA3_512, BLAKE2b, XXH64, XXH3, XXH128 };

inline constexpr std::size_t kFileLineCount = 4;
inline constexpr std::size_t kOptionCount = kFileLineCount + quorva::kDigestKindCount;

struct OptionRow {
    LineOption option;
    const char* lineName;       // its name in quorva-cli's --lines
    // The window's option box, or null for a console-only line. The box's
    // store key is this name without its "CB_" (option_store.h).
    const char* componentName;
    std::optional<quorva::DigestKind> digest;  // the digest the line shows, if any
};

namespace option_table_detail {

constexpr std::array<OptionRow, kOptionCount> MakeOptionTable() {
    std::array<OptionRow, kOptionCount> rows{{
        {LineOption::Path, "path", "CB_Path", std::nullopt},
        {LineOption::Size, "size", "CB_Size", std::nullopt},
        {LineOption::Ver, "ver", "CB_Ver", std::nullopt},
        {LineOption::Time, "time", "CB_Time", std::nullopt},
    }};
    for (std::size_t i = 0; i < quorva::kDigestKindCount; ++i) {
        const quorva::DigestRow& digest = quorva::kDigestTable[i];
        rows[kFileLineCount + i] = {.option = LineOption(kFileLineCount + i),
                                    .lineName = digest.name,
                                    .componentName = digest.boxName,
                                    .digest = digest.kind};
    }
    return rows;
}

}  // namespace option_table_detail

inline constexpr std::array<OptionRow, kOptionCount> kOptionTable = option_table_detail::MakeOptionTable();

constexpr std::size_t OptionIndex(LineOption option) { return static_cast<std::size_t>(option); }
constexpr LineOption OptionOf(quorva::DigestKind kind) { return LineOption(kFileLineCount + quorva::DigestIndex(kind)); }

static_assert(OptionOf(quorva::DigestKind::MD5) == LineOption::MD5 && OptionOf(quorva::DigestKind::CRC32) == LineOption::CRC32 &&
                  OptionOf(quorva::DigestKind::SHA512) == LineOption::SHA512 &&
                  OptionOf(quorva::DigestKind::BLAKE2b) == LineOption::BLAKE2b &&
                  OptionOf(quorva::DigestKind::XXH128) == LineOption::XXH128,
              "LineOption's digests follow kDigestTable");

// The option states a run reads, indexed by LineOption.
using LineOptionStates = std::array<bool, kOptionCount>;

// The lines the window shows by default: every line that has an option box.
constexpr LineOptionStates WindowDefaultOptions() {
    LineOptionStates states{};
    for (const OptionRow& row : kOptionTable) states[OptionIndex(row.option)] = row.componentName != nullptr;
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
