// The reconnect watch keeps time on the clock it is given: its attempts come one interval
// apart on that clock, however often its timer ticks, and end with the first that succeeds.
#include <chrono>

#include <gtest/gtest.h>

#include "app/reconnect_watch.h"

namespace {

/// A watch on a clock the test moves by hand, counting its attempts.
struct WatchOnClock {
    /// Moves the clock on by `ms` and lets the timer tick; the attempts made so far.
    int TickAfter(int ms)
    {
        now += std::chrono::milliseconds(ms);
        watch.Notify();
        return attempts;
    }

    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    int attempts = 0;
    bool back = false; ///< what the next attempt finds
    ReconnectWatch watch{[this] { ++attempts; return back; }, [this] { return now; }};
};

TEST(ReconnectWatchClock, AttemptsComeAnIntervalApartOnItsClockUntilOneSucceeds)
{
    WatchOnClock w;
    EXPECT_EQ(w.TickAfter(5000), 0); // no watch runs: no attempt, however late

    w.watch.Begin();
    ASSERT_TRUE(w.watch.IsWatching());
    EXPECT_EQ(w.TickAfter(0), 0); // ticks before an interval has passed try nothing
    EXPECT_EQ(w.TickAfter(400), 0);
    EXPECT_EQ(w.TickAfter(100), 1);
    EXPECT_EQ(w.TickAfter(0), 1); // a second tick at the same time: still one attempt
    EXPECT_TRUE(w.watch.IsWatching());

    w.back = true;
    EXPECT_EQ(w.TickAfter(ReconnectWatch::INTERVAL_MS), 2);
    EXPECT_FALSE(w.watch.IsWatching()); // the device is back: the watch ends
    EXPECT_EQ(w.TickAfter(5000), 2);
}

TEST(ReconnectWatchClock, ABeginOrAnotherClockCountsTheIntervalAfreshAndEndStopsIt)
{
    WatchOnClock w;
    w.watch.Begin();
    w.now += std::chrono::milliseconds(400);
    w.watch.Begin(); // restarted: the first attempt is one interval from here
    EXPECT_EQ(w.TickAfter(400), 0);
    EXPECT_EQ(w.TickAfter(100), 1);

    // Another clock, far behind the first: its own interval counts.
    auto other = w.now - std::chrono::minutes(1);
    w.watch.SetClock([&] { return other; });
    other += std::chrono::milliseconds(400);
    EXPECT_EQ(w.TickAfter(0), 1);
    other += std::chrono::milliseconds(100);
    EXPECT_EQ(w.TickAfter(0), 2);

    w.watch.End();
    other += std::chrono::seconds(5);
    EXPECT_EQ(w.TickAfter(0), 2);
}

} // namespace
