#pragma once
// The window's option boxes: which block line each one turns on. Lines
// without a box (the console's other digests) stay off in the window. A box's
// store key is its name without the "CB_" (option_store.h).

#include "engine/option_table.h"

#include <array>
#include <cstddef>

namespace quorva {

struct OptionBox {
    LineOption option;
    const char* componentName;  // the QCheckBox's object name (form_main_layout.cpp)
};

inline constexpr std::array<OptionBox, 7> kOptionBoxes{{
    {LineOption::Path, "CB_Path"},
    {LineOption::Size, "CB_Size"},
    {LineOption::Ver, "CB_Ver"},
    {LineOption::Time, "CB_Time"},
    {OptionOf(DigestKind::MD5), "CB_MD5"},
    {OptionOf(DigestKind::SHA1), "CB_SHA1"},
    {OptionOf(DigestKind::CRC32), "CB_CRC32"},
}};

// The box of a line, or null.
constexpr const char* OptionBoxName(LineOption option) {
    for (const OptionBox& box : kOptionBoxes)
        if (box.option == option) return box.componentName;
    return nullptr;
}

// The window's boxes are the lines a block shows by default.
constexpr bool BoxesAreTheDefaultLines() {
    for (const OptionRow& row : kOptionTable)
        if ((OptionBoxName(row.option) != nullptr) != row.byDefault) return false;
    return true;
}
static_assert(BoxesAreTheDefaultLines(), "every default line has a box, and only those");

}  // namespace quorva
