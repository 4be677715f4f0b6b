// quorva-cli's command line, parsed without running anything.

#include "cli/console_options.h"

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
        DigestKind kind;  // for --sums
        bool tag;
        std::string checkFlags;  // q s i t for quiet, status, ignore-missing, strict
        std::string error;       // the start of the usage error, or empty
    } cases[] = {
        {{"--sums", "sha256", "a"}, TConsoleMode::Sums, DigestKind::SHA256, false, "", ""},
        {{"--sums=MD5", "--tag", "a"}, TConsoleMode::Sums, DigestKind::MD5, true, "", ""},
        {{"a", "--tag", "--sums", "crc32"}, TConsoleMode::Sums, DigestKind::CRC32, true, "", ""},
        {{"--sums", "sha512", "--", "--check"}, TConsoleMode::Sums, DigestKind::SHA512, false, "", ""},
        {{"-c", "-"}, TConsoleMode::Check, DigestKind::SHA256, false, "", ""},
        {{"--check", "--quiet", "--status", "--ignore-missing", "--strict", "x"}, TConsoleMode::Check, DigestKind::SHA256,
         false, "qsit", ""},
        {{"--sums"}, TConsoleMode::Sums, DigestKind::SHA256, false, "", "--sums needs an ALGO"},
        {{"--sums", "sha3", "a"}, TConsoleMode::Sums, DigestKind::SHA256, false, "", "unknown algorithm 'sha3'"},
        {{"--sums", "md5", "-"}, TConsoleMode::Sums, DigestKind::MD5, false, "", ""},  // "-" is a path
        {{"--check"}, TConsoleMode::Check, DigestKind::SHA256, false, "", "no FILE given"},
        {{"--sums", "md5", "-c", "a"}, TConsoleMode::Sums, DigestKind::SHA256, false, "", "--sums and --check cannot"},
        {{"-c", "--lines", "md5", "a"}, TConsoleMode::Check, DigestKind::SHA256, false, "", "--lines goes with neither"},
        {{"--tag", "a"}, TConsoleMode::Blocks, DigestKind::SHA256, false, "", "--tag only goes with --sums"},
        {{"--sums", "md5", "--strict", "a"}, TConsoleMode::Sums, DigestKind::SHA256, false, "", "--strict only goes with --check"},
        {{"--quiet", "a"}, TConsoleMode::Blocks, DigestKind::SHA256, false, "", "--quiet only goes with --check"},
    };
    for (const auto& c : cases) {
        const TConsoleOptions options = Parse(c.arguments);
        const std::string context = c.arguments.front();
        if (!c.error.empty()) {
            EXPECT_EQ(options.error.toStdString().substr(0, c.error.size()), c.error) << context;
            continue;
        }
        EXPECT_TRUE(options.error.isEmpty()) << context << ": " << options.error.toStdString();
        EXPECT_EQ(options.mode, c.mode) << context;
        if (c.mode == TConsoleMode::Sums) {
            EXPECT_EQ(options.sumsKind, c.kind) << context;
        }
        EXPECT_EQ(options.tag, c.tag) << context;
        const std::string flags = std::string(options.check.quiet ? "q" : "") + (options.check.status ? "s" : "") +
                                  (options.check.ignoreMissing ? "i" : "") + (options.check.strict ? "t" : "");
        EXPECT_EQ(flags, c.checkFlags) << context;
        EXPECT_EQ(options.paths.size(), 1) << context;
    }
}
