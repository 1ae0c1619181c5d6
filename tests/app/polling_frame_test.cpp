// Polling with a macro's interval: what goes out, that a poll waits for its answer, every way
// it stops, and what the status bar and the Macros menu show meanwhile.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <wx/menu.h>

#include "app/frame_fixture.h"
#include "app/ticker.h"
#include "support/net_peers.h"
#include "views/data_view.h"
#include "views/data_win.h"
#include "widgets/my_status_bar.h"

namespace {

class Polling : public Frame {
protected:
    /// A window with macro 1 polling `MEAS?` every `every` ms and macro 2 sending once, its
    /// serial connection open (CR LF ends lines).
    void StartWith(int every)
    {
        SetupRecord r = ::Setup;
        r.macros[0] = {"", "MEAS?", every};
        r.macros[1] = {"Identify", "*IDN?", 0};
        r.eos = 2;
        Store(r);
        Start();
        Command(ID_OPEN);
        ASSERT_TRUE(IsOpen());
    }
    /// Pumps events (and ticks) until the device has been sent `count` more polls; what
    /// came is in `got`.
    bool WaitForPolls(int count)
    {
        const size_t want = got.size() + count * poll_line.size();
        return PumpUntil([&] {
            Tick();
            got += pty.ReceiveAll(10);
            return got.size() >= want;
        });
    }
    /// Pumps events and ticks for `ms` and returns what the device was sent meanwhile.
    std::string SentDuring(int ms)
    {
        std::string sent;
        PumpUntil(
            [&] {
                Tick();
                sent += pty.ReceiveAll(10);
                return false;
            },
            ms);
        return sent;
    }
    bool MenuEnabled(int id) { return frame->GetMenuBar()->FindItem(id)->IsEnabled(); }
    wxString PollField() { return frame->GetMyStatusBar()->GetPollingText(); }

    const std::string poll_line = "MEAS?\r\n";
    std::string got;
};

TEST_F(Polling, APollWaitsForItsAnswerBeforeTheNextGoesOut)
{
    StartWith(20);
    EXPECT_FALSE(MenuEnabled(ID_STOP_POLLING));
    Command(ID_MACRO_FIRST);
    ASSERT_TRUE(WaitForPolls(1));
    EXPECT_EQ(got, poll_line);
    EXPECT_EQ(PollField(), "Polling MEAS? every 20 ms");
    EXPECT_TRUE(MenuEnabled(ID_STOP_POLLING));
    // Unanswered, nothing more goes out for many periods (the answer may take a second).
    EXPECT_EQ(SentDuring(300), "");
    EXPECT_TRUE(ActiveTab().GetMacroCommands().GetScheduler().IsWaiting());
    // Each answer lets the next poll go.
    for (int i = 0; i < 3; ++i) {
        pty.Send("+1.0E+00\r\n");
        ASSERT_TRUE(WaitForPolls(1)) << i;
    }
    EXPECT_EQ(got, poll_line + poll_line + poll_line + poll_line);
    EXPECT_EQ(ActiveTab().GetMacroCommands().GetScheduler().GetSent(), 4);
}

TEST_F(Polling, AQuickPollIsNotHeldBackByThePaceOfDrawing)
{
    // Drawings while data streams are ~100 ms apart; a poll every 20 ms answered at once
    // must still go out about every 20 ms (its answer is taken as it comes), and each
    // answer is still shown. Only real timers run here (no test ticks, which would take
    // the answers themselves).
    StartWith(20);
    Command(ID_MACRO_FIRST);
    const int polls = 15;
    int answered = 0;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil(
        [&] {
            got += pty.ReceiveAll(2);
            while (got.size() >= poll_line.size() * (answered + 1) && answered < polls) {
                pty.Send("+1.0E+00\r\n");
                ++answered;
            }
            return answered == polls;
        },
        10000)) << answered << " answered";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // Held to the drawing pace, 15 polls would take at least 1.4 s.
    EXPECT_LT(took.count(), 1000);
    const size_t shown = polls * std::string("+1.0E+00\r\n").size();
    EXPECT_TRUE(
        PumpUntil([&] { return ActiveTab().GetView()->GetDataWin()->GetPageEnd() >= shown; }));
}

