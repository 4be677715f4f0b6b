// Hand-offs from several workers run one at a time on the owner's thread, and
// each worker waits for its own.

#include "engine/hand_off_channel.h"
#include "tests/support/test_support.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// An owner thread with an event loop and a context object living on it.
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
    }
    QObject* Context() { return &context_; }
    QThread* Thread() { return &thread_; }

private:
    QThread thread_;
    QObject context_;
};

}  // namespace

TEST(HandOffChannel, RunsEachHandOffOnTheOwnerOneAtATime) {
    OwnerThread owner;
    THandOffChannel channel(owner.Context());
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
    THandOffChannel channel(owner.Context());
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
    THandOffChannel channel(owner.Context());
    EXPECT_THROW(channel.Run([] { throw std::runtime_error("pane full"); }), std::runtime_error);
    int after = 0;
    channel.Run([&] { after = 1; });
    EXPECT_EQ(after, 1);
}
