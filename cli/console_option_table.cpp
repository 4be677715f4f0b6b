/*
 * Looks options up by scanning kConsoleOptionTable from the top, by getopt value, long name or
 * mode, and joins names into the strings shown to a reader. It keeps no state, so the calls may
 * come in any order.
 */
#include "cli/console_option_table.h"

namespace quorva {

const ConsoleOptionRow* RowOfGetoptValue(int value) {
    // GetoptValueOf also filled getopt_long's tables, so the two cannot disagree. getopt's own '?'
    // and ':' belong to no row and give null.
    for (std::size_t i = 0; i < kConsoleOptionCount; ++i)
        if (GetoptValueOf(i) == value) return &kConsoleOptionTable[i];
    return nullptr;
}

const ConsoleOptionRow* RowOfLongName(std::string_view name) {
    for (const ConsoleOptionRow& row : kConsoleOptionTable)
        if (name == row.longName) return &row;
    return nullptr;
}

unsigned ModeBit(ConsoleMode mode) {
    switch (mode) {
    case ConsoleMode::Sums: return kInSums;
    case ConsoleMode::Check: return kInCheck;
    case ConsoleMode::Update: return kInUpdate;
    case ConsoleMode::Blocks: break;
    }
    return kInBlocks;
}

QString ModeName(ConsoleMode mode) {
    if (mode == ConsoleMode::Blocks) return {};
    // The group test keeps the answer independent of row order: --tag has the same modes value as
    // --sums.
    for (const ConsoleOptionRow& row : kConsoleOptionTable)
        if (row.group == OptionGroup::Mode && row.modes == ModeBit(mode)) return QStringLiteral("--") + QLatin1String(row.longName);
    return {};
}

QStringList ModeNames(unsigned modes) {
    QStringList names;
    for (const ConsoleMode mode : {ConsoleMode::Sums, ConsoleMode::Check, ConsoleMode::Update})
        if (modes & ModeBit(mode)) names.append(ModeName(mode));
    return names;
}

QString OneOf(const QStringList& names) {
    // This also keeps an empty list away from last(), which needs an element.
    if (names.size() < 2) return names.join(QString());
    return names.mid(0, names.size() - 1).join(u", ") + QStringLiteral(" or ") + names.last();
}

bool SaysItsModes(const ConsoleOptionRow& row) {
    return (row.modes & kInBlocks) == 0 && row.group != OptionGroup::Mode;
}

QString OptionLabel(const ConsoleOptionRow& row) {
    QString label;
    if (row.shortName != 0) label = QStringLiteral("-") + QLatin1Char(row.shortName) + QStringLiteral(", ");
    label += QStringLiteral("--") + QLatin1String(row.longName);
    if (row.valueName) label += u' ' + QLatin1String(row.valueName);
    return label;
}

}  // namespace quorva
