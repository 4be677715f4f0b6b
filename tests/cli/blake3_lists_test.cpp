// quorva-cli's BLAKE3 next to b3sum: the lists --sums writes, byte for byte,
// a big file hashed from its mapping on every core, every form of list -c
// and --update read, and a damaged file found.

#include "tests/cli/shell_run.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace quorva::test;

namespace {

// A small file, names b3sum escapes (a backslash, a line feed) and one it
// keeps as it is (a carriage return), and a file big enough to be hashed
// from its mapping.
void WriteFiles(const TempFolder& folder) {
    folder.Write("a", "a");
    folder.Write("back\\slash", "b");
    folder.Write("new\nline", "c");
    folder.Write("cr\rx", "d");
    QByteArray big(9 * 1024 * 1024 + 5, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 1024);
    folder.Write("big", big);
}

constexpr char kNames[] = "a 'back\\slash' $'new\\nline' $'cr\\rx' big";

}  // namespace

TEST(Blake3Lists, SumsWritesB3sumsLinesOnAnyThreads) {
    TempFolder folder;
    WriteFiles(folder);
    const QByteArray expected = Shell(folder.Path(), QStringLiteral("b3sum %1").arg(kNames)).out;
    ASSERT_TRUE(expected.contains("  back\\\\slash\n")) << "b3sum (scripts/deps.sh installs it)";
    for (const char* jobs : {"", "-j 1", "-j 2"}) {
        const ShellRun run = Shell(folder.Path(), QStringLiteral("\"$cli\" %1 --sums blake3 %2").arg(jobs, kNames));
        EXPECT_EQ(run.exitCode, 0) << jobs << Text(run);
        EXPECT_EQ(run.out, expected) << jobs;
    }
    // -l counts bits: 512 is b3sum's 64 bytes; --tag writes RHash's form.
    EXPECT_EQ(Shell(folder.Path(), "\"$cli\" --sums blake3 -l 512 big").out, Shell(folder.Path(), "b3sum -l 64 big").out);
    const QByteArray hex = Shell(folder.Path(), "b3sum --no-names big").out.trimmed();
    EXPECT_EQ(Shell(folder.Path(), "\"$cli\" --sums blake3 --tag big").out, "BLAKE3 (big) = " + hex + "\n");
    // A block's line, as the other digests' lines.
    EXPECT_TRUE(Shell(folder.Path(), "\"$cli\" --lines blake3 big").out.contains("BLAKE3  ：" + hex.toUpper()));
}

// b3sum's lists in every form quorva-cli reads: an untagged list decided by
// its files, one whose name says BLAKE3, RHash's tag lines, base64, a longer
// output; each OK, and a damaged file FAILED.
TEST(Blake3Lists, CheckReadsEveryFormAndFindsADamagedFile) {
    TempFolder folder;
    WriteFiles(folder);
    const QString script = QStringLiteral(
        "b3sum %1 > list && cp list B3SUMS && cp list sums.b3 && "
        "\"$cli\" --sums blake3 --tag %1 > tagged && \"$cli\" --sums blake3 --base64 %1 > base64 && "
        "b3sum -l 64 %1 > long && "
        "for l in list B3SUMS sums.b3 tagged base64 long; do \"$cli\" -c $l || echo \"$l failed\"; done")
                               .arg(kNames);
    const ShellRun run = Shell(folder.Path(), script);
    EXPECT_EQ(run.exitCode, 0) << Text(run);
    EXPECT_EQ(run.out.count(": OK\n"), 6 * 5) << Text(run);
    EXPECT_FALSE(run.out.contains("failed")) << Text(run);

    // One byte changed in the middle of the big file (its length kept).
    const ShellRun damaged = Shell(folder.Path(), "printf X | dd of=big bs=1 seek=5000000 conv=notrunc status=none && "
                                                  "\"$cli\" -c B3SUMS; echo \"status $?\"");
    EXPECT_TRUE(damaged.out.contains("big: FAILED\n")) << Text(damaged);
    EXPECT_TRUE(damaged.out.contains("a: OK\n")) << Text(damaged);
    EXPECT_TRUE(damaged.out.contains("status 1")) << Text(damaged);
}

// --update adds the lines of new files in the list's own form: b3sum's.
TEST(Blake3Lists, UpdateAddsB3sumsLines) {
    TempFolder folder;
    folder.Write("a", "a");
    const ShellRun run = Shell(folder.Path(), "b3sum a > B3SUMS && printf n > 'new\\one' && \"$cli\" --update B3SUMS && "
                                              "cat B3SUMS && echo -- && b3sum a 'new\\one'");
    EXPECT_EQ(run.exitCode, 0) << Text(run);
    ASSERT_TRUE(run.out.contains("--\n")) << Text(run);
    EXPECT_EQ(run.out.left(run.out.indexOf("--\n")), run.out.mid(run.out.indexOf("--\n") + 3)) << Text(run);
}
