#pragma once
// quorva-cli's --help and --version texts. The synopsis and the options'
// part of --help are made from the option table, the lists in them from the
// engine's tables.

#include <QString>

namespace quorva {

// The --help text, every line shorter than 80 columns.
QString ConsoleUsage();

// The --version text: "quorva-cli 1.2.0" and a line end.
QString ConsoleVersion();

}  // namespace quorva
