// The one thread start: Ctrl-C held on every thread the program starts, a
// start that fails is an error, and the owner's join waits for the body.

#include "engine/thread_start.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <system_error>

using namespace quorva;

TEST(ThreadStart, AThreadStartsWithCtrlCHeldAndIsJoinedByItsOwner) {
    bool held = false;
    bool ran = false;
    {
        StartedThread thread([&] {
            sigset_t mask;
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            held = sigismember(&mask, SIGINT) == 1;
            ran = true;
        });
        EXPECT_TRUE(thread.Running());
    }  // joined here
    EXPECT_TRUE(ran);
    EXPECT_TRUE(held);
    sigset_t mine;
    pthread_sigmask(SIG_BLOCK, nullptr, &mine);
    EXPECT_EQ(sigismember(&mine, SIGINT), 0) << "the starting thread keeps Ctrl-C";
}

TEST(ThreadStart, AStartThatFailsThrowsAndRunsNothing) {
    bool ran = false;
    const ThreadStarter failing = [](std::function<void()>) -> std::thread {
        throw std::system_error(EAGAIN, std::generic_category(), "no thread");
    };
    EXPECT_THROW(StartedThread([&] { ran = true; }, failing), std::system_error);
    ThreadStarter& starter = DefaultThreadStarter();
    const ThreadStarter saved = starter;
    starter = failing;
    EXPECT_THROW(StartThread([&] { ran = true; }), std::system_error);
    starter = saved;
    EXPECT_FALSE(ran);
}
