// quorva-cli's command line, parsed without running anything.

#include "cli/console_options.h"
#include "platform/path_codec.h"
#include "quorva_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorva;

namespace {

// Takes the arguments as typed after the program name. The vector is passed by value, so the
// insert below changes only this copy and the tables of cases stay as they are. No null pointer
// follows the last argument, so ParseConsoleOptions has to stop at the count it is given.
ConsoleOptions Parse(std::vector<const char*> arguments) {
    // The parser expects the program's name in the first slot, as main gets it. With no arguments
    // at all it therefore sees a count of 1, not 0.
    arguments.insert(arguments.begin(), "quorva-cli");
    return ParseConsoleOptions(int(arguments.size()), arguments.data());
}

// The chosen lines as their names, in table order.
std::string ChosenLines(const LineOptionStates& lines) {
    // The table is walked, not the command line, so the order typed and repeats both vanish:
    // "SHA512, md5" comes back as "md5,sha512" and "crc32,crc32" as "crc32". No chosen line gives
    // an empty string.
    std::string names;
    for (const OptionRow& row : kOptionTable)
        if (lines[OptionIndex(row.option)]) names += std::string(names.empty() ? "" : ",") + row.lineName;
    return names;
}

}  // namespace

// Pins down the default mode. Line names match in any letter case and with spaces around them. An
// empty list or the lone word "none" switches all the lines off, but "none" beside another name is
// an unknown line. After "--" even "--lines" is a path, and "-" is one anywhere.
TEST(ConsoleOptions, ParsesLinesPathsAndErrors) {
    // In a row with an error only the arguments and the error are compared, so its other columns
    // carry no expectation.
    const struct {
        std::vector<const char*> arguments;
        std::string lines;  // chosen lines when there is no error
        int paths;
        // Asking for help lifts the need for a path: "--help" alone parses without an error and
        // with no paths, while an empty command line ends in "no PATH given".
        bool help;
        std::string error;  // the start of the usage error, or empty
    } cases[] = {
        {{"a"}, "path,size,ver,time,md5,sha1,crc32", 1, false, ""},
        {{"--lines", "SHA512, md5", "a", "b"}, "md5,sha512", 2, false, ""},
        {{"--lines=crc32,crc32", "a"}, "crc32", 1, false, ""},
        {{"--lines", "", "a"}, "", 1, false, ""},  // the name line alone
        {{"--lines=", "a"}, "", 1, false, ""},
        {{"--lines", " None ", "a"}, "", 1, false, ""},
        {{"--lines", "none,md5", "a"}, "", 0, false, "unknown line 'none'"},
        {{"--", "--lines", "-"}, "path,size,ver,time,md5,sha1,crc32", 2, false, ""},
        {{"-"}, "path,size,ver,time,md5,sha1,crc32", 1, false, ""},
        {{"--help"}, "path,size,ver,time,md5,sha1,crc32", 0, true, ""},
        {{"-h", "a"}, "path,size,ver,time,md5,sha1,crc32", 1, true, ""},
        {{}, "", 0, false, "no PATH given"},
        {{"--lines"}, "", 0, false, "--lines needs a LIST"},
        {{"--lines", "md5,sha3", "a"}, "", 0, false, "unknown line 'sha3'"},
        {{"--frobnicate", "a"}, "", 0, false, "unknown option '--frobnicate'"},
    };
    for (const auto& c : cases) {
        const ConsoleOptions options = Parse(c.arguments);
        const std::string context = c.arguments.empty() ? "(none)" : c.arguments.front();
        if (!c.error.empty()) {
            // Only as many characters as the row gives are compared, so a message may go on after
            // them. If the parser reports no error, the empty string differs from the expected
            // start and the check fails.
            EXPECT_EQ(options.error.toStdString().substr(0, c.error.size()), c.error) << context;
            continue;
        }
        EXPECT_TRUE(options.error.isEmpty()) << context << ": " << options.error.toStdString();
        EXPECT_EQ(ChosenLines(options.lines), c.lines) << context;
        EXPECT_EQ(options.paths.size(), c.paths) << context;
        EXPECT_EQ(options.help, c.help) << context;
    }
}

