#pragma once
// The lines a block can carry, one row each. Everything that visits the options
// (quorva-cli's --lines and help, the window's boxes and their stores, the run's
// copy of the states, the test hosts) loops over kOptionTable, so a new line is
// one new row here and its text in report_lines.

#include <array>
#include <cstddef>

enum class TOption { Path, Size, Ver, Time, MD5, SHA1, CRC32, SHA256, SHA512 };

inline constexpr std::size_t kOptionCount = 9;

struct TOptionRow {
    TOption option;
    const char* lineName;       // its name in quorva-cli's --lines
    const char* componentName;  // the window's option box, or null for a console-only line
    const char* iniKey;         // its key in both option stores, or null
};

inline constexpr std::array<TOptionRow, kOptionCount> kOptionTable{{
    {TOption::Path, "path", "CB_Path", "Path"},
    {TOption::Size, "size", "CB_Size", "Size"},
    {TOption::Ver, "ver", "CB_Ver", "Ver"},
    {TOption::Time, "time", "CB_Time", "Time"},
    {TOption::MD5, "md5", "CB_MD5", "MD5"},
    {TOption::SHA1, "sha1", "CB_SHA1", "SHA1"},
    {TOption::CRC32, "crc32", "CB_CRC32", "CRC32"},
    {TOption::SHA256, "sha256", nullptr, nullptr},
    {TOption::SHA512, "sha512", nullptr, nullptr},
}};

constexpr std::size_t OptionIndex(TOption option) { return static_cast<std::size_t>(option); }

constexpr bool RowsFollowTheEnum() {
    for (std::size_t i = 0; i < kOptionCount; ++i)
        if (OptionIndex(kOptionTable[i].option) != i) return false;
    return true;
}
static_assert(RowsFollowTheEnum(), "kOptionTable is indexed by TOption");

// The option states a run reads, indexed by TOption.
using TOptionStates = std::array<bool, kOptionCount>;

// The lines the window shows by default: every line that has an option box.
constexpr TOptionStates WindowDefaultOptions() {
    TOptionStates states{};
    for (const TOptionRow& row : kOptionTable) states[OptionIndex(row.option)] = row.componentName != nullptr;
    return states;
}
