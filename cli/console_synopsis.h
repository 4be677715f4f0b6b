#pragma once
// quorva-cli's synopsis, made from the option table: one form per mode with
// the options that go with it, for --help and the man page to write each in
// its own way.

#include <QString>

#include <vector>

namespace quorva {

struct SynopsisWord {
    QString option;  // "--sums", "-j"
    QString value;   // "ALGO", or empty for a switch
};

// One option, or a choice of options of which the last given holds.
struct SynopsisItem {
    std::vector<SynopsisWord> choices;
    bool optional;  // written in brackets
};

struct SynopsisForm {
    std::vector<SynopsisItem> items;
    QString operands;  // "[FILE...]", or empty
};

std::vector<SynopsisForm> ConsoleSynopsis();

}  // namespace quorva
