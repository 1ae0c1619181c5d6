#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include "io/timeout_timer.h"

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

/// Waits (polling) until the flag is set or `limit_ms` passed; true when it was set.
bool WaitForFlag(const int* flag, long limit_ms)
{
    Clock::time_point start = Clock::now();
    while (LoadStopFlag(flag) == 0) {
        if (MsSince(start) > limit_ms)
            return false;
        SleepMs(1);
    }
    return true;
}

std::atomic<int> expiries{0};
void CountExpiry(void* arg)
{
    EXPECT_EQ(arg, nullptr);
    ++expiries;
}

std::atomic<int> slowStarted{0};
std::atomic<int> slowFinished{0};
void SlowExpiry(void*)
{
    slowStarted = 1;
    SleepMs(100);
    slowFinished = 1;
}

TEST(TimeoutTimer, ZeroDelayFiresAfterAboutOneMillisecond)
{
    int flag = 0;
    TimeoutTimer timer(0, &flag);
    EXPECT_EQ(LoadStopFlag(&flag), 0);  // constructing does not start it
    Clock::time_point start = Clock::now();
    EXPECT_EQ(timer.Start(), 0);
    ASSERT_TRUE(WaitForFlag(&flag, 2000));
    EXPECT_GE(MsSince(start), 1);
    EXPECT_EQ(timer.TimerId(), 0u);  // expiry clears the identifier
}

TEST(TimeoutTimer, StopBeforeExpiryLeavesTheFlagAndStopTwiceIsHarmless)
{
    int flag = 0;
    TimeoutTimer timer(50, &flag);
    timer.Start();
    EXPECT_NE(timer.TimerId(), 0u);
    EXPECT_EQ(timer.Stop(), 0);
    EXPECT_EQ(timer.TimerId(), 0u);
    EXPECT_EQ(timer.Stop(), 0);
    SleepMs(150);
    EXPECT_EQ(LoadStopFlag(&flag), 0);
}

TEST(TimeoutTimer, RestartRunsOneTimerAFullDelayAfterTheSecondStart)
{
    expiries = 0;
    int flag = 0;
    TimeoutTimer timer(400, &flag, &CountExpiry);
    timer.Start();
    SleepMs(200);
    Clock::time_point second = Clock::now();
    timer.Start();
    SleepMs(300);  // the first start would have fired 100 ms ago
    EXPECT_EQ(LoadStopFlag(&flag), 0);
    ASSERT_TRUE(WaitForFlag(&flag, 5000));
    EXPECT_GE(MsSince(second), 400);
    SleepMs(500);
    EXPECT_EQ(expiries.load(), 1);
}

TEST(TimeoutTimer, NullFlagAndNoRoutineExpireWithoutEffect)
{
    TimeoutTimer timer(5, nullptr);
    timer.Start();
    Clock::time_point start = Clock::now();
    while (timer.TimerId() != 0 && MsSince(start) < 2000)
        SleepMs(1);
    EXPECT_EQ(timer.TimerId(), 0u);
}

TEST(TimeoutTimer, TimersWithDifferentDelaysEachFireOnce)
{
    expiries = 0;
    int flags[3] = {0, 0, 0};
    TimeoutTimer late(60, &flags[0], &CountExpiry);
    TimeoutTimer early(10, &flags[1], &CountExpiry);
    TimeoutTimer middle(30, &flags[2], &CountExpiry);
    late.Start();
    early.Start();
    middle.Start();
    for (int& f : flags)
        EXPECT_TRUE(WaitForFlag(&f, 3000));
    SleepMs(50);
    EXPECT_EQ(expiries.load(), 3);
}

TEST(TimeoutTimer, StopWaitsForAnExpiryThatIsRunning)
{
    slowStarted = 0;
    slowFinished = 0;
    int flag = 0;
    {
        TimeoutTimer timer(1, &flag, &SlowExpiry);
        timer.Start();
        Clock::time_point start = Clock::now();
        while (!slowStarted && MsSince(start) < 2000)
            SleepMs(1);
        ASSERT_EQ(slowStarted.load(), 1);
        timer.Stop();  // races the running expiry: must wait for it, then the timer may go
        EXPECT_EQ(slowFinished.load(), 1);
    }
    EXPECT_EQ(LoadStopFlag(&flag), 1);
}

TEST(TimeoutTimer, StopRacingExpiryIsHarmless)
{
    // Stops land before, during and after the expiry; none may crash or leave a timer behind.
    for (int i = 0; i < 300; ++i) {
        int flag = 0;
        TimeoutTimer timer(1, &flag);
        timer.Start();
        if (i % 3 == 1)
            SleepMs(1);
        timer.Stop();
        EXPECT_EQ(timer.TimerId(), 0u);
    }
}

TEST(SleepMs, SleepsAtLeastTheTime)
{
    Clock::time_point start = Clock::now();
    SleepMs(30);
    long took = MsSince(start);
    EXPECT_GE(took, 30);
    EXPECT_LT(took, 2000);
}

}  // namespace
