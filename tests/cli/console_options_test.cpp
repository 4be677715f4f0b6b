// quorva-cli's command line, parsed without running anything.

#include "cli/console_options.h"
#include "quorva_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TConsoleOptions Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "quorva-cli");
    return ParseConsoleOptions(int(arguments.size()), arguments.data());
}

// The chosen lines as their names, in table order.
std::string ChosenLines(const TOptionStates& lines) {
    std::string names;
    for (const TOptionRow& row : kOptionTable)
        if (lines[OptionIndex(row.option)]) names += std::string(names.empty() ? "" : ",") + row.lineName;
    return names;
}

}  // namespace

TEST(ConsoleOptions, ParsesLinesPathsAndErrors) {
    const struct {
        std::vector<const char*> arguments;
        std::string lines;  // chosen lines when there is no error
        int paths;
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
        const TConsoleOptions options = Parse(c.arguments);
        const std::string context = c.arguments.empty() ? "(none)" : c.arguments.front();
        if (!c.error.empty()) {
            EXPECT_EQ(options.error.toStdString().substr(0, c.error.size()), c.error) << context;
            continue;
        }
        EXPECT_TRUE(options.error.isEmpty()) << context << ": " << options.error.toStdString();
        EXPECT_EQ(ChosenLines(options.lines), c.lines) << context;
        EXPECT_EQ(options.paths.size(), c.paths) << context;
        EXPECT_EQ(options.help, c.help) << context;
    }
}

TEST(ConsoleOptions, HelpNamesEveryLine) {
    const QString usage = ConsoleUsage();
    for (const TOptionRow& row : kOptionTable) EXPECT_TRUE(usage.contains(QLatin1String(row.lineName))) << row.lineName;
}

