// quorva-cli's checked output on real descriptors.

#include "cli/console_output.h"

#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace quorva;

TEST(ConsoleOutput, WritesNamesAsTheirOriginalBytes) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    quorva::UniqueFd reader(ends[0]);
    const QByteArray bytes("na\xffme \xe6\x96\x87\n", 10);
    ConsoleOutput output(ends[1]);
    EXPECT_TRUE(output.Write(quorva::PathFromBytes(bytes)));
    EXPECT_EQ(output.Close(0), 0);  // closes the write end, so the read below ends
    EXPECT_EQ(quorva::ReadToEnd(reader.Get()), bytes);
}

// The first failure is kept, later writes are dropped, and Close gives 1.
TEST(ConsoleOutput, FirstFailureIsKept) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ConsoleOutput output(full);
    EXPECT_FALSE(output.Write(QByteArray("block\n")));
    EXPECT_EQ(output.Error(), ENOSPC);
    EXPECT_FALSE(output.Write(QString("more\n")));
    EXPECT_EQ(output.Error(), ENOSPC);
    EXPECT_EQ(output.Close(0), 1);
}

// A descriptor closed at start fails the first write, and only a write: a run
// that has nothing to say (--status) keeps its own status.
TEST(ConsoleOutput, DescriptorClosedAtStartFailsOnlyAWrite) {
    for (const bool writes : {false, true}) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(null, 0);
        ConsoleOutput output(null, true);
        EXPECT_TRUE(output.Write(QByteArray()));  // nothing to write is no write
        if (writes) {
            EXPECT_FALSE(output.Write(QByteArray("x")));
            EXPECT_EQ(output.Error(), EBADF);
        }
        EXPECT_EQ(output.Close(130), writes ? 1 : 130) << writes;
    }
}

TEST(ConsoleOutput, NothingWrittenClosesWithTheGivenStatus) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    ConsoleOutput output(null);
    EXPECT_EQ(output.Close(130), 130);
}
