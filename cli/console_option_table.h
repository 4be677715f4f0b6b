/*
 * Holds the command line's options as one table built at compile time and derives from it the two
 * tables getopt_long reads. What ties them together is the value getopt_long returns:
 * GetoptValueOf computes it from a row's index, MakeLongOptions stores it, and RowOfGetoptValue
 * leads from it back to the row and so to the row's action. RowsAreWhole checks the rows while
 * compiling, so a row that breaks its rules stops the build. The tables are inline constants, so
 * the program shares one copy and nothing has to be set up before use.
 */
#pragma once
// Every option quorva-cli takes, one row each: the one place that knows an
// option. getopt_long's tables (below), the mode rules (option_conflicts),
// --help (console_usage), and the man page's synopsis and options and the
// shells' completions (packaging/cli_docs) are all made from these rows, so
// a new option is a new row; only a value of a new kind also needs its action
// in option_actions.h.

#include "cli/option_actions.h"

#include <QString>
#include <QStringList>

#include <getopt.h>

#include <array>
#include <climits>
#include <cstddef>
#include <string_view>

namespace quorva {

// The modes an option goes with, as bits.
enum ModeBits : unsigned { kInBlocks = 1, kInSums = 2, kInCheck = 4, kInUpdate = 8, kInEvery = 15 };

// What an option's value is: how getopt_long reads it and what a shell
// completes it with.
enum class OptionValue {
    // This value alone decides what getopt_long is told: no_argument in the long options and no
    // ':' after the letter. The other kinds look the same to it, since each of them has a required
    // value.
    None,       // a switch
    LineNames,  // a comma-separated list of line names (--lines)
    Algorithm,  // a digest name
    // getopt_long hands the value over as text and does not look at it, so "--jobs x" gets through
    // the parsing tables just as "--jobs 4" does. Whether it is a number in range can only be
    // found out afterwards.
    Number,
    // To getopt_long an empty value is still a value: "--key=" arrives as an empty string, not as
    // the ':' return of a missing one. That is why emptiness has to be told by this kind.
    Name,       // a file name; an empty one is missing
};

// Options that are said together, as one choice in a synopsis and one set of
// exclusions in the shells.
enum class OptionGroup {
    // The group sets no limit on these, but the row's modes still do: --tag is in no group and yet
    // goes with --sums only.
    None,
    // Each of these rows has exactly one mode bit, its own mode's. ModeName depends on that, as it
    // looks for the row of this group whose modes equal ModeBit(mode). Block mode has no such row,
    // because it is what runs when no mode is chosen.
    Mode,      // chooses the mode; no two may be given
    Report,    // what --check reports; the last one given holds
    // --binary and --text. Both go with the same two modes, --sums and --check, so either can undo
    // the other wherever one of them is accepted.
    LineMark,  // GNU lines' mark; the last one given holds
    // These rows carry kInEvery, so no choice of mode rules them out.
    Alone,     // answers on its own (--help, --version)
};

// A plain aggregate of literals, numbers and an action, which is what lets the whole table be a
// compile-time constant. The rows are initialised by position, so the order of the members here is
// the order of the values in each row; a member added in the middle means editing every row. The
// strings are literals and live as long as the program, so the pointers can be passed on without
// copying.
struct ConsoleOptionRow {
    // Must be unique and not null. getopt_long receives this very pointer, while RowOfLongName
    // compares the characters, so a caller there leaves out the dashes too.
    const char* longName;   // without its "--"
    // When there is a letter, the long spelling returns it as well, so -c and --check both arrive
    // as 'c' and need no separate handling. A letter may stand in one row only, and ':' and '?'
    // cannot be used, since getopt_long returns those for a missing value and an unknown option.
    char shortName;         // 0: none
    // Has to agree with the next two members: None goes with two nulls, any other kind with two
    // strings.
    OptionValue value;
    const char* valueName;  // how the help and the man page show the value ("ALGO"); null for a switch
    // Carries its own article, so a message can use it as it stands: "a LIST", but "an ALGO".
    const char* valueNeed;  // what a missing value's message says it needs ("an ALGO")
    // A set, because many options serve several modes: --length has kInSums | kInCheck, 2 + 4 = 6.
    // At least one bit must be set and none outside kInEvery.
    unsigned modes;         // ModeBits; a mode's own option goes with its mode
    // Separate from modes: --quiet and --strict both go with --check alone, but only --quiet
    // competes with others for the last word, so --strict can be given beside any of them.
    OptionGroup group;
    // Must not be null. Many switches use an instance of a template that names the member to set,
    // such as TakeSwitch<&ConsoleOptions::tag>, so a further switch of that kind needs no function
    // of its own.
    OptionAction take;
    // A few words for the shells' menus, after "with --sums: " where the
    // option goes with some of the modes only.
    const char* summary;
    // --help's text, after the same "with ...: ". {lines}, {default-lines},
    // {algorithms} and {other-styles} are filled in from the engine's tables.
    const char* help;
    // The man page's text in roff, after "With ...: "; {line-names} and
    // {digests} are filled in from the tables.
    const char* manual;
};

// The index of a row counts: for a row without a letter it makes the getopt value, so a row put in
// between changes the values of those after it, and such a number means something within one build
// only. to_array counts the rows, and the derived tables size themselves by that. In the raw
// strings each line break is part of the roff text. A line opening with a dot is a request to
// roff, so those lines must not be indented, and text that has to open with a dot is written with
// \& before it, as in "\&.md5".
inline constexpr auto kConsoleOptionTable = std::to_array<ConsoleOptionRow>({
    {"lines", 0, OptionValue::LineNames, "LIST", "a LIST", kInBlocks, OptionGroup::None, TakeLines,
     "choose the lines of each block",
     "a comma-separated subset of {lines} {default-lines}. The name line is always there; 'path' shows the whole "
     "path instead of the name; '' or 'none' leaves the name line alone. The other digests' lines follow the "
     "CRC-32 line.",
     R"roff(Write only the lines named in \fILIST\fR, a comma-separated subset of
{line-names}
(default: the first seven, the lines of the window's blocks). The name line is
always written;
.B path
makes it show the whole path instead of the name; an empty \fILIST\fR or
.B none
leaves the name line alone. The other digests' lines follow the CRC-32 line.)roff"},
    {"sums", 0, OptionValue::Algorithm, "ALGO", "an ALGO", kInSums, OptionGroup::Mode, TakeSums,
     "write a checksum list",
     "write a checksum file instead, in the same order: one line per file, 'hex  path'. ALGO is one of "
     "{algorithms}; {other-styles}. A file that fails is named on standard error with the reason; no PATH "
     "reads standard input.",
     R"roff(Write a checksum file instead of blocks, in the same order: one line per file,
\fIhex\fR, two spaces and the path as named, as
.BR sha256sum (1)
writes it; no \fIPATH\fR reads standard input. \fIALGO\fR is one of {digests},
in any letter case (blake2b as
.BR b2sum (1)
computes it, xxh64, xxh3 and xxh128 as \fBxxhsum \-H1\fR, \fB\-H3\fR and
\fB\-H2\fR do, blake3 as
.BR b3sum (1)
computes and writes it). A name holding a backslash, line feed or
carriage return is escaped on a line that starts with a backslash (blake3
escapes only the backslash and the line feed, as b3sum does). xxh3
writes BSD tag lines, as \fBxxhsum \-H3\fR does. crc32
writes SFV lines, the path, a space and eight upper-case hex digits; a name
SFV cannot hold (a line break in it, or \[lq];\[rq] or U+FEFF first) is
reported. A file that cannot be read is named on standard error with the
reason. Hashing starts with the first file the walk finds, while the walk goes
on, so the first lines come at once and memory stays small for any tree;
a folder that cannot be read, and anything the walk leaves out, is named on
standard error in its place among the lines. Stopped by Ctrl-C before the walk
is over, the stop line gives the files done only: the whole is not known yet.)roff"},
    {"tag", 0, OptionValue::None, nullptr, nullptr, kInSums, OptionGroup::None, TakeSwitch<&ConsoleOptions::tag>,
     "BSD tag lines", "BSD lines, 'SHA256 (path) = hex'.",
     R"roff(BSD lines, \fBSHA256 (\fIpath\fB) = \fIhex\fR.)roff"},
    {"binary", 'b', OptionValue::None, nullptr, nullptr, kInSums | kInCheck, OptionGroup::LineMark,
     TakeSwitch<&ConsoleOptions::binary>, "mark names with \"*\" in GNU lines",
     "'hex *path', as sha256sum -b writes; the checksums are the same, and --check reads both forms either "
     "way.",
     R"roff(\fIhex\fR, a space, \[lq]*\[rq] and the path, as \fBsha256sum \-b\fR
writes it. The checksums are the same either way; \fB\-\-check\fR takes the
switch and reads both forms.)roff"},
    {"text", 't', OptionValue::None, nullptr, nullptr, kInSums | kInCheck, OptionGroup::LineMark, TakeText,
     "GNU lines without the \"*\" mark", "'hex  path', the default: undoes -b.",
     R"roff(two spaces between \fIhex\fR and the path, the default: undoes
\fB\-b\fR.)roff"},
    {"zero", 'z', OptionValue::None, nullptr, nullptr, kInSums | kInCheck | kInUpdate, OptionGroup::None,
     TakeSwitch<&ConsoleOptions::zero>, "lines end with NUL, names unescaped",
     "lines end with NUL, not LF, and names are not escaped (with --check: the lists read and the verdicts).",
     R"roff(each line ends with a NUL byte instead of a line feed, and
names are as they are, never escaped: the lines \fB\-\-sums\fR writes and
\fB\-\-update\fR adds, the lists \fB\-\-check\fR and \fB\-\-update\fR read,
and each verdict line of \fB\-\-check\fR.)roff"},
    {"base64", 0, OptionValue::None, nullptr, nullptr, kInSums, OptionGroup::None, TakeSwitch<&ConsoleOptions::base64>,
     "digests in base64", "digests in base64, as cksum --base64 writes them.",
     R"roff(each digest in base64, as \fBcksum \-\-base64\fR writes it;
\fB\-\-check\fR reads base64 digests in every form.)roff"},
    {"length", 'l', OptionValue::Number, "BITS", "a number of BITS", kInSums | kInCheck, OptionGroup::None, TakeLength,
     "BLAKE2b or BLAKE3 digest length in bits",
     "BLAKE2b's or BLAKE3's digest length, a multiple of 8 up to 512 (0: BLAKE2b's 512 or BLAKE3's 256), as "
     "b2sum -l; b3sum -l counts bytes ('-l 512' is 'b3sum -l 64').",
     R"roff(BLAKE2b's or BLAKE3's digest length in bits, a multiple of 8 up
to 512 (0: BLAKE2b's 512 or BLAKE3's 256), as \fBb2sum \-l\fR;
\fBb3sum \-l\fR counts bytes, so \fB\-l 512\fR is \fBb3sum \-l 64\fR.
BLAKE2b's length is a parameter of the hash, not a truncation; a longer
BLAKE3 value begins with the shorter one. With \fB\-\-sums\fR tag lines
name it (\fBBLAKE2b\-256\fR); with \fB\-\-check\fR every line is BLAKE2b
(BLAKE3 with \fB\-a blake3\fR), each of its own length, as
\fBb2sum \-c \-l\fR reads a list.)roff"},
    {"check", 'c', OptionValue::None, nullptr, nullptr, kInCheck, OptionGroup::Mode, TakeCheck,
     "verify checksum lists",
     "verify checksum files (GNU, BSD tag or SFV lines; '-' or no FILE reads standard input). The algorithm "
     "comes from the tag, else the list's file name (SHA256SUMS, B2SUMS, *.sha384, *.sfv, ...), else the "
     "digest's length: the file is hashed with every cryptographic algorithm of that length and the one that "
     "matches is taken (crc32 and xxHash only when named). Digests may be hex or base64. Relative names are "
     "taken from the current folder. Writes 'path: OK', 'path: FAILED' or 'path: FAILED open or read' per file "
     "and a summary on standard error.",
     R"roff(Verify checksum files; \fB\-\fR, or no \fIFILE\fR, reads standard input.
Lines may be GNU lines (\fIhex\fR, two spaces or a space and \[lq]*\[rq], the
name; escaped lines start with a backslash; the single-space form of BSD's
\fBmd5 \-r\fR too, though not mixed with the others in one list), BSD tag
lines in the spellings of coreutils and
.BR rhash (1),
or SFV lines (the name, a space, eight hex digits), with LF or CR LF line
ends, with or without a UTF-8 byte order mark, and of any length.
A line's algorithm is its tag's; else the one the list's file name implies
(MD5SUMS, SHA1SUMS, SHA224SUMS, SHA256SUMS, SHA384SUMS, SHA512SUMS,
SHA3-256SUMS, SHA3-512SUMS, B2SUMS, B3SUMS, or the endings
\&.md5, .sha1, .sha224, .sha256, .sha384, .sha512, .sha3\-256, .sha3\-512,
\&.b2, .blake2b, .b3, .xxh64, .xxh3, .xxh128 and .sfv); else the digest's length
decides. Where the length fits more than one cryptographic algorithm (64 hex
digits: sha256, sha3\-256 or blake2b of 256 bits) the file decides: it is
hashed with each of them in one read, and the one that matches checks the
list's later lines of that length first; a line is FAILED only when none
matches, and standard error then names, once per list and length, the
algorithms tried. crc32 and xxHash, which a forged file can be made to fit,
are taken only where a tag, the list's name or
.B \-a
names them; where one of them would have matched, standard error names the
option. A digest may be hex or base64. One that fits no algorithm makes the
line improperly formatted.
.IP
Relative names are taken from the current folder, as
.BR sha256sum (1)
and
.BR rhash (1)
take them, wherever the list lies; absolute names are followed as written.
To check a list against the files beside it, change to its folder first.
.IP
\[lq]#\[rq] starts a comment in GNU and BSD lists; in SFV lists
\[lq];\[rq] does, and \[lq]#\[rq] may open a name. A list whose form is not
known from its name or \fB\-a\fR takes a \[lq]#\[rq] line that reads as an SFV
line as one. A line holding a NUL byte is improperly formatted.
.IP
Each listed file gets \fIname\fB: OK\fR, \fIname\fB: FAILED\fR or
\fIname\fB: FAILED open or read\fR (the reason on standard error), in list
order; then a summary goes to standard error. Improperly formatted lines are
counted there and passed over.)roff"},
    {"algorithm", 'a', OptionValue::Algorithm, "ALGO", "an ALGO", kInCheck | kInUpdate, OptionGroup::None,
     TakeAlgorithm, "every line is this algorithm",
     "every line is ALGO (with --update, the lines added too); a tag naming another algorithm makes the line "
     "improperly formatted.",
     R"roff(every line of every list is \fIALGO\fR (the names of
\fB\-\-sums\fR), and so is every line \fB\-\-update\fR adds, whatever the
list's name tells; a tag naming another algorithm makes its line improperly
formatted.)roff"},
    {"quiet", 0, OptionValue::None, nullptr, nullptr, kInCheck, OptionGroup::Report,
     TakeReport<&CheckFlags::quiet>, "no OK lines", "no OK lines.", R"roff(no OK lines.)roff"},
    {"status", 0, OptionValue::None, nullptr, nullptr, kInCheck, OptionGroup::Report,
     TakeReport<&CheckFlags::status>, "nothing on standard output",
     "nothing on standard output; see the exit status.",
     R"roff(nothing on standard output, and no summary; the exit
status tells. Standard output may be closed.)roff"},
    {"warn", 'w', OptionValue::None, nullptr, nullptr, kInCheck, OptionGroup::Report, TakeReport<&CheckFlags::warn>,
     "name each improperly formatted line",
     "name each improperly formatted line, not only their number. Of --quiet, --status and -w the last one "
     "holds.",
     R"roff(name each improperly formatted line with its number and
why. Of \fB\-\-quiet\fR, \fB\-\-status\fR and \fB\-w\fR the last one given
holds.)roff"},
    {"ignore-missing", 0, OptionValue::None, nullptr, nullptr, kInCheck, OptionGroup::None,
     TakeCheckSwitch<&CheckFlags::ignoreMissing>, "pass over listed files that do not exist",
     "pass over listed files that do not exist.", R"roff(pass over listed files that do not exist.)roff"},
    {"strict", 0, OptionValue::None, nullptr, nullptr, kInCheck, OptionGroup::None,
     TakeCheckSwitch<&CheckFlags::strict>, "an improperly formatted line fails the check",
     "an improperly formatted line fails the check.",
     R"roff(a line that is not a checksum line fails the check.)roff"},
    {"tree", 0, OptionValue::None, nullptr, nullptr, kInCheck, OptionGroup::None, TakeSwitch<&ConsoleOptions::tree>,
     "report files the list does not name, and moved ones",
     "the first FILE is the list; also name the files below the other PATHs (default: the current folder) that "
     "it does not name, and the listed files that only moved.",
     R"roff(the first \fIFILE\fR is the list, \fILIST\fR; once it is
checked, hold it against the files below each \fIPATH\fR after it (the
current folder when none is given). A
listed file that is missing, but whose digest a file the list does not name
has, gets
.RI \(dq old ": MOVED to " new \(dq
in place of
.RI \(dq name ": FAILED open or read\(dq" ;
then every file the list does not name, in walk order, gets
.RI \(dq name ": NEW\(dq"
(one a MOVED line names is not repeated). The tree is walked as \fB\-\-sums\fR
walks it; neither the list nor the file standard output is written to is one
of its files. A \fIPATH\fR that names nothing, and a broken link, is named on
standard error with the reason, as in the other modes. With the current folder
walked (no \fIPATH\fR, or \fB.\fR) names start with \fB./\fR only when the
list's own names do. These lines follow the verdicts of
the files that are there: first the missing files, in list order, then the new
ones. Names are escaped as in the other verdicts: a line whose names hold
a backslash, a line feed or a carriage return starts with a backslash, and
both names are escaped; with \fB\-z\fR names are written as they are and each
line ends with NUL. The summary counts the MOVED and NEW lines; anything NEW,
MOVED, missing or failed makes the exit status 1.)roff"},
    {"signature", 0, OptionValue::Name, "FILE", "a FILE", kInCheck, OptionGroup::None,
     TakeName<&ConsoleOptions::signature>, "the list's detached signature",
     "FILE is the list's detached signature (OpenPGP, minisign or signify). Without it a list's signature is "
     "looked for in the list (clearsigned OpenPGP, signify's embedded form) and beside it (LIST.gpg, .asc, .sig, "
     ".sign, .minisig); a signed list is checked only when its signature is good, and only its signed lines are "
     "used.",
     R"roff(\fIFILE\fR is the list's detached signature (OpenPGP, binary or
armoured; minisign; signify), for one list. Without it,
\fB\-\-check\fR looks for a signature in the list (an OpenPGP cleartext
signature, as Fedora's CHECKSUM files have; signify's embedded form, as
OpenBSD's SHA256.sig) and then beside it: \fILIST\fR.gpg, .asc, .sig, .sign
and .minisig. A signed list is verified before any file is checked, and its
files are checked only when the signature is good, and only against the
signed text: lines before or after a cleartext-signed block are never used,
and standard error says how many were left out. Before the verdicts, one line
on standard error names the signature's kind, where it was, its signer (the
user id, for OpenPGP) and the key's fingerprint or key ID. A bad signature, a
key that is unknown, expired or revoked, a signature of another text or one
that cannot be used is refused with its reason in one line; none of the
list's files is checked and the exit status is 1. A list without a signature
is checked as before. OpenPGP signatures are checked by GnuPG (through
GPGME) against the keyring in \fB$GNUPGHOME\fR (else \fI~/.gnupg\fR),
read in place and never written; the user's \fIgpg.conf\fR is not read, no
key is fetched or imported and no network is used. A signed list is read
whole into memory (at most 128 MiB; a signature file at most 1 MiB). From
standard input or a pipe, a signature inside the list is recognised when it
opens the list; \fB\-\-key\fR or \fB\-\-signature\fR make the whole list be
searched.)roff"},
    {"key", 0, OptionValue::Name, "FILE", "a FILE", kInCheck, OptionGroup::None, TakeName<&ConsoleOptions::key>,
     "the one public key signatures are checked with",
     "check signatures with this public key alone (OpenPGP, armoured or binary; minisign; signify) instead of "
     "your GnuPG keyring; a list without a good signature fails.",
     R"roff(check signatures with the public key in \fIFILE\fR alone
instead of the GnuPG keyring: an OpenPGP key, armoured or binary (as
.B gpgv \-\-keyring
uses one: it becomes the one keyring of a GnuPG home of the program's own,
removed afterwards, and is imported nowhere), or a minisign or signify public
key, which minisign and signify signatures always need. Every list must then
have a good signature by that key, or the exit status is 1.)roff"},
    {"update", 0, OptionValue::Name, "LIST", "a LIST", kInUpdate, OptionGroup::Mode, TakeUpdate,
     "add the files a checksum list does not name",
     "add a line to LIST for every file below the PATHs (default: the current folder) that it does not name, "
     "in the list's own form; the lines already there stay as they are.",
     R"roff(Bring the checksum list \fILIST\fR up to date with the files below each
\fIPATH\fR (the current folder when none is given): every file that no line
of \fILIST\fR names gets a line, in walk order, after the list's own lines,
which stay byte for byte. The algorithm and the form of the new lines are the
list's own, as \fB\-\-check\fR decides them: a line's tag, else \fB\-a\fR,
else the list's file name, else (where only the digests' length tells) the
first listed files that can be read, hashed with every cryptographic
algorithm of that length; and the form of its lines (GNU with two spaces,
\[lq]*\[rq] or BSD's one space, BSD tags, SFV; hex in either case or base64;
LF, CR LF or NUL line ends). Where the algorithm cannot be told (no listed
file matches, or only a CRC-32 or xxHash value does), or no line of the list
can be read, nothing is added and the reason is said (exit status 1); lines
that cannot be read among others are counted on standard error. A list
without a line yet gets GNU lines (SFV for CRC-32), of the algorithm its name
tells or \fB\-a\fR names. A name in the list and a file in the
walk are the same file when they are the same path once made absolute, without
\[lq].\[rq] parts and repeated slashes (\fBa\fR, \fB./a\fR and
\fB$PWD/a\fR are one file). With the current folder walked, new names carry
\[lq]./\[rq] only when the list's first name does. The list itself is never
added. The list is replaced whole or not at all: the new one is written beside
it without a name (so that no signal leaves it behind), flushed to the disk
and renamed over it, with the old one's mode and owner; a list that cannot be read or written (a full disk) is an error with
exit status 1 and stays as it was, as it does when nothing is to be added or
removed, and after Ctrl-C. A file that cannot be read is named on standard
error and left out; the others are added. Nothing is written to standard
output.)roff"},
    {"prune", 0, OptionValue::None, nullptr, nullptr, kInUpdate, OptionGroup::None, TakeSwitch<&ConsoleOptions::prune>,
     "remove the lines of files that are gone", "also drop the lines of files that are gone.",
     R"roff(also remove the lines of listed files that no longer
exist, naming each on standard error as
.RI "quorva-cli: " name ": gone; its line is removed" .)roff"},
    {"files0-from", 0, OptionValue::Name, "FILE", "a FILE", kInEvery, OptionGroup::None,
     TakeName<&ConsoleOptions::files0From>, "read the names from a file, NUL-separated",
     "take the PATHs (with --check the FILEs) from FILE, each ended by a NUL, as find -print0 writes them; '-' "
     "reads standard input. No PATH may be given beside it.",
     R"roff(Take the names from \fIFILE\fR (\fB\-\fR: standard input) instead of
the command line, each ended by a NUL byte, as
.B find \-print0
writes them: the paths of a block run, of \fB\-\-sums\fR, \fB\-\-update\fR and
\fB\-\-tree\fR, the lists of \fB\-\-check\fR. An empty name is reported as
.RI "quorva-cli: " FILE : N ": invalid zero-length file name"
and passed over, and the run goes on; the exit status is then 1. When the names
come from standard input, a name \fB\-\fR is refused the same way.)roff"},
    {"jobs", 'j', OptionValue::Number, "N", "a number N", kInEvery, OptionGroup::None, TakeJobs,
     "hash up to N files at once",
     "read up to N files at once; -j 1 reads one file at a time, in list order. By default the hashing uses "
     "every core, and the reading follows the storage: on a disk that rotates, big files the page cache lacks "
     "one at a time, many requests at once on a network or FUSE file system.",
     R"roff(Read up to \fIN\fR files at once (1 and up; at most 256 are used); \fB\-j 1\fR reads one file at
a time, in list order. The output is the same whatever \fIN\fR; it holds for
the blocks, \fB\-\-sums\fR, \fB\-\-check\fR (with \fB\-\-tree\fR its new files
too) and \fB\-\-update\fR. By default
the hashing uses one thread per core the program may run on, each reading
its own files, and the reading follows the storage of the first file: on a
disk that rotates, a big file the page cache does not hold is read only after
the ones before it, one at a time in list order (two files read at once would
make its head seek between them), while cached files are hashed on every
core; on a network or FUSE file system, 32 small files at once, since each
request waits for a round trip and the store answers many together;
elsewhere, big files as many as the hashing threads. Under a low
limit of open files (\fBulimit \-n\fR) fewer are read at once.)roff"},
    {"help", 'h', OptionValue::None, nullptr, nullptr, kInEvery, OptionGroup::Alone, TakeSwitch<&ConsoleOptions::help>,
     "show the help", "show this text.", R"roff(Show a short usage text and exit.)roff"},
    {"version", 0, OptionValue::None, nullptr, nullptr, kInEvery, OptionGroup::Alone,
     TakeSwitch<&ConsoleOptions::version>, "show the version", "show the version.",
     R"roff(Show the version and exit.)roff"},
});

// Taken from the table, so the sizes below follow when a row is added. The 24 rows above give 25
// long options and 50 characters of room for the letters.
inline constexpr std::size_t kConsoleOptionCount = kConsoleOptionTable.size();

namespace console_option_table_detail {

// Holds the rows to what the derived tables and the lookups take for granted. Each row is first
// checked by itself and then against the rows before it, so every pair is compared once: 24 rows
// make 24 * 23 / 2 = 276 pairs. The answer is a single bool, so a failure tells that some row
// breaks a rule but not which one.
constexpr bool RowsAreWhole() {
    for (std::size_t i = 0; i < kConsoleOptionCount; ++i) {
        const ConsoleOptionRow& row = kConsoleOptionTable[i];
        const bool takesValue = row.value != OptionValue::None;
        // Comes before the comparison of names, because a string_view cannot be made from a null
        // pointer. The earlier rows that the inner loop reads have passed this test already. Only
        // null is refused here; an empty string passes.
        if (!row.longName || !row.take || !row.summary || !row.help || !row.manual) return false;
        // A row must have both texts when it takes a value and neither when it does not. For
        // --jobs all three facts are true, so both comparisons are equal and the row passes. A
        // switch given a valueName would compare false with true and fail.
        if (takesValue != (row.valueName != nullptr) || takesValue != (row.valueNeed != nullptr)) return false;
        // The first half refuses a row that no mode would accept, the second a bit that belongs to
        // no mode. kInEvery is 15, so a modes value of 16 is caught by the first half (16 & 15 is
        // 0), and 17 by the second (bit 16 is left over).
        if ((row.modes & kInEvery) == 0 || (row.modes & ~unsigned(kInEvery)) != 0) return false;
        // Stopping before i keeps a row from being compared with itself, which would always look
        // like a duplicate. Row 0 has nothing to compare with.
        for (std::size_t j = 0; j < i; ++j) {
            const ConsoleOptionRow& earlier = kConsoleOptionTable[j];
            // The string_view makes this compare characters; two bare pointers would compare
            // addresses. With a name given twice, RowOfLongName would return the earlier row and
            // the later one could not be reached.
            if (std::string_view(row.longName) == earlier.longName) return false;
            // Zero is passed over because it means no letter, which many rows share. Two rows with
            // one letter would also share one getopt value, and RowOfGetoptValue would answer with
            // the earlier row for both.
            if (row.shortName != 0 && row.shortName == earlier.shortName) return false;
        }
    }
    return true;
}
// Stands after the function's body, since a constant expression can call only a constexpr function
// that is already defined. The check costs nothing at run time.
static_assert(RowsAreWhole(), "each option has a name, an action, texts, modes, and a value name only with a value");

}  // namespace console_option_table_detail

// What getopt_long returns for an option: its letter, or for an option
// without one a value past every letter.
inline constexpr int kLongOnlyBase = UCHAR_MAX + 1;

// Gives each row a value of its own: letters are distinct, and the values of rows without one
// start above every letter and differ by index. --lines, at index 0, gives 256 + 0 = 256 and
// --tree, at index 15, gives 271, while --check gives 'c'. None is negative, so none can be taken
// for the -1 that ends getopt_long's parsing. The index must be below kConsoleOptionCount; it is
// not checked here.
constexpr int GetoptValueOf(std::size_t index) {
    const char letter = kConsoleOptionTable[index].shortName;
    // Where char is signed, a letter beyond 127 would turn into a negative int. Going through
    // unsigned char keeps it between 0 and UCHAR_MAX, and so below kLongOnlyBase.
    return letter != 0 ? static_cast<unsigned char>(letter) : kLongOnlyBase + int(index);
}

// getopt_long's long options, in table order, ended by its null row.
constexpr std::array<option, kConsoleOptionCount + 1> MakeLongOptions() {
    // The braces zero every entry, so no field is left without a value, which a constexpr variable
    // made from this array could not hold.
    std::array<option, kConsoleOptionCount + 1> options{};
    for (std::size_t i = 0; i < kConsoleOptionCount; ++i) {
        const ConsoleOptionRow& row = kConsoleOptionTable[i];
        // The null third field is getopt_long's flag pointer. With null it returns the fourth
        // field; with a pointer it would store that value there and return 0, and the row could
        // not be found from the result. required_argument accepts both "--length 256" and
        // "--length=256".
        options[i] = {row.longName, row.value == OptionValue::None ? no_argument : required_argument, nullptr,
                      GetoptValueOf(i)};
    }
    // getopt_long is given no count and reads on until it meets a null name, so without this row
    // it would run past the array. The braces above have already made it zero; writing it out
    // shows what the extra element is for.
    options[kConsoleOptionCount] = {nullptr, 0, nullptr, 0};
    return options;
}

// getopt_long's letters. The leading ':' makes a missing value its own
// return, and getopt prints no message of its own.
constexpr std::array<char, 2 * kConsoleOptionCount + 2> MakeShortOptions() {
    // Room for the longest case: the opening ':', a letter and a ':' for every row, and a closing
    // NUL. The rows above fill 13 of the 50 places. The rest stay zero from the braces, and the
    // first of them ends the string, so no NUL is written by hand.
    std::array<char, 2 * kConsoleOptionCount + 2> letters{};
    std::size_t end = 0;
    // Has to be the first character. After a letter, the same ':' would say that the letter takes
    // a value.
    letters[end++] = ':';
    for (const ConsoleOptionRow& row : kConsoleOptionTable) {
        // A zero copied in here would end the string on the spot. --lines, the first row, has no
        // letter, so all the letters after it would be lost. Options like it are reached by their
        // long names only.
        if (row.shortName == 0) continue;
        letters[end++] = row.shortName;
        // One ':' asks for a required value, taken from "-l256" as well as "-l 256"; GNU getopt
        // reads two as an optional one. Going through the rows in order gives ":btzl:ca:wj:h",
        // where l, a and j are the letters with a value.
        if (row.value != OptionValue::None) letters[end++] = ':';
    }
    // The whole array is returned with its unused zeros, so a reader must go by the first NUL and
    // not by size().
    return letters;
}

// Belongs in the same getopt_long call as kShortOptions: both come from the same rows, so an
// option returns one value however it is spelled. The name pointers lead into the table's
// literals, which outlive any call.
inline constexpr std::array<option, kConsoleOptionCount + 1> kLongOptions = MakeLongOptions();
// data() gives the C string that getopt_long expects.
inline constexpr std::array<char, 2 * kConsoleOptionCount + 2> kShortOptions = MakeShortOptions();

// The row of a value getopt_long returned, or null for none of them.
const ConsoleOptionRow* RowOfGetoptValue(int value);

// The row with this long name, or null.
const ConsoleOptionRow* RowOfLongName(std::string_view name);

// The option that chooses a mode ("--sums"), or empty for block mode.
QString ModeName(ConsoleMode mode);
// A mode as the bit to test a row's modes with. --length has 6: with Check the bit is 4 and 6 & 4
// is not zero, so the option goes with that mode; with Update the bit is 8 and 6 & 8 is 0, so it
// does not. Block mode has a bit too, 1, although ModeName has no option to name for it.
unsigned ModeBit(ConsoleMode mode);

// The modes' options among modes, in the modes' order: {"--sums", "--check"}.
QStringList ModeNames(unsigned modes);

// "a", "a or b", "a, b or c".
QString OneOf(const QStringList& names);

// Whether an option's texts open with the modes it goes with: only where it
// goes with some of the checksum modes and not with block mode.
bool SaysItsModes(const ConsoleOptionRow& row);

// How the help and the man page name an option: "-l, --length BITS".
QString OptionLabel(const ConsoleOptionRow& row);

}  // namespace quorva