// Ties the help text to kOptionTable: a row added there without its name reaching ConsoleUsage()
// fails here, and the failure prints that name.
TEST(ConsoleOptions, HelpNamesEveryLine) {
    const QString usage = ConsoleUsage();
    for (const OptionRow& row : kOptionTable) EXPECT_TRUE(usage.contains(QLatin1String(row.lineName))) << row.lineName;
}

// Covers --sums and --check with their short and long switches. A later switch can undo an earlier
// one: "--binary" followed by "-t" leaves binary off. In a cluster, a letter that needs a value
// takes the rest of the argument, so "-casha3-512" means -c with -a sha3-512, and an unknown
// letter is reported by itself, "-x" for "-cx".
TEST(ConsoleOptions, ListModesAndTheirSwitches) {
    using quorva::DigestKind;
    const struct {
        std::vector<const char*> arguments;
        ConsoleMode mode;
        // Compared in a Sums row, or when the parser has set check.algorithm. In a Check row
        // without 'a' it is just a filler.
        DigestKind kind;         // --sums ALGO, or -a ALGO when 'a' is in switches
        std::string switches;    // g b z for --tag, binary, zero; q s w i t for quiet, status, warn,
                                 // ignore-missing, strict; a for -a
        std::string error;       // the start of the usage error, or empty
    } cases[] = {
        {{"--sums", "sha256", "a"}, ConsoleMode::Sums, DigestKind::SHA256, "", ""},
        {{"--sums=MD5", "--tag", "a"}, ConsoleMode::Sums, DigestKind::MD5, "g", ""},
        {{"a", "--tag", "--sums", "crc32"}, ConsoleMode::Sums, DigestKind::CRC32, "g", ""},
        {{"--sums", "sha512", "--", "--check"}, ConsoleMode::Sums, DigestKind::SHA512, "", ""},
        {{"--sums", "BLAKE2b", "-bz", "a"}, ConsoleMode::Sums, DigestKind::BLAKE2b, "bz", ""},
        {{"--sums", "sha3-256", "--binary", "-t", "--zero", "a"}, ConsoleMode::Sums, DigestKind::SHA3_256, "z", ""},
        {{"-c", "-"}, ConsoleMode::Check, DigestKind::SHA256, "", ""},
        {{"--check", "--status", "--quiet", "--ignore-missing", "--strict", "x"}, ConsoleMode::Check, DigestKind::SHA256,
         "qit", ""},
        // Of --quiet, --status and -w the last holds, as in coreutils.
        {{"-c", "--quiet", "-w", "x"}, ConsoleMode::Check, DigestKind::SHA256, "w", ""},
        {{"-cw", "--status", "x"}, ConsoleMode::Check, DigestKind::SHA256, "s", ""},
        {{"-cwz", "-b", "-a", "sha384", "x"}, ConsoleMode::Check, DigestKind::SHA384, "bzwa", ""},
        {{"-casha3-512", "x"}, ConsoleMode::Check, DigestKind::SHA3_512, "a", ""},
        {{"--algorithm=blake2b", "--check", "x"}, ConsoleMode::Check, DigestKind::BLAKE2b, "a", ""},
        {{"--check", "--algorithm", "MD5", "x"}, ConsoleMode::Check, DigestKind::MD5, "a", ""},
        {{"--sums"}, ConsoleMode::Sums, DigestKind::SHA256, "", "--sums needs an ALGO"},
        {{"--sums", "sha3", "a"}, ConsoleMode::Sums, DigestKind::SHA256, "", "unknown algorithm 'sha3' for --sums"},
        {{"-c", "-a", "sha3", "a"}, ConsoleMode::Check, DigestKind::SHA256, "", "unknown algorithm 'sha3' for -a"},
        {{"-c", "-a"}, ConsoleMode::Check, DigestKind::SHA256, "", "-a needs an ALGO"},
        {{"-c", "--algorithm"}, ConsoleMode::Check, DigestKind::SHA256, "", "--algorithm needs an ALGO"},
        {{"--sums", "md5", "-"}, ConsoleMode::Sums, DigestKind::MD5, "", ""},  // "-" is a path
        {{"--lines", "md5"}, ConsoleMode::Blocks, DigestKind::SHA256, "", "no PATH given"},
        {{"--sums", "md5", "-c", "a"}, ConsoleMode::Sums, DigestKind::SHA256, "", "--sums and --check cannot"},
        {{"-c", "--lines", "md5", "a"}, ConsoleMode::Check, DigestKind::SHA256, "", "--lines goes with neither"},
        {{"--tag", "a"}, ConsoleMode::Blocks, DigestKind::SHA256, "", "--tag only goes with --sums"},
        {{"-c", "--tag", "a"}, ConsoleMode::Blocks, DigestKind::SHA256, "", "--tag only goes with --sums"},
        {{"--sums", "md5", "--strict", "a"}, ConsoleMode::Sums, DigestKind::SHA256, "", "--strict only goes with --check"},
        {{"--sums", "md5", "-a", "md5", "a"}, ConsoleMode::Sums, DigestKind::SHA256, "", "-a only goes with --check"},
        {{"--sums", "md5", "-w", "a"}, ConsoleMode::Sums, DigestKind::SHA256, "", "-w only goes with --check"},
        {{"--quiet", "a"}, ConsoleMode::Blocks, DigestKind::SHA256, "", "--quiet only goes with --check"},
        {{"-z", "a"}, ConsoleMode::Blocks, DigestKind::SHA256, "", "-z only goes with --sums, --check or --update"},
        {{"-cx", "a"}, ConsoleMode::Blocks, DigestKind::SHA256, "", "unknown option '-x'"},
    };
    for (const auto& c : cases) {
        const ConsoleOptions options = Parse(c.arguments);
        // Both front() and back() need at least one argument, which every row of this table has;
        // an empty row would need a guard like the one in the test above. The std::string in the
        // middle makes the plus signs join text, since two char pointers cannot be added.
        const std::string context = c.arguments.front() + std::string(" ") + c.arguments.back();
        if (!c.error.empty()) {
            EXPECT_EQ(options.error.toStdString().substr(0, c.error.size()), c.error)
                << context << ": " << options.error.toStdString();
            continue;
        }
        EXPECT_TRUE(options.error.isEmpty()) << context << ": " << options.error.toStdString();
        EXPECT_EQ(options.mode, c.mode) << context;
        // The kind given to --sums is stored apart from the one given to -a, so each is compared
        // in its own place: sumsKind here, check.algorithm further down.
        if (c.mode == ConsoleMode::Sums) {
            EXPECT_EQ(options.sumsKind, c.kind) << context;
        }
        const CheckFlags& check = options.check;
        // The letters come out in this fixed order whatever was typed, and a row has to spell them
        // the same way: "-cwz -b -a sha384" gives "bzwa". The brackets are needed because ?: binds
        // more loosely than +.
        const std::string switches =
            std::string(options.tag ? "g" : "") + (options.binary ? "b" : "") + (options.zero ? "z" : "") +
            (check.quiet ? "q" : "") + (check.status ? "s" : "") + (check.warn ? "w" : "") + (check.ignoreMissing ? "i" : "") +
            (check.strict ? "t" : "") + (check.algorithm ? "a" : "");
        EXPECT_EQ(switches, c.switches) << context;
        // Whether -a was given is already settled by the letter 'a' above. This guard is for the
        // dereference, as the optional is empty without -a.
        if (check.algorithm) {
            EXPECT_EQ(*check.algorithm, c.kind) << context;
        }
        // Each row that parses must leave exactly one path, so a row with two paths belongs in the
        // GnuSpellings table instead.
        EXPECT_EQ(options.paths.size(), 1) << context;
    }
    // Without a PATH, --sums reads standard input.
    const ConsoleOptions bare = Parse({"--sums", "md5"});
    EXPECT_TRUE(bare.error.isEmpty()) << bare.error.toStdString();
    EXPECT_EQ(bare.mode, ConsoleMode::Sums);
}

