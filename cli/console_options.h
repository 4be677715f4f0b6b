#pragma once
// The command line of quorva-cli: what it asks for, and its parsing.

#include "cli/console_usage.h"  // the command line's --help and --version
#include "engine/digests.h"
#include "engine/hash_host.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quorva {


// What quorva-cli does: blocks (the default), a checksum file (--sums),
// verifying checksum files (--check), or adding the files a list lacks to it
// (--update).
enum class ConsoleMode { Blocks, Sums, Check, Update };

// The --check switches, as coreutils' checkers name them. Of quiet, status
// and warn the last one given holds, as in coreutils.
struct CheckFlags {
    bool quiet = false;          // no "OK" lines
    bool status = false;         // nothing on standard output; the exit status says it
    bool warn = false;           // -w: each improperly formatted line is named, not only counted
    bool ignoreMissing = false;  // a listed file that does not exist is passed over
    bool strict = false;         // an improperly formatted line fails the check
    std::optional<quorva::DigestKind> algorithm;  // -a: the algorithm of every line of every list
};

// Every field has its default, so a caller names only what it sets:
// ConsoleOptions{.mode = ConsoleMode::Sums, .zero = true}.
struct ConsoleOptions {
    ConsoleMode mode = ConsoleMode::Blocks;
    // Indexed by LineOption; the window's lines unless --lines says otherwise.
    LineOptionStates lines = WindowDefaultOptions();
    quorva::DigestKind sumsKind = quorva::DigestKind::SHA256;  // --sums ALGO
    bool tag = false;                                          // --tag: BSD lines
    bool binary = false;  // -b: GNU lines mark names with "*"; no other difference on Linux
    bool zero = false;    // -z: lines end with NUL, names unescaped (--sums, --check, --update)
    bool base64 = false;  // --base64: digests in base64, as cksum --base64 writes them (--sums)
    int lengthBits = 0;   // -l: BLAKE2b's digest length in bits, a multiple of 8 up to 512; 0 the whole 512
    int jobs = 0;         // -j: files hashed at once; 0 chooses from the machine
    CheckFlags check;
    bool tree = false;   // --tree: --check also reports the files under the paths that the lists do not name
    QString updateList;  // --update LIST: the list to add to
    bool prune = false;  // --prune: --update also drops the lines of files that are gone
    QString files0From;  // --files0-from: NUL-separated names from this file ("-": standard input)
    QString signature;   // --signature: --check's list's detached signature
    QString key;         // --key: the one key a list's signature is checked with (else the user's GnuPG keyring)
    QStringList paths;   // the files and folders, or with --check the checksum files
    bool help = false;
    bool version = false;
    QString error;  // set for a usage error
};

// Parses through getopt_long over the option table (console_option_table.h):
// options and paths in any order, "--" ends the options, long names may be
// shortened while unambiguous, short options cluster ("-cwz", "-asha256").
ConsoleOptions ParseConsoleOptions(int argc, const char* const* argv);

}  // namespace quorva
