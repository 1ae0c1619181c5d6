// Answer timing: which arrival answers a line, and that each answer is given once.
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "io/answer_time.h"

namespace {

using Clock = AnswerTime::Clock;
using std::chrono::milliseconds;

/// A fixed point to count from, so that every time below is exact.
const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);

struct Step {
    char what;  ///< 's' sent, 'a' arrived
    int at_ms;  ///< time after t0
};

struct AnswerCase {
    const char* name;
    std::vector<Step> steps;
    int answer_ms; ///< -1: no answer measured
};

TEST(AnswerTime, TheFirstArrivalAfterTheLastByteAnswers)
{
    const AnswerCase cases[] = {
        {"answer after the send", {{'s', 10}, {'a', 35}}, 25},
        {"only the first arrival counts", {{'s', 10}, {'a', 35}, {'a', 60}}, 25},
        {"bytes before the send are no answer", {{'a', 5}, {'s', 10}}, -1},
        {"bytes before the send, then the answer", {{'a', 5}, {'s', 10}, {'a', 12}}, 2},
        {"read before the send was noted", {{'a', 14}, {'s', 10}}, 4},
        {"an arrival at the very moment", {{'s', 10}, {'a', 10}}, 0},
        {"a new line restarts the clock", {{'s', 10}, {'s', 40}, {'a', 45}}, 5},
        {"nothing sent", {{'a', 5}, {'a', 9}}, -1},
        {"no answer yet", {{'s', 10}}, -1},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerTime timer;
        for (const Step& s : c.steps) {
            if (s.what == 's')
                timer.Sent(t0 + milliseconds(s.at_ms));
            else
                timer.Arrived(t0 + milliseconds(s.at_ms));
        }
        Clock::duration got{};
        EXPECT_EQ(timer.Take(got), c.answer_ms >= 0);
        if (c.answer_ms >= 0) {
            EXPECT_EQ(got, milliseconds(c.answer_ms));
        }
        EXPECT_EQ(timer.IsWaiting(), c.answer_ms < 0 && c.steps.back().what == 's');
        EXPECT_FALSE(timer.Take(got)); // given once
    }
}

TEST(AnswerTime, ResetForgetsTheLineAndTheReads)
{
    AnswerTime timer;
    timer.Arrived(t0 + milliseconds(20));
    timer.Sent(t0 + milliseconds(30));
    timer.Reset();
    timer.Sent(t0 + milliseconds(10)); // the read at 20 belonged to the old connection
    Clock::duration got{};
    EXPECT_FALSE(timer.Take(got));
    EXPECT_TRUE(timer.IsWaiting());
}

} // namespace
