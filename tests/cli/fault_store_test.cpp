// What quorva-cli says of files on storage that misbehaves, through a FUSE
// store made for the test (tests/support/fault_store.cpp): a read that keeps
// failing with EINTR ends with that reason instead of hanging. Where no FUSE
// file system can be mounted (no /dev/fuse, no permission), the tests skip.

#include "tests/cli/shell_run.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace quorva::test;

namespace {

// Mounts the store at mnt below folder, runs body, unmounts. The script ends
// with 77 when the store cannot be mounted.
ShellRun WithStore(const QString& folder, const QString& body) {
    const QString script = QStringLiteral(R"SH(
store=%1
[ -n "$store" ] || exit 77
mkdir -p mnt
"$store" mnt 2> store.err &
pid=$!
# The mount is there once its files are; the store ends at once when it cannot mount.
for i in $(seq 1 2400); do  # a minute at most
  [ -e mnt/ok ] && break
  kill -0 $pid 2> /dev/null || exit 77
  sleep 0.025
done
trap 'fusermount3 -u mnt 2> /dev/null || umount mnt; wait $pid' EXIT
[ -e mnt/ok ] || exit 77
%2
)SH").arg(QStringLiteral(QUORVA_FAULT_STORE_PATH), body);
    return Shell(folder, script);
}

}  // namespace

// Every mode that reads a file: the reason is the system's, as sha256sum
// gives it, and the run ends with 1 (the test's time limit catches a hang).
TEST(FaultStore, ReadsThatKeepFailingWithEintrEndWithTheReason) {
    TempFolder folder;
    const ShellRun run = WithStore(folder.Path(), QStringLiteral(R"SH(
for mode in "--sums sha256" "" "-j 1 --sums md5"; do
  "$cli" $mode mnt/eintr mnt/ok 2>&1; echo "status $?"
done
sha256sum mnt/ok > L; echo "0000000000000000000000000000000000000000000000000000000000000000  mnt/eintr" >> L
"$cli" -c L 2>&1; echo "status $?"
)SH"));
    if (run.exitCode == 77) GTEST_SKIP() << "no FUSE file system can be mounted here (/dev/fuse, fusermount3)";
    EXPECT_EQ(run.out.count("status 1\n"), 4) << Text(run);
    EXPECT_EQ(run.out.count("mnt/eintr: read failed: Interrupted system call\n"), 2) << Text(run);
    EXPECT_EQ(run.out.count("Interrupted system call"), 4) << Text(run);  // block mode's block and -c's reason too
    EXPECT_TRUE(run.out.contains("mnt/ok: OK\nquorva-cli: mnt/eintr: Interrupted system call\nmnt/eintr: FAILED open or read\n")) << Text(run);
}

// A file that grows while it is read, and one that serves fewer bytes than
// its size: no digest is given for either, each is named with what happened
// on standard error (block mode's block says it too), and the run ends with
// 1, in every mode.
TEST(FaultStore, AFileThatMovesWhileItIsReadIsNamed) {
    TempFolder folder;
    const ShellRun run = WithStore(folder.Path(), QStringLiteral(R"SH(
for mode in "--sums sha256" "" "-j 1 --sums md5"; do
  "$cli" $mode mnt/short mnt/ok 2>&1; echo "status $?"
done
sha256sum mnt/ok > L; echo "0000000000000000000000000000000000000000000000000000000000000000  mnt/short" >> L
"$cli" -c L 2>&1; echo "status $?"
"$cli" --sums sha256 mnt/grows 2>&1; echo "status $?"
"$cli" mnt/ok mnt/ok mnt/ok mnt/touched mnt/ok 2>&1; echo "status $?"
)SH"));
    if (run.exitCode == 77) GTEST_SKIP() << "no FUSE file system can be mounted here (/dev/fuse, fusermount3)";
    EXPECT_EQ(run.out.count("status 1\n"), 6) << Text(run);
    // On standard error in every mode, block mode included; and in the block.
    EXPECT_EQ(run.out.count("quorva-cli: mnt/short: shrank by 524288 bytes as we read it\n"), 4) << Text(run);
    EXPECT_EQ(run.out.count("shrank by 524288 bytes as we read it"), 5) << Text(run);
    EXPECT_TRUE(run.out.contains("mnt/grows: changed as we read it\n")) << Text(run);
    // A small file that one read holds whole, whose time alone moved: begun
    // ahead of the block run's worker, it is looked at again before that work
    // gives its descriptor back.
    EXPECT_TRUE(run.out.contains("quorva-cli: mnt/touched: changed as we read it\n")) << Text(run);
    EXPECT_FALSE(run.out.contains("  mnt/short\n")) << "no line for it";
}
