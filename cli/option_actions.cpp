/*
 * Turns option values into fields of one shared ConsoleOptions. Each action receives a single
 * option, converts its value with a helper that accepts or refuses the whole text, and stores the
 * result or puts a message in options.error. The mode actions go through SetMode, which notices
 * two different modes whichever comes first. The line and digest names are looked up in the tables
 * that also supply the choices listed in the error messages.
 */
#include "cli/option_actions.h"

#include "cli/console_option_table.h"

#include "platform/path_codec.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

namespace quorva {

namespace {

// A whole decimal number from low to high, or nullopt.
std::optional<int> ParseCount(const char* text, int low, int high) {
    // strtol would skip leading spaces and take a sign, so " 5", "+5" and "-5" are refused here,
    // as is an empty text, whose first byte is the terminator.
    if (*text < '0' || *text > '9') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    // errno catches a number too big for long, *end a tail as in "12x"; the range then lies within
    // int, so the cast below loses nothing.
    if (errno != 0 || *end != '\0' || number < low || number > high) return std::nullopt;
    return int(number);
}

// The mode options exclude each other; the error names them in the modes' order.
void SetMode(ConsoleOptions& options, ConsoleMode mode) {
    // Blocks counts as no mode chosen yet, and repeating the same mode is no conflict.
    if (options.mode != ConsoleMode::Blocks && options.mode != mode) {
        const ConsoleMode first = std::min(options.mode, mode);
        options.error = QStringLiteral("%1 and %2 cannot be combined").arg(ModeName(first), ModeName(std::max(options.mode, mode)));
    }
    options.mode = mode;
}

}  // namespace

void TakeNameBytes(const char* bytes, QString& name) { name = PathFromBytes(QByteArray(bytes)); }

void TakeLines(const OptionArgument& argument, ConsoleOptions& options) {
    ParseLineList(argument.text, options.lines, options.error);
}

void TakeSums(const OptionArgument& argument, ConsoleOptions& options) {
    SetMode(options, ConsoleMode::Sums);
    // A mode conflict found just before keeps its message; an unknown digest name would otherwise
    // overwrite it.
    if (options.error.isEmpty()) ParseDigestName(argument.text, options.sumsKind, options.error);
}

void TakeCheck(const OptionArgument&, ConsoleOptions& options) { SetMode(options, ConsoleMode::Check); }

void TakeUpdate(const OptionArgument& argument, ConsoleOptions& options) {
    SetMode(options, ConsoleMode::Update);
    TakeNameBytes(argument.bytes, options.updateList);
}

void TakeText(const OptionArgument&, ConsoleOptions& options) { options.binary = false; }

void TakeAlgorithm(const OptionArgument& argument, ConsoleOptions& options) {
    // Parsed into a local first, so an unknown name leaves check.algorithm as it was.
    DigestKind kind{};
    if (ParseDigestName(argument.text, kind, options.error, qPrintable(argument.spelling))) options.check.algorithm = kind;
}

void TakeJobs(const OptionArgument& argument, ConsoleOptions& options) {
    if (const std::optional<int> jobs = ParseCount(argument.bytes, 1, INT_MAX)) {
        options.jobs = *jobs;
        return;
    }
    options.error = QStringLiteral("invalid number of jobs: '%1' (a whole number from 1)").arg(argument.text);
}

// As b2sum -l: a multiple of 8 up to the digest's 512 bits, 0 the whole.
void TakeLength(const OptionArgument& argument, ConsoleOptions& options) {
    const std::optional<int> bits = ParseCount(argument.bytes, 0, 512);
    // 256 and 0 pass; 12 fails on the remainder, while 520 already failed the range in ParseCount.
    if (bits && *bits % 8 == 0) {
        options.lengthBits = *bits;
        return;
    }
    options.error = QStringLiteral("invalid length: '%1' (a multiple of 8 up to 512)").arg(argument.text);
}

QString LineNameList() {
    QStringList names;
    for (const OptionRow& row : kOptionTable) names.append(QLatin1String(row.lineName));
    return names.join(u',');
}

QString DigestNameList(QChar separator) {
    QStringList names;
    for (const quorva::DigestRow& row : quorva::kDigestTable) names.append(QLatin1String(row.name));
    return names.join(separator);
}

bool ParseLineList(const QString& list, LineOptionStates& lines, QString& error) {
    // Cleared first, so a later list replaces an earlier one instead of adding to it.
    lines.fill(false);
    // Nothing chosen, or "none": the block is the name line alone.
    const QString whole = list.trimmed().toLower();
    if (whole.isEmpty() || whole == u"none") return true;
    for (const QString& item : list.split(u',')) {
        const QString name = item.trimmed().toLower();
        const OptionRow* found = nullptr;
        for (const OptionRow& row : kOptionTable)
            if (name == QLatin1String(row.lineName)) found = &row;
        if (!found) {
            error = QStringLiteral("unknown line '%1' in --lines (choose from %2)").arg(item, LineNameList());
            return false;
        }
        // Flags are set by option index, so the order of the names and any repeats make no
        // difference.
        lines[OptionIndex(found->option)] = true;
    }
    return true;
}

bool ParseDigestName(const QString& name, quorva::DigestKind& kind, QString& error, const char* option) {
    if (const quorva::DigestRow* row = quorva::FindDigestByName(name.toStdString())) {
        kind = row->kind;
        return true;
    }
    error = QStringLiteral("unknown algorithm '%1' for %2 (choose from %3)").arg(name, QLatin1String(option), DigestNameList(u','));
    return false;
}

}  // namespace quorva