// Scripts' habits: -c alone reads standard input; --version and --help print
// and need no path; anything that only looks like an option after "--" or
// behind "./" is a path.
TEST(ConsoleOptions, StandardInputVersionAndPathsThatLookLikeOptions) {
    // The parser itself fills in "-", so later code finds standard input among the paths and needs
    // no special case for an empty list.
    const ConsoleOptions bare = Parse({"-c"});
    EXPECT_TRUE(bare.error.isEmpty()) << bare.error.toStdString();
    EXPECT_EQ(bare.paths, QStringList{"-"});
    const ConsoleOptions version = Parse({"--version"});
    EXPECT_TRUE(version.version && version.error.isEmpty());
    // The version text carries its own newline at the end.
    EXPECT_EQ(ConsoleVersion(), QStringLiteral("quorva-cli %1\n").arg(QLatin1String(kQuorvaVersion)));
    // "./--help" stands before the "--" and is still a path, because it does not begin with a
    // dash. The "--" itself is dropped, so five arguments after "--sums" leave three paths once
    // "md5" is taken as the value.
    const ConsoleOptions paths = Parse({"--sums", "md5", "./--help", "--", "-c", "--version"});
    EXPECT_FALSE(paths.help || paths.version);
    EXPECT_EQ(paths.paths, (QStringList{"./--help", "-c", "--version"}));
}

