// The pace of a tab's drawing, on a hand-moved clock.
#include "app/draw_pacer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;
using Take = DrawPacer::Take;

const DrawPacer::TimePoint t0{std::chrono::seconds(1000)};
/// No drawing yet.
constexpr DrawPacer::Duration never = -1ms;

/// What a call is about.
enum class Call { wake, wake_polling, taken_tick, taken_wake, taken_answer, taken_backlog };

struct PacerCase {
    const char* name;
    DrawPacer::Duration drawn_ago; ///< the last drawing this long before the call, or never
    bool pending;                  ///< bytes not drawn yet (for a take: after it)
    bool shown;
    Call call;
    const char* step; ///< what the tab is to do: "take", "draw", "timer N" (ms) or "nothing"
};

/// A step as the cases write it.
std::string Describe(const DrawPacer::Step& step)
{
    std::string text;
    if (step.take)
        text += "take";
    if (step.draw)
        text += text.empty() ? "draw" : " draw";
    if (step.timer.count() != 0)
        text += (text.empty() ? "timer " : " timer ") + std::to_string(step.timer.count());
    return text.empty() ? "nothing" : text;
}

DrawPacer::Step Play(DrawPacer& pacer, const PacerCase& c)
{
    if (c.drawn_ago != never)
        pacer.Drawn(t0 - c.drawn_ago);
    if (c.pending)
        pacer.Changed();
    switch (c.call) {
    case Call::wake: return pacer.Wake(t0, c.shown, false);
    case Call::wake_polling: return pacer.Wake(t0, c.shown, true);
    case Call::taken_tick: return pacer.Taken(Take::tick, t0, c.shown);
    case Call::taken_wake: return pacer.Taken(Take::wake, t0, c.shown);
    case Call::taken_answer: return pacer.Taken(Take::answer, t0, c.shown);
    case Call::taken_backlog: return pacer.Taken(Take::backlog, t0, c.shown);
    }
    return {};
}

TEST(DrawPacer, EachCaseTakesDrawsOrWaitsForTheTimer)
{
    const PacerCase cases[] = {
        // The first bytes after a pause (an answer) are taken and drawn at once.
        {"first bytes: taken at once", never, false, true, Call::wake, "take"},
        {"first bytes: drawn at once", never, true, true, Call::taken_wake, "draw"},
        {"after a pause: taken at once", 5s, false, true, Call::wake, "take"},
        {"after a pause: drawn at once", 5s, true, true, Call::taken_wake, "draw"},
        // A steady stream: at most one take and drawing per 100 ms, the rest by the timer.
        {"stream, 30 ms after a drawing", 30ms, false, true, Call::wake, "timer 71"},
        {"stream, 99 ms after a drawing", 99ms, false, true, Call::wake, "timer 2"},
        {"stream, 100 ms after a drawing", 100ms, false, true, Call::wake, "take"},
        {"stream, part of a ms left", 30500us, false, true, Call::wake, "timer 70"},
        {"woken, nothing came", 5s, false, true, Call::taken_wake, "nothing"},
        // A polled device's answer is taken at once, drawn up to 20 times a second.
        {"poll answer, soon after a drawing: taken", 10ms, false, true, Call::wake_polling, "take"},
        {"poll answer, 10 ms after a drawing", 10ms, true, true, Call::taken_answer, "timer 41"},
        {"poll answer, 50 ms after a drawing", 50ms, true, true, Call::taken_answer, "draw"},
        {"poll answer, nothing came", 50ms, false, true, Call::taken_answer, "nothing"},
        {"poll answer, hidden tab", 5s, true, false, Call::taken_answer, "nothing"},
        // A hidden tab draws nothing and takes at most four times a second.
        {"hidden, 100 ms after a take", 100ms, false, false, Call::wake, "timer 151"},
        {"hidden, 250 ms after a take", 250ms, false, false, Call::wake, "take"},
        {"hidden, polling: taken at once", 10ms, false, false, Call::wake_polling, "take"},
        {"hidden, taken: not drawn", 5s, true, false, Call::taken_wake, "nothing"},
        // The tick draws only when the pace allows; it never starts the timer.
        {"tick, 99 ms after a drawing", 99ms, true, true, Call::taken_tick, "nothing"},
        {"tick, 100 ms after a drawing", 100ms, true, true, Call::taken_tick, "draw"},
        {"tick, nothing came", 5s, false, true, Call::taken_tick, "nothing"},
        {"tick, hidden tab", 5s, true, false, Call::taken_tick, "nothing"},
        // Each step through a backlog draws at the stream's pace.
        {"backlog, 40 ms after a drawing", 40ms, true, true, Call::taken_backlog, "timer 61"},
        {"backlog, 100 ms after a drawing", 100ms, true, true, Call::taken_backlog, "draw"},
        {"backlog, hidden tab", 5s, true, false, Call::taken_backlog, "nothing"},
        {"backlog, nothing came", 5s, false, true, Call::taken_backlog, "nothing"},
    };
    for (const PacerCase& c : cases) {
        DrawPacer pacer;
        EXPECT_EQ(Describe(Play(pacer, c)), c.step) << c.name;
    }
}

TEST(DrawPacer, AWakeUpOfAHiddenTabSetsThePaceOfItsNextTake)
{
    DrawPacer pacer;
    pacer.Changed();
    EXPECT_FALSE(pacer.Taken(Take::wake, t0, false).draw);
    // Nothing was drawn, but the next take waits its interval as after a drawing.
    EXPECT_EQ(pacer.Wake(t0 + 100ms, false, false).timer, ms(151));
    EXPECT_TRUE(pacer.Wake(t0 + 250ms, false, false).take);
    // What it took is drawn once the tab is shown.
    EXPECT_TRUE(pacer.Due(true));
    EXPECT_FALSE(pacer.Due(false));
}