TEST_F(Polling, AMissingAnswerTimesOutAndPollingGoesOn)
{
    StartWith(20);
    Command(ID_MACRO_FIRST);
    ASSERT_TRUE(WaitForPolls(2)); // the second after the first's answer time ran out
    EXPECT_EQ(got, poll_line + poll_line);
    EXPECT_GE(ActiveTab().GetMacroCommands().GetScheduler().GetTimedOut(), 1);
}

/// The answer field while polling at an interval: the instrument answers each poll after a
/// few ms, and the window ticks at its own pace (its real timer).
class PollingAnswerField : public Polling, public testing::WithParamInterface<int> {};

TEST_P(PollingAnswerField, ShowsTheLastAnswersTimeNotWaiting)
{
    StartWith(GetParam());
    frame->GetTicker()->Start(-1, wxTIMER_CONTINUOUS);
    Command(ID_MACRO_FIRST);
    const int polls = 5;
    int answered = 0;
    bool timed = false; // the field has shown an answer time
    int waiting_after = 0; // looks at the field that said "waiting" after that
    ASSERT_TRUE(PumpUntil(
        [&] {
            got += pty.ReceiveAll(2);
            if (got.size() >= poll_line.size() * (answered + 1)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                pty.Send("+1.0E+00\r\n");
                ++answered;
            }
            const wxString text = frame->GetMyStatusBar()->GetAnswerText();
            if (timed && text == "Answer: waiting")
                ++waiting_after;
            timed = timed || (text.StartsWith("Answer: ") && text != "Answer: waiting");
            return answered > polls;
        },
        polls * GetParam() + 15000))
        << answered << " answered";
    EXPECT_TRUE(timed) << "the field never showed an answer time";
    EXPECT_EQ(waiting_after, 0) << "every poll was answered";
    // Once polling stops, the field shows the last answer's time.
    Command(ID_STOP_POLLING);
    EXPECT_TRUE(PumpUntil([&] {
        return frame->GetMyStatusBar()->GetAnswerText() ==
               FormatAnswerTime(std::chrono::duration<double, std::milli>(
                                    ActiveTab().GetConnection().GetAnswerTime()).count());
    }));
}

INSTANTIATE_TEST_SUITE_P(Intervals, PollingAnswerField, testing::Values(50, 200, 1000),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Every" + std::to_string(info.param) + "ms";
                         });

/// Each way polling stops: nothing more goes out, the status bar and the menu say so.
struct StopCase {
    const char* name;
    void (*stop)(Polling& test);
};

class PollingStops : public Polling, public testing::WithParamInterface<StopCase> {
public:
    void PressMacroAgain() { Command(ID_MACRO_FIRST); }
    void StopFromTheMenu() { Command(ID_STOP_POLLING); }
    void CloseTheConnection() { Command(ID_CLOSE); }
    void LoseTheDevice()
    {
        pty.CloseMaster();
        PumpUntil([&] {
            Tick();
            return !IsOpen();
        });
    }
    void EmptyTheSlot()
    {
        ::Setup.macros[0] = Macro();
        ActiveTab().GetMacroCommands().UpdateMenu();
    }
};