// GNU's getopt_long habits: long names shortened while unambiguous, options
// among and after the paths, "--", letters in clusters with a value at the
// end, "--name=value".
TEST(ConsoleOptions, GnuSpellings) {
    // A repeated option keeps its last value: "-j2 --jo 3" gives 3 jobs. Without paths the default
    // depends on the mode, "-" for --check and "." for --update, but with --files0-from the paths
    // stay empty.
    const struct {
        std::vector<const char*> arguments;
        // For a row that parses this is the entire text, word for word. "-cwza sha384 x" sets c, w
        // and z, then a takes the next argument, giving "check warn zero algorithm=sha384
        // paths=x".
        std::string expect;  // what the options say (below), or the start of the usage error
    } cases[] = {
        {{"-c", "--ignore-m", "--qui", "x"}, "check quiet ignore-missing paths=x"},
        {{"--che", "--stat", "--stri", "x"}, "check status strict paths=x"},
        {{"x", "--sum=md5", "y", "--ta", "z"}, "sums md5 tag paths=x,y,z"},
        {{"x", "-c", "--", "-w", "--qui"}, "check paths=x,-w,--qui"},
        {{"-cwza", "sha384", "x"}, "check warn zero algorithm=sha384 paths=x"},
        {{"--lin", "md5", "x", "--lines=crc32"}, "lines=crc32 paths=x"},
        {{"x", "-j2", "--jo", "3"}, "jobs=3 paths=x"},
        {{"--sums", "blake2b", "-l256", "--bas", "x"}, "sums blake2b length=256 base64 paths=x"},
        {{"-c", "-l", "0", "-a", "blake2b"}, "check algorithm=blake2b paths=-"},
        {{"-cl", "128", "L"}, "check length=128 paths=L"},
        {{"--upd", "SUMS", "--pr"}, "update=SUMS prune paths=."},
        {{"--update=SUMS", "-a", "md5", "-z", "d1", "d2"}, "update=SUMS zero algorithm=md5 paths=d1,d2"},
        {{"-c", "--tree", "L", "d"}, "check tree paths=L,d"},
        {{"--files0-from=-", "--lines", "md5"}, "lines=md5 files0=-"},
        {{"-c", "--files0", "names"}, "check files0=names"},
        {{"-c", "--sig", "L.asc", "--key=k.pub", "L"}, "check paths=L signature=L.asc key=k.pub"},
        {{"-c", "--tree", "--signature", "L.asc", "L", "d"}, "check tree paths=L,d signature=L.asc"},
        {{"-c", "--signature", "L.asc", "L", "M"}, "--signature goes with one list"},
        {{"-c", "--signature", "L.asc", "--files0-from=names"}, "--signature goes with one list"},
        {{"-c", "--key="}, "--key needs a FILE"},
        {{"--sums", "md5", "--key", "k", "x"}, "--key only goes with --check"},
        {{"--s", "md5", "x"}, "option '--s' is ambiguous; possibilities: --signature --status --strict --sums"},
        {{"--t", "x"}, "option '--t' is ambiguous; possibilities: --tag --text --tree"},
        {{"--li=md5", "x"}, "lines=md5 paths=x"},
        {{"--l=md5", "x"}, "option '--l' is ambiguous; possibilities: --length --lines"},
        {{"--help=yes"}, "--help takes no value"},
        {{"-c", "--qu=1", "x"}, "--quiet takes no value"},
        {{"x", "--lin"}, "--lines needs a LIST"},
        {{"-j"}, "-j needs a number N"},
        {{"x", "-j", "0"}, "invalid number of jobs: '0'"},
        {{"x", "--jobs=2x"}, "invalid number of jobs: '2x'"},
        {{"x", "-j", "-1"}, "invalid number of jobs: '-1'"},
        {{"x", "-j", "99999999999"}, "invalid number of jobs: '99999999999'"},
        {{"--sums", "blake2b", "-l", "12", "x"}, "invalid length: '12'"},
        {{"--sums", "blake2b", "-l", "520", "x"}, "invalid length: '520'"},
        {{"--sums", "sha256", "-l", "256", "x"}, "-l only goes with blake2b or blake3"},
        {{"-c", "-a", "md5", "--length=128", "x"}, "--length only goes with blake2b or blake3"},
        {{"-l", "256", "x"}, "-l only goes with --sums or --check"},
        {{"--base64", "x"}, "--base64 only goes with --sums"},
        {{"-c", "--prune", "x"}, "--prune only goes with --update"},
        {{"--sums", "md5", "--tree", "x"}, "--tree only goes with --check"},
        {{"--update", "L", "--tag", "x"}, "--tag only goes with --sums"},
        {{"--update", "L", "-w"}, "-w only goes with --check"},
        {{"--update", "L", "--lines", "md5"}, "--lines goes with neither"},
        {{"--update", "L", "-c"}, "--check and --update cannot be combined"},
        {{"--sums", "md5", "--update", "L"}, "--sums and --update cannot be combined"},
        {{"--update="}, "--update needs a LIST"},
        {{"--files0-from", "", "x"}, "--files0-from needs a FILE"},
        {{"--files0-from=names", "x", "y"}, "extra operand 'x'\nfile operands cannot be combined with --files0-from"},
        {{"-c", "--files0-from=names", "L"}, "extra operand 'L'"},
        {{"-cq", "x"}, "unknown option '-q'"},
    };
    for (const auto& c : cases) {
        const ConsoleOptions o = Parse(c.arguments);
        std::string context;
        for (const char* argument : c.arguments) context += std::string(argument) + " ";
        // The parser's result picks the comparison, not the row. A wrong outcome still fails
        // either way: an unexpected error does not start with the expected words, and an
        // unexpected success does not spell out an error message.
        if (!o.error.isEmpty()) {
            EXPECT_TRUE(o.error.startsWith(QString::fromStdString(c.expect))) << context << "-> " << o.error.toStdString();
            continue;
        }
        std::string said;
        // Appends to the captured string, so the order of the calls below is the order of words a
        // row must use. The word is built before the call even when the condition is false, so its
        // expression has to be valid in both cases.
        const auto add = [&said](bool on, const std::string& word) {
            if (on) said += (said.empty() ? "" : " ") + word;
        };
        const quorva::DigestRow& sums = quorva::DigestRowOf(o.sumsKind);
        add(o.mode == ConsoleMode::Sums, std::string("sums ") + sums.name);
        add(o.mode == ConsoleMode::Check, "check");
        add(o.mode == ConsoleMode::Update, "update=" + o.updateList.toStdString());
        // Lines are mentioned only when they differ from the window's defaults. A row without
        // "lines=" thus also asserts that the defaults were left alone.
        add(o.lines != WindowDefaultOptions(), "lines=" + ChosenLines(o.lines));
        add(o.check.quiet, "quiet");
        add(o.check.status, "status");
        add(o.check.warn, "warn");
        add(o.tag, "tag");
        add(o.zero, "zero");
        add(o.check.ignoreMissing, "ignore-missing");
        add(o.check.strict, "strict");
        // The inner test is needed although the first argument already asks the same: the text is
        // evaluated regardless, and an empty optional must not be dereferenced.
        add(o.check.algorithm.has_value(),
            std::string("algorithm=") + (o.check.algorithm ? quorva::DigestRowOf(*o.check.algorithm).name : ""));
        // Zero stands for no -j given. It cannot be typed, as "-j 0" is refused as an invalid
        // number of jobs.
        add(o.jobs != 0, "jobs=" + std::to_string(o.jobs));
        // Here zero can be typed and means the same as leaving the option out: "-c -l 0 -a
        // blake2b" parses and yields no "length=" word.
        add(o.lengthBits != 0, "length=" + std::to_string(o.lengthBits));
        add(o.base64, "base64");
        add(o.prune, "prune");
        add(o.tree, "tree");
        add(!o.paths.isEmpty(), "paths=" + o.paths.join(u',').toStdString());
        add(!o.files0From.isEmpty(), "files0=" + o.files0From.toStdString());
        add(!o.signature.isEmpty(), "signature=" + o.signature.toStdString());
        add(!o.key.isEmpty(), "key=" + o.key.toStdString());
        EXPECT_EQ(said, c.expect) << context;
    }
}