TEST(ConsoleOptions, ChecksumModesAndTheirSwitches) {
    using quorva::DigestKind;
    const struct {
        std::vector<const char*> arguments;
        TConsoleMode mode;
        DigestKind kind;         // --sums ALGO, or -a ALGO when 'a' is in switches
        std::string switches;    // g b z for --tag, binary, zero; q s w i t for quiet, status, warn,
                                 // ignore-missing, strict; a for -a
        std::string error;       // the start of the usage error, or empty
    } cases[] = {
        {{"--sums", "sha256", "a"}, TConsoleMode::Sums, DigestKind::SHA256, "", ""},
        {{"--sums=MD5", "--tag", "a"}, TConsoleMode::Sums, DigestKind::MD5, "g", ""},
        {{"a", "--tag", "--sums", "crc32"}, TConsoleMode::Sums, DigestKind::CRC32, "g", ""},
        {{"--sums", "sha512", "--", "--check"}, TConsoleMode::Sums, DigestKind::SHA512, "", ""},
        {{"--sums", "BLAKE2b", "-bz", "a"}, TConsoleMode::Sums, DigestKind::BLAKE2b, "bz", ""},
        {{"--sums", "sha3-256", "--binary", "-t", "--zero", "a"}, TConsoleMode::Sums, DigestKind::SHA3_256, "z", ""},
        {{"-c", "-"}, TConsoleMode::Check, DigestKind::SHA256, "", ""},
        {{"--check", "--status", "--quiet", "--ignore-missing", "--strict", "x"}, TConsoleMode::Check, DigestKind::SHA256,
         "qit", ""},
        // Of --quiet, --status and -w the last holds, as in coreutils.
        {{"-c", "--quiet", "-w", "x"}, TConsoleMode::Check, DigestKind::SHA256, "w", ""},
        {{"-cw", "--status", "x"}, TConsoleMode::Check, DigestKind::SHA256, "s", ""},
        {{"-cwz", "-b", "-a", "sha384", "x"}, TConsoleMode::Check, DigestKind::SHA384, "bzwa", ""},
        {{"-casha3-512", "x"}, TConsoleMode::Check, DigestKind::SHA3_512, "a", ""},
        {{"--algorithm=blake2b", "--check", "x"}, TConsoleMode::Check, DigestKind::BLAKE2b, "a", ""},
        {{"--check", "--algorithm", "MD5", "x"}, TConsoleMode::Check, DigestKind::MD5, "a", ""},
        {{"--sums"}, TConsoleMode::Sums, DigestKind::SHA256, "", "--sums needs an ALGO"},
        {{"--sums", "sha3", "a"}, TConsoleMode::Sums, DigestKind::SHA256, "", "unknown algorithm 'sha3' for --sums"},
        {{"-c", "-a", "sha3", "a"}, TConsoleMode::Check, DigestKind::SHA256, "", "unknown algorithm 'sha3' for -a"},
        {{"-c", "-a"}, TConsoleMode::Check, DigestKind::SHA256, "", "-a needs an ALGO"},
        {{"-c", "--algorithm"}, TConsoleMode::Check, DigestKind::SHA256, "", "--algorithm needs an ALGO"},
        {{"--sums", "md5", "-"}, TConsoleMode::Sums, DigestKind::MD5, "", ""},  // "-" is a path
        {{"--lines", "md5"}, TConsoleMode::Blocks, DigestKind::SHA256, "", "no PATH given"},
        {{"--sums", "md5", "-c", "a"}, TConsoleMode::Sums, DigestKind::SHA256, "", "--sums and --check cannot"},
        {{"-c", "--lines", "md5", "a"}, TConsoleMode::Check, DigestKind::SHA256, "", "--lines goes with neither"},
        {{"--tag", "a"}, TConsoleMode::Blocks, DigestKind::SHA256, "", "--tag only goes with --sums"},
        {{"-c", "--tag", "a"}, TConsoleMode::Blocks, DigestKind::SHA256, "", "--tag only goes with --sums"},
        {{"--sums", "md5", "--strict", "a"}, TConsoleMode::Sums, DigestKind::SHA256, "", "--strict only goes with --check"},
        {{"--sums", "md5", "-a", "md5", "a"}, TConsoleMode::Sums, DigestKind::SHA256, "", "-a only goes with --check"},
        {{"--sums", "md5", "-w", "a"}, TConsoleMode::Sums, DigestKind::SHA256, "", "-w only goes with --check"},
        {{"--quiet", "a"}, TConsoleMode::Blocks, DigestKind::SHA256, "", "--quiet only goes with --check"},
        {{"-z", "a"}, TConsoleMode::Blocks, DigestKind::SHA256, "", "-z only goes with --sums or --check"},
        {{"-cx", "a"}, TConsoleMode::Blocks, DigestKind::SHA256, "", "unknown option '-x'"},
    };
    for (const auto& c : cases) {
        const TConsoleOptions options = Parse(c.arguments);
        const std::string context = c.arguments.front() + std::string(" ") + c.arguments.back();
        if (!c.error.empty()) {
            EXPECT_EQ(options.error.toStdString().substr(0, c.error.size()), c.error)
                << context << ": " << options.error.toStdString();
            continue;
        }
        EXPECT_TRUE(options.error.isEmpty()) << context << ": " << options.error.toStdString();
        EXPECT_EQ(options.mode, c.mode) << context;
        if (c.mode == TConsoleMode::Sums) {
            EXPECT_EQ(options.sumsKind, c.kind) << context;
        }
        const TCheckFlags& check = options.check;
        const std::string switches =
            std::string(options.tag ? "g" : "") + (options.binary ? "b" : "") + (options.zero ? "z" : "") +
            (check.quiet ? "q" : "") + (check.status ? "s" : "") + (check.warn ? "w" : "") + (check.ignoreMissing ? "i" : "") +
            (check.strict ? "t" : "") + (check.algorithm ? "a" : "");
        EXPECT_EQ(switches, c.switches) << context;
        if (check.algorithm) {
            EXPECT_EQ(*check.algorithm, c.kind) << context;
        }
        EXPECT_EQ(options.paths.size(), 1) << context;
    }
    // Without a PATH, --sums reads standard input.
    const TConsoleOptions bare = Parse({"--sums", "md5"});
    EXPECT_TRUE(bare.error.isEmpty()) << bare.error.toStdString();
    EXPECT_EQ(bare.mode, TConsoleMode::Sums);
}

// Scripts' habits: -c alone reads standard input; --version and --help print
// and need no path; anything that only looks like an option after "--" or
// behind "./" is a path.
TEST(ConsoleOptions, StandardInputVersionAndPathsThatLookLikeOptions) {
    const TConsoleOptions bare = Parse({"-c"});
    EXPECT_TRUE(bare.error.isEmpty()) << bare.error.toStdString();
    EXPECT_EQ(bare.paths, QStringList{"-"});
    const TConsoleOptions version = Parse({"--version"});
    EXPECT_TRUE(version.version && version.error.isEmpty());
    EXPECT_EQ(ConsoleVersion(), QStringLiteral("quorva-cli %1\n").arg(QLatin1String(kQuorvaVersion)));
    const TConsoleOptions paths = Parse({"--sums", "md5", "./--help", "--", "-c", "--version"});
    EXPECT_FALSE(paths.help || paths.version);
    EXPECT_EQ(paths.paths, (QStringList{"./--help", "-c", "--version"}));
}
