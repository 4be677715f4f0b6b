#pragma once
// quorva-cli's options as each shell's completion script states them, made
// from the option table; the scripts' templates (packaging/completion/) hold
// the rest of each script.

#include <QString>

namespace quorva {

// The words of a table: the digests' names, the block's line names; one line,
// separated by spaces.
QString AlgorithmWords();
QString LineWords();

// bash: an associative array's entries, what follows each option that takes a
// value ("[--sums]=algorithm [-a]=algorithm ... [--help]=alone"), and the
// long options, each valued one with its "=".
QString BashValues();
QString BashOptions();

// zsh: one _arguments item a line, each ended by " \".
QString ZshOptions();

// fish: one "complete" command a line.
QString FishOptions();

}  // namespace quorva