// Arguments are bytes: a path or list name that is not UTF-8 keeps its bytes,
// wherever it stands.
TEST(ConsoleOptions, PathsKeepTheirBytes) {
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, and nothing follows it here, so the name
    // is not valid text. The bytes 0xFF and 0xFE in the next path never occur in UTF-8 at all.
    const char* const odd = "caf\xe9";
    const ConsoleOptions blocks = Parse({odd, "--lines=md5", "dir/\xff\xfe"});
    ASSERT_TRUE(blocks.error.isEmpty()) << blocks.error.toStdString();
    // ASSERT rather than EXPECT, since the test must stop before the indexing below if a path is
    // absent.
    ASSERT_EQ(blocks.paths.size(), 2);
    // The options hold QStrings, so the odd byte has to survive the way into UTF-16 and back.
    // Comparing the bytes from PathToBytes checks the whole round trip.
    EXPECT_EQ(quorva::PathToBytes(blocks.paths[0]), QByteArray(odd));
    EXPECT_EQ(quorva::PathToBytes(blocks.paths[1]), QByteArray("dir/\xff\xfe"));
    // Here and with --files0-from the name arrives as an option's value instead of as a path, and
    // it must keep its bytes there too.
    const ConsoleOptions update = Parse({"--update", odd});
    EXPECT_EQ(quorva::PathToBytes(update.updateList), QByteArray(odd));
    const ConsoleOptions names = Parse({"--files0-from", odd});
    EXPECT_EQ(quorva::PathToBytes(names.files0From), QByteArray(odd));
}

// The help text's lists come from the tables: every digest name, and the
// default lines as the window's boxes give them.
TEST(ConsoleOptions, HelpListsComeFromTheTables) {
    const QString usage = ConsoleUsage();
    for (const quorva::DigestRow& row : quorva::kDigestTable) EXPECT_TRUE(usage.contains(QLatin1String(row.name))) << row.name;
    QStringList defaults;
    for (const OptionRow& row : kOptionTable)
        if (row.byDefault) defaults.append(QLatin1String(row.lineName));
    // The list has to appear unbroken, joined by commas without spaces and in table order.
    // Wrapping it over two lines in the help text would fail this.
    EXPECT_TRUE(usage.contains("(default: " + defaults.join(u',') + ")")) << usage.toStdString();
    // Lines may have at most 79 characters, so a table that grows can force the help text to wrap
    // its lists differently. The empty piece that split() gives after a final newline passes.
    for (const QString& line : usage.split(u'\n')) EXPECT_LT(line.size(), 80) << line.toStdString();
}
