// The lanes beside the worker: how the digests are spread over them, that a
// worker waiting for a lane sleeps, and that errors come back to the worker.

#include "engine/digest_lanes.h"
#include "engine/lane_thread.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include <unistd.h>

using namespace quorva;

namespace {

int Count(DigestChoice choice) {
    int count = 0;
    for (const DigestRow& row : kDigestTable) count += int(choice.Has(row.kind));
    return count;
}

DigestChoice ChoiceOfMask(unsigned mask) {
    DigestChoice choice;
    for (const DigestRow& row : kDigestTable) choice.Set(row.kind, (mask >> unsigned(row.kind)) & 1u);
    return choice;
}

}  // namespace

// The worker waits for a busy lane asleep, not spinning: the lane's job lasts
// until the worker has been seen asleep (a minute at most, then the test
// fails), and by then the worker has used next to no CPU time.
TEST(LaneThread, WorkerSleepsWhileTheLaneIsBusy) {
    LaneThread lane;
    const pid_t worker = gettid();
    bool seenAsleep = false;
    const auto before = test::ThreadCpuTime();
    lane.Start([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!(seenAsleep = test::Asleep(getpid(), worker)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    lane.Wait();
    EXPECT_TRUE(seenAsleep);
    EXPECT_LT(test::ThreadCpuTime() - before, std::chrono::milliseconds(30));
}

TEST(LaneThread, ErrorComesBackOnceAndTheLaneGoesOn) {
    LaneThread lane;
    lane.Start([] { throw std::runtime_error("disk gone"); });
    EXPECT_THROW(lane.Wait(), std::runtime_error);
    int ran = 0;
    lane.Start([&] { ran = 1; });
    lane.Wait();
    EXPECT_EQ(ran, 1);
}

TEST(LanePolicy, MD5AloneAgainstTheOthers) {
    const auto parts = SplitForLanes({DigestKind::MD5, DigestKind::SHA1, DigestKind::CRC32});
    EXPECT_EQ(parts[0], DigestChoice::Only(DigestKind::MD5));
    EXPECT_EQ(parts[1], DigestChoice({DigestKind::SHA1, DigestKind::CRC32}));
}

TEST(LanePolicy, EveryChosenDigestOnExactlyOneLane) {
    for (unsigned mask = 0; mask < (1u << kDigestKindCount); ++mask) {
        const DigestChoice choice = ChoiceOfMask(mask);
        const auto parts = SplitForLanes(choice);
        for (const DigestRow& row : kDigestTable)
            EXPECT_EQ(int(parts[0].Has(row.kind)) + int(parts[1].Has(row.kind)), int(choice.Has(row.kind)))
                << mask << " " << row.name;
        // Two digests or more keep both lanes busy.
        if (Count(choice) >= 2) {
            EXPECT_TRUE(parts[0].Any() && parts[1].Any()) << mask;
        }
    }
}

TEST(LanePolicy, AllFiveSplitIntoTwoHalvesOfLikeCost) {
    // MD5 is the slowest; the best split pairs it with one of the SHA-1 and
    // SHA-256 pair, and the rest go to the other lane.
    const auto parts =
        SplitForLanes({DigestKind::MD5, DigestKind::SHA1, DigestKind::CRC32, DigestKind::SHA256, DigestKind::SHA512});
    EXPECT_TRUE(parts[0].Has(DigestKind::MD5));
    EXPECT_NE(parts[0].Has(DigestKind::SHA1), parts[0].Has(DigestKind::SHA256));
    EXPECT_TRUE(parts[1].Has(DigestKind::SHA512));
    EXPECT_EQ(Count(parts[0]) + Count(parts[1]), 5);
}

TEST(LanePolicy, FeedingOnLanesMatchesOneSet) {
    const QByteArray data = test::PatternBytes(3 * qint64(kLaneChunkMinimum) + 17, 5);
    const DigestChoice all = DigestChoice::All();
    DigestSet one(all);
    one.Update(data.constData(), std::size_t(data.size()));
    const DigestResults expected = one.Final();

    DigestLanes lanes(all);
    lanes.Reset();
    const auto* bytes = reinterpret_cast<const std::byte*>(data.constData());
    // A big chunk shared with a lane, then a small one on this thread; what
    // runs alongside runs once each time, and is done when the feed returns.
    const std::size_t big = 3 * kLaneChunkMinimum;
    int alongside = 0;
    lanes.Feed(bytes, big, [&] { ++alongside; });
    EXPECT_EQ(alongside, 1);
    lanes.Feed(bytes + big, std::size_t(data.size()) - big, [&] { ++alongside; });
    EXPECT_EQ(alongside, 2);
    DigestResults results;
    lanes.Final(results);
    for (const DigestRow& row : kDigestTable) EXPECT_EQ(results.Bytes(row.kind), expected.Bytes(row.kind)) << row.name;
}
