// The pool's policy from what the storage is, the cores and -j: one stream on
// a rotating disk, requests in flight on a remote store, and never more
// descriptors held ahead than the process's limit leaves room for.

#include "engine/pool_policy.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace quorva;

namespace {

constexpr StorageTraits kLocal{};
constexpr StorageTraits kRotating{.rotating = true, .remote = false};
constexpr StorageTraits kRemote{.rotating = false, .remote = true};

// Sets the soft descriptor limit for the scope, and puts the old one back.
class DescriptorLimitScope {
public:
    explicit DescriptorLimitScope(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = std::min(soft, old_.rlim_max);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimitScope() { setrlimit(RLIMIT_NOFILE, &old_); }

private:
    rlimit old_{};
};

}  // namespace

TEST(PoolPolicy, ChecksumModesByStorageAndJobs) {
    const DescriptorLimitScope roomy(4096);
    const int hashers = UsableCores() - 1;
    struct Case {
        const char* name;
        int jobs;
        StorageTraits storage;
        int hashers, fetchers;
        bool ring;
    } const cases[] = {
        {"local: a hasher per core, small files batched", 0, kLocal, hashers, 0, true},
        // The taker alone reads big files; small ones still come in batches.
        {"rotating: one stream", 0, kRotating, 0, 0, true},
        {"remote: requests in flight", 0, kRemote, hashers, kRemoteInFlight, false},
        {"-j 1: one at a time anywhere", 1, kRemote, 0, 0, false},
        {"-j 1 on a rotating disk", 1, kRotating, 0, 0, false},
        {"-j 40: the user's depth, even on a rotating disk", 40, kRotating, hashers, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PoolSettings settings = ChecksumPoolSettings(c.jobs, c.storage);
        EXPECT_EQ(settings.hashers, c.hashers);
        EXPECT_EQ(settings.fetchers, c.fetchers);
        EXPECT_EQ(settings.ringDepth > 0, c.ring);
        EXPECT_TRUE(settings.wholeFiles);
        EXPECT_TRUE(settings.streams);
        EXPECT_GE(settings.ahead, std::size_t(settings.fetchers + settings.ringDepth));
    }
}

TEST(PoolPolicy, BlockRunsLeaveBigFilesToTheWorker) {
    const DescriptorLimitScope roomy(4096);
    // Work ahead never reads a big file: a rotating disk needs no rule of its
    // own; small files come through batch reads (on one core, nothing runs
    // ahead of local files).
    const PoolSettings rotating = BlockPoolSettings(0, kRotating);
    EXPECT_EQ(rotating.hashers, SeveralCores() ? 1 : 0);
    EXPECT_EQ(rotating.fetchers, 0);
    EXPECT_EQ(rotating.ringDepth > 0, SeveralCores());
    EXPECT_FALSE(rotating.wholeFiles);
    const PoolSettings remote = BlockPoolSettings(0, kRemote);
    EXPECT_EQ(remote.fetchers, kRemoteInFlight);
    EXPECT_EQ(remote.ringDepth, 0);
    const PoolSettings one = BlockPoolSettings(1, kLocal);
    EXPECT_EQ(one.hashers + one.fetchers + one.ringDepth, 0);
}

// Under a low `ulimit -n` the work ahead holds no descriptors the run's own
// opens would need: no ring, no fetchers, the hashers still there.
TEST(PoolPolicy, ALowDescriptorLimitKeepsNothingInFlight) {
    const DescriptorLimitScope few(16);
    for (const StorageTraits storage : {kLocal, kRotating, kRemote}) {
        for (const int jobs : {0, 8}) {
            const PoolSettings checksums = ChecksumPoolSettings(jobs, storage);
            EXPECT_EQ(checksums.ringDepth, 0) << jobs;
            EXPECT_EQ(checksums.fetchers, 0) << jobs;
            EXPECT_EQ(BlockPoolSettings(jobs, storage).fetchers, 0) << jobs;
        }
    }
}

// A batch of few bytes is hashed on the calling thread; more bytes than
// kFewBytes, a stream, or -j given keep the pool's choice.
TEST(PoolPolicy, FewBytesAreHashedOnTheCaller) {
    quorva::test::TempFolder folder;
    const QString small = folder.Write("small", QByteArray(4096, 'x'));
    const QString big = folder.Write("big", QByteArray(qsizetype(kFewBytes), 'x'));
    const QString pipe = folder.Path() + "/pipe";
    ASSERT_EQ(mkfifo(pipe.toUtf8().constData(), 0644), 0);
    const struct {
        int jobs;
        std::vector<QString> files;
        int expected;
    } cases[] = {
        {0, {small}, 1},
        {0, {small, folder.Path() + "/gone"}, 1},
        {0, {}, 1},
        {0, {small, big}, 0},
        {0, {pipe}, 0},
        {4, {small}, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(JobsForBatch(c.jobs, c.files), c.expected) << c.files.size() << " files, -j " << c.jobs;
}
