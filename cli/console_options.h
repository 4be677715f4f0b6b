#pragma once
// The command line of quorva-cli.

#include "engine/digests.h"
#include "engine/hash_host.h"

#include <QString>
#include <QStringList>

#include <optional>


// What quorva-cli does: blocks (the default), a checksum file (--sums), or
// verifying checksum files (--check).
enum class TConsoleMode { Blocks, Sums, Check };

// The --check switches, as coreutils' checkers name them. Of quiet, status
// and warn the last one given holds, as in coreutils.
struct TCheckFlags {
    bool quiet = false;          // no "OK" lines
    bool status = false;         // nothing on standard output; the exit status says it
    bool warn = false;           // -w: each improperly formatted line is named, not only counted
    bool ignoreMissing = false;  // a listed file that does not exist is passed over
    bool strict = false;         // an improperly formatted line fails the check
    std::optional<quorva::DigestKind> algorithm;  // -a: the algorithm of every line of every list
};

struct TConsoleOptions {
    TConsoleMode mode = TConsoleMode::Blocks;
    // Indexed by TOption; the window's seven lines unless --lines says otherwise.
    TOptionStates lines = WindowDefaultOptions();
    quorva::DigestKind sumsKind = quorva::DigestKind::SHA256;  // --sums ALGO
    bool tag = false;                                          // --tag: BSD lines
    bool binary = false;  // -b: GNU lines mark names with "*"; no other difference on Linux
    bool zero = false;    // -z: lines end with NUL, names unescaped (--sums and --check)
    TCheckFlags check;
    QStringList paths;  // the files and folders, or with --check the checksum files
    bool help = false;
    bool version = false;
    QString error;  // set for a usage error
};

TConsoleOptions ParseConsoleOptions(int argc, const char* const* argv);

// Sets the chosen lines from a comma-separated list of the table's line names;
// false for an unknown or empty name.
bool ParseLineList(const QString& list, TOptionStates& lines, QString& error);

// The digest that --sums or -a (option) names, in any letter case; false for
// an unknown name.
bool ParseDigestName(const QString& name, quorva::DigestKind& kind, QString& error, const char* option = "--sums");

// The line names, comma-separated, in table order.
QString LineNameList();

// The --help text.
QString ConsoleUsage();

// The --version text: "quorva-cli 1.2.0" and a line end.
QString ConsoleVersion();
