// Hand-offs from several workers run one at a time on the owner's thread, and
// each worker waits for its own.

#include "engine/hand_off_channel.h"
#include "tests/support/test_support.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace quorva;

namespace {

// An owner thread with an event loop, a context object living on it, and a
// channel to it. The channel outlives the thread: after the last hand-off the
// owner goes on listening for a few milliseconds inside the channel.
class OwnerThread {
public:
    OwnerThread() {
        quorva::test::EnsureCoreApplication();
        context_.moveToThread(&thread_);
        thread_.start();
    }
    ~OwnerThread() {
        thread_.quit();
        thread_.wait();
        thread_.ended.load(std::memory_order_acquire);
    }
    QObject* Context() { return &context_; }
    QThread* Thread() { return &thread_; }
    HandOffChannel& Channel() { return channel_; }

private:
    // Its end is ordered before the channel goes in a way ThreadSanitizer
    // sees: Qt's quit and wait sleep on locks it cannot.
    struct Loop : QThread {
        std::atomic<bool> ended{false};
        void run() override {
            exec();
            ended.store(true, std::memory_order_release);
        }
    };

    Loop thread_;
    QObject context_;
    HandOffChannel channel_{&context_};
};

}  // namespace

TEST(HandOffChannel, RunsEachHandOffOnTheOwnerOneAtATime) {
    OwnerThread owner;
    HandOffChannel& channel = owner.Channel();
    std::atomic<int> running{0};
    int count = 0;  // only touched on the owner's thread
    bool overlapped = false;
    bool elsewhere = false;

    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                int seen = -1;
                channel.Run([&] {
                    if (running.fetch_add(1) != 0) overlapped = true;
                    if (QThread::currentThread() != owner.Thread()) elsewhere = true;
                    seen = ++count;
                    running.fetch_sub(1);
                });
                ASSERT_GT(seen, 0);  // the worker saw its own hand-off's effect
            }
        });
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(count, 6000);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(elsewhere);
}

TEST(HandOffChannel, SlowOwnerAndQuietGapsStillComplete) {
    OwnerThread owner;
    HandOffChannel& channel = owner.Channel();
    int done = 0;
    for (int i = 0; i < 20; ++i) {
        channel.Run([&] {
            QThread::msleep(i % 2 ? 5 : 0);  // longer than the worker watches
            ++done;
        });
        if (i % 5 == 0) QThread::msleep(3);  // longer than the owner listens
    }
    EXPECT_EQ(done, 20);
}

TEST(HandOffChannel, ErrorIsRethrownInTheWorker) {
    OwnerThread owner;
    HandOffChannel& channel = owner.Channel();
    EXPECT_THROW(channel.Run([] { throw std::runtime_error("pane full"); }), std::runtime_error);
    int after = 0;
    channel.Run([&] { after = 1; });
    EXPECT_EQ(after, 1);
}

// The waits below last 300 ms on the other side; a thread that sleeps through
// them uses a few milliseconds of CPU at most, one that spins uses all 300.
namespace {
constexpr auto kOtherSideBusy = std::chrono::milliseconds(300);
constexpr auto kSleeperCpuLimit = std::chrono::milliseconds(30);
}  // namespace

TEST(HandOffChannel, WorkerSleepsWhileItsHandOffRuns) {
    OwnerThread owner;
    HandOffChannel& channel = owner.Channel();
    std::chrono::nanoseconds used{};
    std::thread worker([&] {
        const auto before = quorva::test::ThreadCpuTime();
        channel.Run([] { std::this_thread::sleep_for(kOtherSideBusy); });
        used = quorva::test::ThreadCpuTime() - before;
    });
    worker.join();
    EXPECT_LT(used, kSleeperCpuLimit);
}

TEST(HandOffChannel, OwnerSleepsWhileItWaitsForTheWorker) {
    OwnerThread owner;
    HandOffChannel& channel = owner.Channel();
    // Both readings are taken on the owner's thread, inside hand-offs: between
    // them the owner waits for the worker, in a burst or in its event loop.
    std::chrono::nanoseconds first{}, last{};
    std::thread worker([&] {
        channel.Run([&] { first = quorva::test::ThreadCpuTime(); });
        for (auto slept = std::chrono::milliseconds(0); slept < kOtherSideBusy; slept += std::chrono::milliseconds(1)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            channel.Run([] {});
        }
        std::this_thread::sleep_for(kOtherSideBusy);
        channel.Run([&] { last = quorva::test::ThreadCpuTime(); });
    });
    worker.join();
    EXPECT_LT(last - first, kSleeperCpuLimit);
}

TEST(HandOffChannel, OwnerEventLoopRunsDuringABurst) {
    OwnerThread owner;
    HandOffChannel& channel = owner.Channel();
    std::atomic<bool> eventLoopRan{false};
    std::thread worker([&] {
        // Hand-offs back to back: the owner never runs out of them, yet its
        // event loop must still get its turn.
        channel.Run([&] {
            QMetaObject::invokeMethod(owner.Context(), [&] { eventLoopRan = true; }, Qt::QueuedConnection);
        });
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!eventLoopRan && std::chrono::steady_clock::now() < giveUp) channel.Run([] {});
    });
    worker.join();
    EXPECT_TRUE(eventLoopRan);
}
