/*
 * Checks that waiting for a LinkLease or in a StopFlag ends early when another thread releases,
 * closes or stops. The waiters ask for 10 s while the tests allow 2 s, so a wake-up that never
 * comes shows as a failure and not as a slow pass.
 */
#include <gtest/gtest.h>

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
