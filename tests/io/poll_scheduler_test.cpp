#include "io/poll_scheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ms = std::chrono::milliseconds;

/// A scheduler on a hand-moved clock: records every send (as ms since the start) and the
/// one wake-up it asked for.
class PollFixture : public ::testing::Test {
protected:
    PollScheduler::Clock::time_point now{std::chrono::seconds(1000)};
    PollScheduler::Clock::time_point start = now;
    std::vector<long> sends;      ///< ms since the start of each send
    bool wake_set = false;
    PollScheduler::Clock::time_point wake_at{};
    bool send_ok = true;

    PollScheduler scheduler{PollScheduler::Hooks{
        [this] { return now; },
        [this] {
            if (send_ok)
                sends.push_back(static_cast<long>((now - start) / ms(1)));
            return send_ok;
        },
        [this](PollScheduler::Duration delay) {
            wake_set = true;
            wake_at = now + delay;
        },
        [this] { wake_set = false; }}};

    long Elapsed() const { return static_cast<long>((now - start) / ms(1)); }

    /// Moves the clock to `at` ms since the start, firing the wake-ups that fall due on the way.
    void RunTo(long at)
    {
        const auto target = start + ms(at);
        while (wake_set && wake_at <= target) {
            now = wake_at;
            wake_set = false;
            scheduler.Wake();
        }
        now = target;
    }
    /// The answer arrives at `at` ms since the start.
    void AnswerAt(long at)
    {
        RunTo(at);
        scheduler.Answered();
    }
};

TEST_F(PollFixture, SendsAtOnceThenEveryPeriodWhenAnsweredQuickly)
{
    scheduler.Start(ms(500), ms(1000));
    for (long t = 0; t < 2000; t += 500)
        AnswerAt(t + 20);
    RunTo(2000);
    EXPECT_EQ(sends, (std::vector<long>{0, 500, 1000, 1500, 2000}));
    EXPECT_EQ(scheduler.GetSkipped(), 0);
    EXPECT_EQ(scheduler.GetTimedOut(), 0);
}

TEST_F(PollFixture, WaitsForTheAnswerBeforeTheNextSend)
{
    scheduler.Start(ms(100), ms(5000));
    RunTo(450); // no answer yet: nothing more goes out, however many periods pass
    EXPECT_EQ(sends, (std::vector<long>{0}));
    EXPECT_TRUE(scheduler.IsWaiting());
    AnswerAt(450); // the slot due at 100 goes out now, once; 200, 300 and 400 are skipped
    EXPECT_EQ(sends, (std::vector<long>{0, 450}));
    EXPECT_EQ(scheduler.GetSkipped(), 3);
    AnswerAt(460); // back on the grid of the start
    RunTo(499);
    EXPECT_EQ(sends.size(), 2u);
    RunTo(500);
    EXPECT_EQ(sends, (std::vector<long>{0, 450, 500}));
}

TEST_F(PollFixture, AMissingAnswerTimesOutAndPollingGoesOn)
{
    scheduler.Start(ms(200), ms(300));
    RunTo(299);
    EXPECT_EQ(sends.size(), 1u);
    RunTo(300); // timed out after the slot at 200: that slot goes out now
    EXPECT_EQ(sends, (std::vector<long>{0, 300}));
    EXPECT_EQ(scheduler.GetTimedOut(), 1);
    RunTo(600);
    EXPECT_EQ(sends, (std::vector<long>{0, 300, 600}));
    EXPECT_EQ(scheduler.GetTimedOut(), 2);
}

TEST_F(PollFixture, ATimeoutShorterThanThePeriodWaitsForTheSlot)
{
    scheduler.Start(ms(1000), ms(100));
    RunTo(999);
    EXPECT_EQ(sends.size(), 1u);
    EXPECT_FALSE(scheduler.IsWaiting());
    RunTo(1000);
    EXPECT_EQ(sends, (std::vector<long>{0, 1000}));
}

TEST_F(PollFixture, ALateWakeUpDoesNotCatchUp)
{
    scheduler.Start(ms(100), ms(50));
    AnswerAt(10);
    // The owner was busy: the wake-up asked for at 100 comes at 730.
    now = start + ms(730);
    wake_set = false;
    scheduler.Wake();
    EXPECT_EQ(sends, (std::vector<long>{0, 730}));
    EXPECT_EQ(scheduler.GetSkipped(), 6); // 200 .. 700
    AnswerAt(735);
    RunTo(800);
    EXPECT_EQ(sends, (std::vector<long>{0, 730, 800}));
}

TEST_F(PollFixture, StopEndsEveryWakeUpAndSend)
{
    scheduler.Start(ms(100), ms(1000));
    AnswerAt(5);
    scheduler.Stop();
    EXPECT_FALSE(scheduler.IsRunning());
    EXPECT_FALSE(wake_set);
    scheduler.Wake();    // a wake-up already under way when stopped
    scheduler.Answered();
    RunTo(1000);
    EXPECT_EQ(sends, (std::vector<long>{0}));
}

TEST_F(PollFixture, AFailedSendStopsPolling)
{
    scheduler.Start(ms(100), ms(1000));
    AnswerAt(5);
    send_ok = false; // the connection went away
    RunTo(100);
    EXPECT_FALSE(scheduler.IsRunning());
    EXPECT_FALSE(wake_set);
    EXPECT_EQ(scheduler.GetSent(), 1);
}

TEST_F(PollFixture, AnAnswerWithoutAPollIsIgnoredAndARestartBeginsAfresh)
{
    scheduler.Answered(); // not polling
    EXPECT_TRUE(sends.empty());
    scheduler.Start(ms(100), ms(1000));
    AnswerAt(5);
    scheduler.Answered(); // a second piece of the same answer
    RunTo(50);
    EXPECT_EQ(sends.size(), 1u);
    scheduler.Start(ms(300), ms(1000)); // another command, another interval
    EXPECT_EQ(sends, (std::vector<long>{0, 50}));
    AnswerAt(60);
    RunTo(349);
    EXPECT_EQ(sends.size(), 2u);
    RunTo(350);
    EXPECT_EQ(sends.back(), 350);
    EXPECT_EQ(scheduler.GetSent(), 2);
}

TEST_F(PollFixture, WakeUpsAreNeverEarlyOrZero)
{
    scheduler.Start(ms(100), ms(1000));
    now += std::chrono::microseconds(99300); // the answer at 99.3 ms: 0.7 ms to the slot
    scheduler.Answered();
    ASSERT_TRUE(wake_set);
    EXPECT_GE(wake_at, start + ms(100));
}

} // namespace
