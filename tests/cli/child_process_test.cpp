// The runner the cli tests start programs with: what it must get right for
// their outcomes to mean anything.

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <unistd.h>

using namespace quorva::test;

// More than a pipe holds, on both outputs and back from standard input:
// a runner that read one pipe to its end before the other, or wrote all of
// its input before reading, would hang here until the deadline.
TEST(ChildProcess, FullPipesInBothDirectionsNeverBlock) {
    const QByteArray input(1 << 20, 'i');
    const ChildRun run = RunChild("bash", {"-c", "head -c 1048576 /dev/zero >&2; cat; echo end >&2"}, {}, input);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, input);
    EXPECT_EQ(run.err, QByteArray(1 << 20, '\0') + "end\n");
}

TEST(ChildProcess, FolderEnvironmentAndSigpipeReachTheChild) {
    ChildOptions options = InFolder("/tmp");
    options.environment = {"HOME=/elsewhere", "QUORVA_TEST_EXTRA=x"};
    const ChildRun run = RunChild("bash", {"-c", "echo \"$PWD $HOME $QUORVA_TEST_EXTRA ${PATH:+path}\"; "
                                             "trap -p PIPE"}, options);
    EXPECT_EQ(run.out, "/tmp /elsewhere x path\n");  // PATH: the test's environment stays
    options.ignoreSigpipe = true;
    EXPECT_EQ(RunChild("bash", {"-c", "trap -p PIPE"}, options).out, "trap -- '' SIGPIPE\n");
}

TEST(ChildProcess, EndsAreToldApart) {
    ChildProcess missing("/nonexistent/program", {});
    EXPECT_FALSE(missing.Started());
    missing.Finish();
    EXPECT_EQ(missing.ExitCode(), 127);

    ChildProcess stepped("bash", {"-c", "echo ready; read line; echo \"got $line\"; exec sleep 600"});
    ASSERT_TRUE(stepped.Started());
    EXPECT_EQ(stepped.OutputOf(6), "ready\n");
    ASSERT_TRUE(stepped.Feed("x\n"));
    EXPECT_EQ(stepped.OutputUntil([](const QByteArray& out) { return out.endsWith("got x\n"); }), "ready\ngot x\n");
    EXPECT_TRUE(stepped.Running());
    stepped.Signal(SIGTERM);
    EXPECT_TRUE(stepped.Finish());
    EXPECT_EQ(stepped.ExitCode(), -1);
    EXPECT_EQ(stepped.TermSignal(), SIGTERM);

    // A deadline already passed: the child is killed, and the run says so.
    const ChildRun hung = RunChild("sleep", {"600"}, {}, {}, std::chrono::milliseconds(0));
    EXPECT_TRUE(hung.timedOut);
    EXPECT_EQ(hung.signal, SIGKILL);
}
