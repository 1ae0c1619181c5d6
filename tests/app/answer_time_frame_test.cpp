// The answer time in the status bar: a pseudo-terminal plays an instrument that answers a
// line after a known delay.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/frame_fixture.h"
#include "support/atk_probe.h"
#include "widgets/my_status_bar.h"

namespace {

using std::chrono::milliseconds;

class AnswerTimeTest : public Frame {
protected:
    /// Reads the line the program sent, waits `delay` like a slow instrument, then answers;
    /// runs ticks until the window shows the answer's time.
    void AnswerAfter(size_t line_length, milliseconds delay)
    {
        ASSERT_EQ(pty.Receive(line_length).size(), line_length);
        std::this_thread::sleep_for(delay);
        pty.Send("+1.25E-3\r\n");
        ASSERT_TRUE(PumpUntil([&] {
            Tick();
            return Shown() != "Answer: waiting";
        }));
    }
    wxString Shown() { return frame->GetMyStatusBar()->GetAnswerText(); }
    wxString Expected()
    {
        // A loaded machine may take a second: the figure is then in seconds.
        const auto time = ActiveTab().GetConnection().GetAnswerTime();
        return FormatAnswerTime(std::chrono::duration<double, std::milli>(time).count());
    }
};

TEST_F(AnswerTimeTest, LineMacroAndKeyAnswersAreTimedFromTheirLastByte)
{
    SetupRecord r = ::Setup;
    r.macros[1] = {"Measure", "MEAS?"};
    Store(r);
    Start();
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    ActiveTab().GetSerialPanel()->SetEosIndex(2);
    EXPECT_EQ(Shown(), "");

    // Bytes nobody asked for are no answer.
    Receive("power on\r\n");
    EXPECT_LT(ActiveTab().GetConnection().GetAnswerTime().count(), 0);
    EXPECT_EQ(Shown(), "");

    SendLine("*IDN?");
    EXPECT_EQ(Shown(), "Answer: waiting");
    AnswerAfter(7, milliseconds(150));
    EXPECT_GE(ActiveTab().GetConnection().GetAnswerTime(), milliseconds(150));
    EXPECT_EQ(Shown(), Expected());

    Command(ID_MACRO_FIRST + 1);
    EXPECT_EQ(Shown(), "Answer: waiting");
    AnswerAfter(7, milliseconds(60));
    EXPECT_GE(ActiveTab().GetConnection().GetAnswerTime(), milliseconds(60));
    EXPECT_EQ(Shown(), Expected());

    // In raw mode a key is sent alone, and timed alone.
    ActiveTab().GetSerialPanel()->SetInputMode(InputMode::Raw);
    Choice(ID_INPUT_MODE, 2, "raw");
    Key('x');
    EXPECT_EQ(Shown(), "Answer: waiting");
    AnswerAfter(1, milliseconds(40));
    EXPECT_GE(ActiveTab().GetConnection().GetAnswerTime(), milliseconds(40));
    EXPECT_EQ(Shown(), Expected());

    // Assistive tools read it with the status bar's other fields.
    EXPECT_NE(AtkDescription(frame->GetMyStatusBar()).find(" | " + Shown().ToStdString()),
              std::string::npos);
}

TEST_F(AnswerTimeTest, WhileAMacroPollsTheFieldFollowsAFewTimesASecondAndEndsOnWhatIsTrue)
{
    SetupRecord r = ::Setup;
    r.macros[1] = {"Measure", "MEAS?", 20};
    Store(r);
    Start();
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    ActiveTab().GetSerialPanel()->SetEosIndex(2);
    Command(ID_MACRO_FIRST + 1);

    // Each poll is answered after a different delay, so each answer time differs; the next
    // poll goes out as soon as the answer is in.
    // Every change of a status text tells assistive tools: count them all.
    int changes = 0;
    AtkObject* bar = AtkOf(frame->GetMyStatusBar());
    const gulong counter = g_signal_connect_swapped(
        bar, "notify::accessible-description",
        G_CALLBACK(static_cast<void (*)(int*)>([](int* n) { ++*n; })), &changes);
    const auto start = std::chrono::steady_clock::now();
    const int polls = 16;
    for (int i = 0; i < polls; ++i) {
        std::string poll;
        ASSERT_TRUE(PumpUntil([&] {
            Tick();
            poll += pty.ReceiveAll(10);
            return poll.size() >= 7;
        })) << "poll " << i;
        // The answer to the poll before was timed, though it sent this poll at once.
        if (i > 0) {
            EXPECT_GE(ActiveTab().GetConnection().GetAnswerTime(), milliseconds(5 + 3 * (i - 1)))
                << "poll " << i;
        }
        if (i + 1 < polls) {
            std::this_thread::sleep_for(milliseconds(5 + 3 * i));
            pty.Send("+1.25E-3\r\n");
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    g_signal_handler_disconnect(bar, counter);
    Command(ID_STOP_POLLING);
    // The answer time and the byte count each change at most once a quarter second (and
    // the first at once), not at every poll ...
    EXPECT_LE(changes, 2 * (2 + elapsed / milliseconds(250))) << changes << " changes";
    // ... and in the end what is true: the last poll is not answered.
    EXPECT_TRUE(PumpUntil([&] {
        Tick();
        return Shown() == "Answer: waiting";
    })) << Shown();
}

} // namespace
