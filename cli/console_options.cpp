#include "cli/console_options.h"

#include "cli/console_option_table.h"
#include "cli/option_conflicts.h"

#include "platform/path_codec.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace quorva {

namespace {

using quorva::ConsoleOptionRow;
using quorva::kConsoleOptionTable;

// The message for an option getopt_long refused: unknown, ambiguous, given a
// value it does not take, or missing its value. element is the argument it
// was reading when the value was missing or the long option was refused.
QString RefusedOption(int result, const char* element) {
    const ConsoleOptionRow* row = optopt != 0 ? quorva::RowOfGetoptValue(optopt) : nullptr;
    if (result == ':') {
        const bool isLong = std::strncmp(element, "--", 2) == 0;
        const QString spelling = isLong && row ? QStringLiteral("--") + QLatin1String(row->longName)
                                               : QStringLiteral("-") + QLatin1Char(char(optopt));
        return QStringLiteral("%1 needs %2").arg(spelling, QLatin1String(row ? row->valueNeed : "a FILE"));
    }
    // An unknown letter is never one of the table's values; a long option
    // given a value it does not take is.
    if (row) return QStringLiteral("--%1 takes no value").arg(QLatin1String(row->longName));
    if (optopt != 0) return QStringLiteral("unknown option '-%1'").arg(QString::fromLocal8Bit(QByteArray(1, char(optopt))));
    // getopt_long says the same for an unknown name and an ambiguous start.
    const std::size_t length = std::strcspn(element + 2, "=");
    QStringList matches;
    for (const ConsoleOptionRow& candidate : kConsoleOptionTable)
        if (std::strncmp(candidate.longName, element + 2, length) == 0)
            matches.append(QStringLiteral("--") + QLatin1String(candidate.longName));
    matches.sort();
    if (matches.size() > 1)
        return QStringLiteral("option '%1' is ambiguous; possibilities: %2")
            .arg(QString::fromLocal8Bit(element, int(length) + 2), matches.join(u' '));
    return QStringLiteral("unknown option '%1'").arg(QString::fromLocal8Bit(element));
}

// Takes one option getopt_long read into options, and notes it for the
// rules checked once every option is read.
void TakeOption(const ConsoleOptionRow& row, const char* argument, const QString& spelling, ConsoleOptions& options,
                QList<quorva::GivenOption>& given) {
    given.append({.spelling = spelling, .modes = row.modes});
    // A name that is empty names nothing: "--update=" is a LIST missing.
    if (row.value == quorva::OptionValue::Name && argument && *argument == '\0') {
        options.error = QStringLiteral("%1 needs %2").arg(spelling, QLatin1String(row.valueNeed));
        return;
    }
    row.take({.bytes = argument, .text = argument ? QString::fromLocal8Bit(argument) : QString(), .spelling = spelling},
             options);
}

}  // namespace

ConsoleOptions ParseConsoleOptions(int argc, const char* const* argv) {
    ConsoleOptions options;
    QList<quorva::GivenOption> given;
    // getopt_long moves the paths behind the options in the array it is
    // given, so it gets a copy; the strings themselves are never written.
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
    arguments.push_back(nullptr);
    optind = 0;  // glibc: start afresh, environment included
    opterr = 0;
    while (options.error.isEmpty()) {
        int longIndex = -1;
        const int result =
            getopt_long(argc, arguments.data(), quorva::kShortOptions.data(), quorva::kLongOptions.data(), &longIndex);
        if (result == -1) break;
        const ConsoleOptionRow* row = quorva::RowOfGetoptValue(result);
        if (result == '?' || result == ':' || !row) {
            options.error = RefusedOption(result, arguments[optind - 1]);
            break;
        }
        const QString spelling = longIndex >= 0 ? QStringLiteral("--") + QLatin1String(kConsoleOptionTable[longIndex].longName)
                                                : QStringLiteral("-") + QLatin1Char(char(result));
        TakeOption(*row, optarg, spelling, options, given);
    }
    if (!options.error.isEmpty()) return options;
    for (int i = optind; i < argc; ++i) options.paths.append(quorva::PathFromBytes(QByteArray(arguments[i])));
    options.error = quorva::ConflictError(options, given);
    if (options.paths.isEmpty() && options.files0From.isEmpty()) {
        // As coreutils: a check without FILE reads its list from standard input.
        if (options.mode == ConsoleMode::Check) options.paths.append(QStringLiteral("-"));
        if (options.mode == ConsoleMode::Update) options.paths.append(QStringLiteral("."));
    }
    return options;
}

}  // namespace quorva
