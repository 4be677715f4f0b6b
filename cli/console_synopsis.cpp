/*
 * Builds the synopsis forms from the option table. ConsoleSynopsis() passes each kForms entry to
 * FormOf(), then adds a last form for the options of group Alone. FormOf() starts with the mode's
 * own option, if it has one, and follows it with either the needed option or the table's rows for
 * that mode, in table order.
 */
#include "cli/console_synopsis.h"

#include "cli/console_option_table.h"

namespace quorva {

namespace {

// The operands of each mode's form; a form that needs an option lists only
// its mode's option, that one and its operands.
struct FormShape {
    ConsoleMode mode;
    const char* needs;
    const char* operands;
};

constexpr FormShape kForms[] = {
    {ConsoleMode::Blocks, nullptr, "PATH..."},
    {ConsoleMode::Sums, nullptr, "[PATH...]"},
    {ConsoleMode::Check, nullptr, "[FILE...]"},
    {ConsoleMode::Check, "tree", "LIST [PATH...]"},  // the list, then the tree it is held against
    {ConsoleMode::Update, nullptr, "[PATH...]"},
};

SynopsisWord WordOf(const ConsoleOptionRow& row, bool longName) {
    // A row with shortName 'z' and longName "zero" gives "-z", or "--zero" when longName is true;
    // a row without a short name gives the long one either way.
    const QString option = row.shortName != 0 && !longName ? QStringLiteral("-") + QLatin1Char(row.shortName)
                                                           : QStringLiteral("--") + QLatin1String(row.longName);
    return {.option = option, .value = row.valueName ? QLatin1String(row.valueName) : QString()};
}

// The whole modes mask must match, so a Mode row covering two modes is not found. On null the form
// simply has no leading option.
const ConsoleOptionRow* ModeRow(ConsoleMode mode) {
    for (const ConsoleOptionRow& row : kConsoleOptionTable)
        if (row.group == OptionGroup::Mode && row.modes == ModeBit(mode)) return &row;
    return nullptr;
}

// Options whose last one given holds are one choice, where the first of them stands.
void AddOption(std::vector<SynopsisItem>& items, std::vector<OptionGroup>& groups, const ConsoleOptionRow& row) {
    const bool choice = row.group == OptionGroup::Report || row.group == OptionGroup::LineMark;
    // Searches all earlier items, so rows of one choice need not be neighbours in the table.
    for (std::size_t i = 0; choice && i < items.size(); ++i)
        if (groups[i] == row.group) {
            items[i].choices.push_back(WordOf(row, false));
            return;
        }
    items.push_back({.choices = {WordOf(row, false)}, .optional = true});
    groups.push_back(row.group);
}

SynopsisForm FormOf(const FormShape& shape) {
    SynopsisForm form{.items = {}, .operands = QLatin1String(shape.operands)};
    if (const ConsoleOptionRow* lead = ModeRow(shape.mode)) form.items.push_back({.choices = {WordOf(*lead, true)}, .optional = false});
    if (shape.needs) {
        form.items.push_back({.choices = {WordOf(*RowOfLongName(shape.needs), true)}, .optional = false});
        return form;
    }
    // Runs parallel to form.items: groups[i] is the group of items[i], so AddOption() must append
    // to both. The lead's entry is Mode, which the filter below excludes, so nothing merges into
    // it.
    std::vector<OptionGroup> groups(form.items.size(), OptionGroup::Mode);
    for (const ConsoleOptionRow& row : kConsoleOptionTable)
        if ((row.modes & ModeBit(shape.mode)) && row.group != OptionGroup::Mode && row.group != OptionGroup::Alone)
            AddOption(form.items, groups, row);
    return form;
}

}  // namespace

std::vector<SynopsisForm> ConsoleSynopsis() {
    std::vector<SynopsisForm> forms;
    for (const FormShape& shape : kForms) forms.push_back(FormOf(shape));
    SynopsisItem alone{.choices = {}, .optional = false};
    for (const ConsoleOptionRow& row : kConsoleOptionTable)
        if (row.group == OptionGroup::Alone) alone.choices.push_back(WordOf(row, true));
    forms.push_back({.items = {alone}, .operands = {}});
    return forms;
}

}  // namespace quorva