TEST_P(PollingStops, NothingMoreIsSent)
{
    StartWith(20);
    Command(ID_MACRO_FIRST);
    ASSERT_TRUE(WaitForPolls(1));
    pty.Send("1\r\n");
    ASSERT_TRUE(WaitForPolls(1));
    GetParam().stop(*this);
    EXPECT_FALSE(ActiveTab().GetMacroCommands().IsPolling());
    EXPECT_EQ(PollField(), "");
    EXPECT_FALSE(MenuEnabled(ID_STOP_POLLING));
    if (std::string(GetParam().name) != "LoseTheDevice") {
        pty.Send("2\r\n"); // the answer to the last poll
        EXPECT_EQ(SentDuring(300), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryStop, PollingStops,
    testing::Values(
        StopCase{"PressMacroAgain", [](Polling& t) { static_cast<PollingStops&>(t).PressMacroAgain(); }},
        StopCase{"StopFromTheMenu", [](Polling& t) { static_cast<PollingStops&>(t).StopFromTheMenu(); }},
        StopCase{"CloseTheConnection",
                 [](Polling& t) { static_cast<PollingStops&>(t).CloseTheConnection(); }},
        StopCase{"LoseTheDevice", [](Polling& t) { static_cast<PollingStops&>(t).LoseTheDevice(); }},
        StopCase{"EmptyTheSlot", [](Polling& t) { static_cast<PollingStops&>(t).EmptyTheSlot(); }}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(Polling, AnotherPollingMacroTakesOverAndAOnceMacroStillSendsOnce)
{
    StartWith(20);
    ::Setup.macros[2] = {"Volts", "READ?", 40};
    ActiveTab().GetMacroCommands().UpdateMenu();
    Command(ID_MACRO_FIRST);
    ASSERT_TRUE(WaitForPolls(1));
    Command(ID_MACRO_FIRST + 2); // one poll at a time: READ? replaces MEAS?
    EXPECT_EQ(PollField(), "Polling Volts every 40 ms");
    EXPECT_EQ(ActiveTab().GetMacroCommands().GetPolledSlot(), 2);
    ASSERT_TRUE(PumpUntil([&] {
        got += pty.ReceiveAll(10);
        return got.size() >= poll_line.size() + 7;
    }));
    EXPECT_EQ(got, poll_line + "READ?\r\n");
    Command(ID_MACRO_FIRST + 1);
    ASSERT_TRUE(PumpUntil([&] {
        got += pty.ReceiveAll(10);
        return got.size() >= poll_line.size() + 14;
    }));
    EXPECT_EQ(got, poll_line + "READ?\r\n*IDN?\r\n");
    EXPECT_TRUE(ActiveTab().GetMacroCommands().IsPolling());
}

/// Polling through a network port: raw TCP and RFC 2217, each through a real ser2net in
/// front of a pseudo-terminal that plays the instrument.
class NetworkPolling : public Polling, public testing::WithParamInterface<bool> {};

TEST_P(NetworkPolling, APollWaitsForItsAnswerAndStopsWithTheConnection)
{
    if (FindSer2net().empty())
        GTEST_SKIP() << "ser2net is not installed (Debian package ser2net)";
    Ser2netServer server(GetParam());
    ASSERT_TRUE(server.Start()) << server.error();
    SetupRecord r = ::Setup;
    r.winport = server.Name();
    r.macros[0] = {"", "MEAS?", 20};
    r.eos = 2;
    Store(r);
    Start();
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen()) << frame->GetMessageText();
    Command(ID_MACRO_FIRST);
    std::string sent;
    auto waitFor = [&](size_t polls) {
        return PumpUntil([&] {
            Tick();
            sent += server.pty().ReceiveAll(10);
            return sent.size() >= polls * poll_line.size();
        });
    };
    ASSERT_TRUE(waitFor(1));
    // Unanswered, the next poll waits.
    PumpUntil([&] { Tick(); sent += server.pty().ReceiveAll(10); return false; }, 300);
    EXPECT_EQ(sent, poll_line);
    for (int i = 2; i <= 4; ++i) {
        server.pty().Send("+1.5E+00\r\n");
        ASSERT_TRUE(waitFor(i)) << i;
    }
    EXPECT_EQ(sent, poll_line + poll_line + poll_line + poll_line);
    EXPECT_EQ(ActiveTab().GetMacroCommands().GetScheduler().GetTimedOut(), 0);
    Command(ID_CLOSE);
    EXPECT_FALSE(ActiveTab().GetMacroCommands().IsPolling());
    EXPECT_EQ(PollField(), "");
}

INSTANTIATE_TEST_SUITE_P(RawAndRfc2217, NetworkPolling, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Rfc2217" : "Socket");
                         });

TEST_F(Polling, WithoutAConnectionNothingIsPolledAndTheWindowSaysWhy)
{
    SetupRecord r = ::Setup;
    r.macros[0] = {"", "MEAS?", 500};
    Store(r);
    Start();
    Command(ID_MACRO_FIRST);
    EXPECT_FALSE(ActiveTab().GetMacroCommands().IsPolling());
    EXPECT_EQ(frame->GetMessageText(), "Macro 1 was not polled: no connection is open");
    EXPECT_EQ(PollField(), "");
}

} // namespace
