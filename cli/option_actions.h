#pragma once
// What each of quorva-cli's options does to the options once getopt_long has
// read it: the actions that the option table's rows name, and the readers of
// the values they take (line names, digest names, numbers).

#include "cli/console_options.h"

#include <QString>

namespace quorva {

// One option as getopt_long gave it: its value as the bytes given and as
// text (both null without a value), and the option as the user spelled it.
struct OptionArgument {
    const char* bytes;
    QString text;
    QString spelling;
};

// Sets what one option asks for in options; a bad value sets options.error.
using OptionAction = void (*)(const OptionArgument& argument, ConsoleOptions& options);

template <bool ConsoleOptions::*kSwitch>
void TakeSwitch(const OptionArgument&, ConsoleOptions& options) {
    options.*kSwitch = true;
}

template <bool CheckFlags::*kSwitch>
void TakeCheckSwitch(const OptionArgument&, ConsoleOptions& options) {
    options.check.*kSwitch = true;
}

// Of quiet, status and warn the last one given holds, as in coreutils.
template <bool CheckFlags::*kReport>
void TakeReport(const OptionArgument&, ConsoleOptions& options) {
    options.check.quiet = options.check.status = options.check.warn = false;
    options.check.*kReport = true;
}

// A file name, its bytes kept as they are (platform/path_codec.h).
void TakeNameBytes(const char* bytes, QString& name);

template <QString ConsoleOptions::*kName>
void TakeName(const OptionArgument& argument, ConsoleOptions& options) {
    TakeNameBytes(argument.bytes, options.*kName);
}

void TakeLines(const OptionArgument& argument, ConsoleOptions& options);
void TakeSums(const OptionArgument& argument, ConsoleOptions& options);
void TakeCheck(const OptionArgument& argument, ConsoleOptions& options);
void TakeUpdate(const OptionArgument& argument, ConsoleOptions& options);
void TakeText(const OptionArgument& argument, ConsoleOptions& options);
void TakeAlgorithm(const OptionArgument& argument, ConsoleOptions& options);
void TakeJobs(const OptionArgument& argument, ConsoleOptions& options);
void TakeLength(const OptionArgument& argument, ConsoleOptions& options);

// Sets the chosen lines from a comma-separated list of the table's line names;
// false for an unknown or empty name.
bool ParseLineList(const QString& list, LineOptionStates& lines, QString& error);

// The digest that --sums or -a (option) names, in any letter case; false for
// an unknown name.
bool ParseDigestName(const QString& name, quorva::DigestKind& kind, QString& error, const char* option = "--sums");

// The line names, comma-separated, in table order.
QString LineNameList();

// The digest names in table order, separated by separator.
QString DigestNameList(QChar separator);

}  // namespace quorva
