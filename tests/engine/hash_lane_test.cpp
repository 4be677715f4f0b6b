// The lanes beside the worker: how the checksums are spread over them, that a
// worker waiting for a lane sleeps, and that errors come back to the worker.

#include "engine/digest_lanes.h"
#include "engine/hash_lane.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace quorva;

namespace {

int Count(DigestChoice choice) { return int(choice.md5) + int(choice.sha1) + int(choice.crc32); }

}  // namespace

TEST(HashLane, WorkerSleepsWhileTheLaneIsBusy) {
    HashLane lane;
    const auto before = test::ThreadCpuTime();
    lane.Start([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    lane.Wait();
    EXPECT_LT(test::ThreadCpuTime() - before, std::chrono::milliseconds(30));
}

TEST(HashLane, ErrorComesBackOnceAndTheLaneGoesOn) {
    HashLane lane;
    lane.Start([] { throw std::runtime_error("disk gone"); });
    EXPECT_THROW(lane.Wait(), std::runtime_error);
    int ran = 0;
    lane.Start([&] { ran = 1; });
    lane.Wait();
    EXPECT_EQ(ran, 1);
}

TEST(LanePolicy, MD5AloneAgainstTheOthers) {
    const auto parts = SplitForLanes({true, true, true});
    EXPECT_TRUE(parts[0].md5 && !parts[0].sha1 && !parts[0].crc32);
    EXPECT_TRUE(!parts[1].md5 && parts[1].sha1 && parts[1].crc32);
}

TEST(LanePolicy, EveryChosenChecksumOnExactlyOneLane) {
    for (int mask = 0; mask < 8; ++mask) {
        const DigestChoice choice{bool(mask & 1), bool(mask & 2), bool(mask & 4)};
        const auto parts = SplitForLanes(choice);
        EXPECT_EQ(parts[0].md5 + parts[1].md5, int(choice.md5)) << mask;
        EXPECT_EQ(parts[0].sha1 + parts[1].sha1, int(choice.sha1)) << mask;
        EXPECT_EQ(parts[0].crc32 + parts[1].crc32, int(choice.crc32)) << mask;
        // Two checksums or more keep both lanes busy.
        if (Count(choice) >= 2) {
            EXPECT_TRUE(parts[0].Any() && parts[1].Any()) << mask;
        }
    }
}

TEST(LanePolicy, FeedingOnLanesMatchesOneSet) {
    const QByteArray data = test::PatternBytes(3 * qint64(kLaneChunkMinimum) + 17, 5);
    const DigestChoice all{true, true, true};
    DigestSet one(all);
    one.Update(data.constData(), std::size_t(data.size()));
    const DigestResults expected = one.Final();

    DigestLanes lanes(all);
    lanes.Reset();
    const auto* bytes = reinterpret_cast<const std::byte*>(data.constData());
    // A big chunk on the lanes, then a small one on this thread.
    const std::size_t big = 3 * kLaneChunkMinimum;
    lanes.StartFeed(bytes, big);
    lanes.FinishFeed();
    lanes.StartFeed(bytes + big, std::size_t(data.size()) - big);
    lanes.FinishFeed();
    DigestResults results;
    lanes.Final(results);
    EXPECT_EQ(results.md5, expected.md5);
    EXPECT_EQ(results.sha1, expected.sha1);
    EXPECT_EQ(results.crc32, expected.crc32);
}
