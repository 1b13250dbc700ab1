#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "base/LinkLease.h"
#include "base/StopFlag.h"

namespace {

using namespace std::chrono_literals;

TEST(LinkLeaseTest, OneHolderAtATimeAndTheGuardHandsItBack) {
    LinkLease lease;
    {
        const LinkLease::Guard held = lease.Acquire(0ms);
        ASSERT_TRUE(held);
        EXPECT_FALSE(lease.Acquire(20ms));
    }
    EXPECT_TRUE(lease.Acquire(0ms));
}

TEST(LinkLeaseTest, AWaiterGetsTheLinkWhenItIsHandedBack) {
    LinkLease lease;
    LinkLease::Guard held = lease.Acquire(0ms);
    auto waiter = std::async(std::launch::async, [&lease] { return static_cast<bool>(lease.Acquire(10s)); });
    // Still waiting after 50 ms shows that the waiter is held up by the first guard.
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    held.Release();
    EXPECT_TRUE(waiter.get());
}

// A holder that asks again at once, as the cycle does between its
// exchanges, waits behind the request that waited before it. Who wakes
// first is the scheduler's choice: the rounds give an overtaking request
// its chances.
TEST(LinkLeaseTest, TheLinkGoesToTheRequestsInTheOrderTheyCame) {
    constexpr int ROUNDS = 200;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        LinkLease lease;
        std::atomic<int> turns{0};
        LinkLease::Guard held = lease.Acquire(0ms);
        auto waiter = std::async(std::launch::async, [&] {
            const LinkLease::Guard turn = lease.Acquire(10s);
            return turn ? ++turns : 0;
        });
        ASSERT_TRUE(lease.AwaitWaiting(1, 10s));
        held.Release();
        held = lease.Acquire(10s);
        const int holderTurn = held ? ++turns : 0;
        held.Release();
        EXPECT_EQ(waiter.get(), 1);
        ASSERT_EQ(holderTurn, 2);
    }
}

// One that gives up leaves the line: the one behind it is not held up.
TEST(LinkLeaseTest, ARequestThatGivesUpLeavesItsPlaceInLine) {
    LinkLease lease;
    LinkLease::Guard held = lease.Acquire(0ms);
    EXPECT_FALSE(lease.Acquire(20ms));
    auto waiter = std::async(std::launch::async, [&lease] { return static_cast<bool>(lease.Acquire(10s)); });
    ASSERT_TRUE(lease.AwaitWaiting(1, 10s));
    held.Release();
    EXPECT_TRUE(waiter.get());
}

TEST(LinkLeaseTest, ClosingWakesWaitersAndRefusesLaterRequests) {
    LinkLease lease;
    const LinkLease::Guard held = lease.Acquire(0ms);
    auto waiter = std::async(std::launch::async, [&lease] { return static_cast<bool>(lease.Acquire(10s)); });
    // The waiter may not have started yet; woken or refused, it gets no link either way.
    lease.Close();
    EXPECT_EQ(waiter.wait_for(2s), std::future_status::ready);
    EXPECT_FALSE(waiter.get());
}

TEST(StopFlagTest, APauseEndsAtOnceWhenTheStopComes) {
    StopFlag stop;
    EXPECT_TRUE(stop.SleepFor(1ms));
    auto sleeper = std::async(std::launch::async, [&stop] { return stop.SleepFor(10s); });
    stop.Request();
    EXPECT_EQ(sleeper.wait_for(2s), std::future_status::ready);
    EXPECT_FALSE(sleeper.get());
    // The request stays in force, so later pauses are refused too.
    EXPECT_FALSE(stop.SleepFor(10s));
}

}  // namespace
