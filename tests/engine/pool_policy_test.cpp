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

// Every run, by the cores it may use, the storage and -j. Whether a file is
// in the page cache is the pool's question per file (oneStream: only a file
// it does not hold waits for its turn), so a cached tree on a disk that says
// it rotates is hashed on every core.
TEST(PoolPolicy, EveryRunByCoresStorageAndJobs) {
    const DescriptorLimitScope roomy(4096);
    enum Run { Lists, Blocks };
    struct Case {
        const char* name;
        Run run;
        int cores, jobs;
        StorageTraits storage;
        int hashers, fetchers;
        bool oneStream;
    } const cases[] = {
        {"local: a hasher per core beside the taker", Lists, 16, 0, kLocal, 15, 0, false},
        {"two cores", Lists, 2, 0, kLocal, 1, 0, false},
        {"one core: the taker alone", Lists, 1, 0, kLocal, 0, 0, false},
        {"rotating: every core, uncached files one stream", Lists, 16, 0, kRotating, 15, 0, true},
        {"rotating on two cores", Lists, 2, 0, kRotating, 1, 0, true},
        {"remote: requests in flight", Lists, 16, 0, kRemote, 15, kRemoteInFlight, false},
        {"-j 1: one at a time anywhere", Lists, 16, 1, kRemote, 0, 0, false},
        {"-j 1 on a rotating disk", Lists, 16, 1, kRotating, 0, 0, false},
        {"-j 4 on 16 cores: four threads in all", Lists, 16, 4, kLocal, 3, 0, false},
        {"-j 40: the user's depth, even on a rotating disk", Lists, 16, 40, kRotating, 15, 40, false},
        {"blocks: a hasher per core beside the worker", Blocks, 16, 0, kLocal, 15, 0, false},
        {"blocks on two cores", Blocks, 2, 0, kLocal, 1, 0, false},
        {"blocks on one core: the worker alone", Blocks, 1, 0, kLocal, 0, 0, false},
        {"blocks on one core, remote: fetchers", Blocks, 1, 0, kRemote, 1, kRemoteInFlight, false},
        {"blocks, rotating: big files stay the worker's", Blocks, 16, 0, kRotating, 15, 0, false},
        {"blocks -j 1", Blocks, 16, 1, kLocal, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PoolSettings settings = c.run == Lists ? ListPoolSettings(c.jobs, c.storage, c.cores)
                                                         : BlockPoolSettings(c.jobs, c.storage, c.cores);
        EXPECT_EQ(settings.hashers, c.hashers);
        EXPECT_EQ(settings.fetchers, c.fetchers);
        EXPECT_EQ(settings.oneStream, c.oneStream);
        EXPECT_EQ(settings.ringDepth, 0) << "plain calls on every thread";
        EXPECT_EQ(settings.wholeFiles, c.run == Lists);
        EXPECT_EQ(settings.streams, c.run == Lists);
        // Every thread has files to claim, and the fetchers their depth.
        EXPECT_GE(settings.ahead, std::size_t(settings.fetchers + settings.hashers + 1));
        EXPECT_GE(settings.wakeAt, 1u);
        EXPECT_LE(settings.wakeAt, settings.ahead / std::size_t(settings.hashers + 1));
    }
}

// Under a low `ulimit -n` the work ahead holds no descriptors the run's own
// opens would need: no fetchers, the hashers still there.
TEST(PoolPolicy, ALowDescriptorLimitKeepsNothingInFlight) {
    const DescriptorLimitScope few(16);
    for (const StorageTraits storage : {kLocal, kRotating, kRemote}) {
        for (const int jobs : {0, 8}) {
            const PoolSettings lists = ListPoolSettings(jobs, storage);
            EXPECT_EQ(lists.fetchers, 0) << jobs;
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
