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
