#pragma once
// The command line of quorva-cli.

#include "engine/digests.h"
#include "engine/hash_host.h"

#include <QString>
#include <QStringList>


// What quorva-cli does: blocks (the default), a checksum file (--sums), or
// verifying checksum files (--check).
enum class TConsoleMode { Blocks, Sums, Check };

// The --check switches, as coreutils' checkers name them.
struct TCheckFlags {
    bool quiet = false;          // no "OK" lines
    bool status = false;         // nothing on standard output; the exit status says it
    bool ignoreMissing = false;  // a listed file that does not exist is passed over
    bool strict = false;         // an improperly formatted line fails the check
};

struct TConsoleOptions {
    TConsoleMode mode = TConsoleMode::Blocks;
    // Indexed by TOption; the window's seven lines unless --lines says otherwise.
    TOptionStates lines = WindowDefaultOptions();
    quorva::DigestKind sumsKind = quorva::DigestKind::SHA256;  // --sums ALGO
    bool tag = false;                                          // --tag: BSD lines
    TCheckFlags check;
    QStringList paths;  // the files and folders, or with --check the checksum files
    bool help = false;
    QString error;  // set for a usage error
};

TConsoleOptions ParseConsoleOptions(int argc, const char* const* argv);

// Sets the chosen lines from a comma-separated list of the table's line names;
// false for an unknown or empty name.
bool ParseLineList(const QString& list, TOptionStates& lines, QString& error);

// The digest that --sums names (any letter case); false for an unknown name.
bool ParseDigestName(const QString& name, quorva::DigestKind& kind, QString& error);

// The line names, comma-separated, in table order.
QString LineNameList();

// The --help text.
QString ConsoleUsage();