TEST(DrawPacer, ADrawingClearsWhatWasDue)
{
    DrawPacer pacer;
    EXPECT_FALSE(pacer.Due(true));
    pacer.Changed();
    EXPECT_TRUE(pacer.Due(true));
    pacer.Drawn(t0);
    EXPECT_FALSE(pacer.Due(true));
}

TEST(DrawPacer, OnlyAStreamThroughAReceiveThreadHoldsTheWakeUpsAfterADrawing)
{
    EXPECT_EQ(DrawPacer::HoldAfterDrawing(true, false), ms(101));
    EXPECT_EQ(DrawPacer::HoldAfterDrawing(true, true), ms(0)); // a poll's answer wakes
    EXPECT_EQ(DrawPacer::HoldAfterDrawing(false, false), ms(0)); // the tick reads it
    EXPECT_EQ(DrawPacer::HoldAfterDrawing(false, true), ms(0));
}

TEST(DrawPacer, TheTickShowsTheCountsOnlyWhenNoDrawingCameForAWhile)
{
    DrawPacer pacer;
    EXPECT_TRUE(pacer.TickShowsCounts(t0, true));
    pacer.Drawn(t0);
    EXPECT_FALSE(pacer.TickShowsCounts(t0 + 249ms, true));
    EXPECT_TRUE(pacer.TickShowsCounts(t0 + 250ms, true));
    EXPECT_TRUE(pacer.TickShowsCounts(t0, false)); // a hidden tab draws nothing
}

TEST(DrawPacer, ABacklogGoesInOneStepAtATime)
{
    DrawPacer pacer;
    EXPECT_FALSE(pacer.PostBacklog(false)); // nothing left
    EXPECT_TRUE(pacer.PostBacklog(true));
    EXPECT_FALSE(pacer.PostBacklog(true)); // one step is on its way
    pacer.BacklogStepRuns();
    EXPECT_FALSE(pacer.PostBacklog(false));
    EXPECT_TRUE(pacer.PostBacklog(true));
}

/// A shown tab on a receive thread, driven as the tab drives its pacer: a line arrives
/// every `every`; the thread wakes the tab for the first line after a take unless the
/// wake-ups are held; the timer fires when set. Returns the times of the drawings (ms).
std::vector<long> Stream(ms every, ms length, bool polling)
{
    DrawPacer pacer;
    std::vector<long> drawings;
    bool queued = false;   // lines wait in the receive queue
    bool held = false;     // the thread sends no wake-up until the next take
    bool timer_set = false;
    DrawPacer::TimePoint timer_at{};
    DrawPacer::TimePoint now = t0;
    auto draw = [&] {
        pacer.Drawn(now);
        drawings.push_back(static_cast<long>((now - t0) / 1ms));
        const ms hold = DrawPacer::HoldAfterDrawing(true, polling);
        if (hold > ms(0)) {
            held = true;
            timer_set = true;
            timer_at = now + hold;
        }
    };
    auto act = [&](const DrawPacer::Step& step) {
        if (step.draw)
            draw();
        else if (step.timer > ms(0) && !timer_set) {
            timer_set = true;
            timer_at = now + step.timer;
        }
    };
    auto take = [&] {
        if (queued)
            pacer.Changed();
        queued = false;
        held = false;
    };
    for (ms t(0); t <= length + 1s; t += 1ms) {
        now = t0 + t;
        if (timer_set && timer_at <= now) {
            timer_set = false;
            take();
            if (pacer.Due(true))
                draw();
        }
        if (t < length && t % every == ms(0)) {
            const bool wakes = !queued && !held;
            queued = true;
            if (wakes) {
                const DrawPacer::Step step = pacer.Wake(now, true, polling);
                if (step.take) {
                    take();
                    act(pacer.Taken(polling ? Take::answer : Take::wake, now, true));
                } else {
                    act(step);
                }
            }
        }
    }
    EXPECT_FALSE(queued) << "every line is taken";
    EXPECT_FALSE(pacer.Due(true)) << "every line is drawn";
    return drawings;
}

TEST(DrawPacer, AStreamIsDrawnAtOnceThenTenTimesASecond)
{
    const std::vector<long> drawings = Stream(ms(10), ms(2000), false);
    ASSERT_FALSE(drawings.empty());
    EXPECT_EQ(drawings.front(), 0); // the first line at once
    for (size_t i = 1; i < drawings.size(); ++i)
        EXPECT_GE(drawings[i] - drawings[i - 1], 100) << i;
    EXPECT_GE(drawings.size(), 18u);
    EXPECT_LE(drawings.size(), 21u);
}

TEST(DrawPacer, PollAnswersAreDrawnUpToTwentyTimesASecond)
{
    // A poll every 30 ms: its answers come faster than the answer pace.
    const std::vector<long> fast = Stream(ms(30), ms(2000), true);
    ASSERT_FALSE(fast.empty());
    EXPECT_EQ(fast.front(), 0);
    for (size_t i = 1; i < fast.size(); ++i)
        EXPECT_GE(fast[i] - fast[i - 1], 50) << i;
    EXPECT_GE(fast.size(), 30u);
    // A poll every 100 ms: each answer is drawn as it comes.
    const std::vector<long> slow = Stream(ms(100), ms(1000), true);
    ASSERT_EQ(slow.size(), 10u);
    for (size_t i = 0; i < slow.size(); ++i)
        EXPECT_EQ(slow[i], static_cast<long>(i) * 100);
}

} // namespace
