// The GPIB side of the main window, through the real loader: the start-up probe, -x, the
// "GPIB" page and a query answered by the simulated instrument.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>
#include <wx/notebook.h>

#include "app/frame_fixture.h"
#include "io/gpib_test_process.h"
#include "views/chart_data.h"
#include "views/chart_pane.h"
#include "views/chart_view.h"
#include "widgets/my_status_bar.h"

namespace {

// Drives the main window against a simulated GPIB library, or with none, and checks the notebook
// page, the connection, polling, the chart and the saved settings. Each test picks its library
// before Start(), because the probe that decides whether the page exists runs at start-up. After
// that a test typically selects page 1, connects, sends a line or starts a macro, and calls Tick()
// until the answer reaches the view, as the fixture has stopped the receive timer. The probe
// switch is a global shared by the tests, so the tear-down sets it again.
class GpibPage : public Frame {
protected:
    wxNotebook* Notebook() { return static_cast<wxNotebook*>(frame->FindWindow(ID_NOTEBOOK)); }
    void TearDown() override
    {
        gpib_probe = true;
        Frame::TearDown();
    }
};

TEST_F(GpibPage, BoardThatAnswersGetsItsPageAndAnswersAQuery)
{
    GPIB_WITH_SIMULATOR();
    Start();
    ASSERT_EQ(Notebook()->GetPageCount(), 2u);
    EXPECT_EQ(Notebook()->GetPageText(1), "GPIB");

    Notebook()->SetSelection(1); // sends the page-changed event
    PumpEvents();
    EXPECT_EQ(Field(1), "Adr: (1,0) to:100ms GPIB1"); // the settings record starts at 100 ms
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    EXPECT_EQ(Field(2), "Connected");

    // "Auto read" is on after an open: the tick polls the instrument's answer.
    SendLine("*IDN?");
    ASSERT_TRUE(PumpUntil(
        [&] {
            Tick();
            return ActiveTab().GetView()->GetDataLength() > 0;
        },
        5000));
    std::string answer(ActiveTab().GetView()->GetDataLength(), '\0');
    size_t pos = 0;
    ActiveTab().GetView()->ReadData(&answer[0], answer.size(), pos);
    EXPECT_NE(answer.find(","), std::string::npos) << answer; // maker,model,serial,version
    // The same command closes a connection that is open.
    Command(ID_CONNECT);
    EXPECT_FALSE(IsOpen());
}

TEST_F(GpibPage, AMacroPollsTheInstrumentAndEachPollWaitsForItsAnswer)
{
    GPIB_WITH_SIMULATOR();
    SetupRecord r = ::Setup;
    // The last value is the poll interval in milliseconds, which the polling text below repeats.
    r.macros[0] = {"", "MEAS?", 50};
    Store(r);
    Start();
    Notebook()->SetSelection(1);
    PumpEvents();
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    Command(ID_MACRO_FIRST);
    EXPECT_EQ(frame->GetMyStatusBar()->GetPollingText(), "Polling MEAS? every 50 ms");
    // The tick reads the answers ("Auto read"); each one lets the next poll go.
    auto answers = [&] {
        std::string data(ActiveTab().GetView()->GetDataLength(), '\0');
        size_t pos = 0;
        ActiveTab().GetView()->ReadData(&data[0], data.size(), pos);
        // Counts line feeds, so an answer that has come in only partly is not counted yet.
        return static_cast<long>(std::count(data.begin(), data.end(), '\n'));
    };
    ASSERT_TRUE(PumpUntil(
        [&] {
            Tick();
            return answers() >= 4;
        },
        8000));
    Command(ID_STOP_POLLING);
    const PollScheduler& polls = ActiveTab().GetMacroCommands().GetScheduler();
    // Every poll but perhaps the last was answered before the next went out.
    EXPECT_EQ(polls.GetTimedOut(), 0);
    // No tick runs between these two checks, so both see the same count: with 4 answers in the
    // view, 4 or 5 polls may have been sent, the fifth being one that was still unanswered at the
    // stop.
    EXPECT_GE(polls.GetSent(), answers());
    EXPECT_LE(polls.GetSent(), answers() + 1);
    EXPECT_FALSE(ActiveTab().GetMacroCommands().IsPolling());
}

TEST_F(GpibPage, TheChartTakesTheMetersReadingsNotItsIdentification)
{
    GPIB_WITH_SIMULATOR();
    SetupRecord r = ::Setup;
    r.macros[0] = {"", "MEAS?", 50};
    r.chart = true;
    Store(r);
    Start();
    Notebook()->SetSelection(1);
    PumpEvents();
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    auto lines = [&] {
        std::string data(ActiveTab().GetView()->GetDataLength(), '\0');
        size_t pos = 0;
        ActiveTab().GetView()->ReadData(&data[0], data.size(), pos);
        return static_cast<size_t>(std::count(data.begin(), data.end(), '\n'));
    };
    // "VANTRI,GPIB SIMULATED METER,1,1.0": numbers, but no reading.
    SendLine("*IDN?");
    // The identification must be in whole before the macro starts, so that exactly one line in the
    // view is known not to be a reading.
    ASSERT_TRUE(PumpUntil([&] { Tick(); return lines() == 1; }, 5000));
    Command(ID_MACRO_FIRST);
    // One identification and at least four readings.
    ASSERT_TRUE(PumpUntil([&] { Tick(); return lines() >= 5; }, 8000));
    Command(ID_STOP_POLLING);
    // The condition never holds, so this ticks for the full 300 ms and its false result is
    // ignored. Without it an answer still under way could be missing from the counts compared
    // below.
    PumpUntil([&] { Tick(); return false; }, 300); // the last poll's answer
    const ChartData& data = ActiveTab().GetChartPane()->GetChart()->GetData();
    ASSERT_EQ(data.SeriesCount(), 1u) << data.Describe();
    // All lines but the identification became points: 5 lines give 4.
    EXPECT_EQ(data.Series(0).Size(), lines() - 1) << data.Describe();
}

TEST_F(GpibPage, TheStartUpProbeAddressesNoInstrument)
{
    GPIB_WITH_SIMULATOR(gpib_test::SimLogSetting());
    Start();
    ASSERT_EQ(Notebook()->GetPageCount(), 2u); // the board answered
    // Only the board was asked: no descriptor for an instrument, nothing on the bus.
    for (const char* call : {"ibdev", "ibln", "ibloc", "ibclr", "ibcmd", "ibwrta", "ibsic",
                             "ibsre", "ibrsp", "ibonl"})
        EXPECT_TRUE(gpib_test::SimCalls(call).empty()) << call;
    // A log with entries shows that the empty results above mean the calls were not made, not that
    // nothing was recorded.
    EXPECT_FALSE(gpib_test::SimLog().empty());
}

TEST_F(GpibPage, ASlowWriteNeitherStopsTheSendingNorTheProgram)
{
    GPIB_WITH_SIMULATOR("GPIB_SIM_WRITE_DELAY_MS=400");
    Start();
    Notebook()->SetSelection(1);
    PumpEvents();
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    SendLine("MEAS:VOLT:DC"); // 12 characters and the line feed
    EXPECT_EQ(frame->GetMessageText(), "");
    // Sent without a tick in between, while the delayed first write may still be running.
    SendLine("*IDN?");
    EXPECT_EQ(frame->GetMessageText(), "");
    ASSERT_TRUE(PumpUntil(
        [&] {
            Tick();
            // 34 is the length of the identification below with its line feed.
            return ActiveTab().GetView()->GetDataLength() >= 34;
        },
        5000));
    std::string answer(ActiveTab().GetView()->GetDataLength(), '\0');
    size_t pos = 0;
    ActiveTab().GetView()->ReadData(&answer[0], answer.size(), pos);
    // Comparing the whole view also shows that the first command, which is no query, added nothing
    // to it.
    EXPECT_EQ(answer, "VANTRI,GPIB SIMULATED METER,1,1.0\n");
    EXPECT_EQ(frame->GetMessageText(), "");
}

TEST_F(GpibPage, AConnectionOpenOnTheGpibPageIsReopenedThereAtTheNextStart)
{
    GPIB_WITH_SIMULATOR();
    Start();
    Notebook()->SetSelection(1);
    PumpEvents();
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    // Closing saves the settings and clears the frame pointer, so the second Start() builds a new
    // window from the same file.
    CloseWindow();
    SetupRecord saved;
    ASSERT_TRUE(LoadSettingsFile(settings_file, saved));
    EXPECT_TRUE(saved.connect);
    EXPECT_EQ(saved.connpage, 1);

    Start();
    EXPECT_EQ(Notebook()->GetSelection(), 1);
    // Compares pointers: the connection's panel must be the notebook page itself.
    EXPECT_EQ(ActiveTab().GetConnection().GetPanel(), Notebook()->GetPage(1));
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(Field(1), "Adr: (1,0) to:100ms GPIB1");
    EXPECT_EQ(Field(2), "Connected");
    EXPECT_FALSE(ActiveTab().GetSerialPanel()->IsOpen()); // the serial port is left alone
}

TEST_F(GpibPage, AGpibConnectionWithoutABoardNowIsNotReplacedByTheSerialPort)
{
    GPIB_WITHOUT_LIBRARY();
    SetupRecord stored = ::Setup;
    stored.connect = true;
    stored.connpage = 1;
    Store(stored);
    Start();
    // The fixture's pseudo-terminal could be opened as the serial port, so a closed connection
    // here shows that there was no fallback to it.
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(frame->GetMessageText(), "The GPIB connection of the last session was not "
                                       "reopened: no GPIB board was found");
}

TEST_F(GpibPage, NoLibraryMeansNoPageAndNothingElseChanges)
{
    GPIB_WITHOUT_LIBRARY();
    Start();
    EXPECT_EQ(Notebook()->GetPageCount(), 1u);
    Command(ID_CONNECT);
    EXPECT_TRUE(IsOpen()); // the serial side works as ever
}

TEST_F(GpibPage, WithoutTheProbeNoGpibCodeRuns)
{
    // The body runs in a child process that has the simulator, so a library that cannot be found
    // is not what keeps the page away. The parent only starts the child and returns.
    if (gpib_test::ChildKind() != "simulator") {
        gpib_test::RunCurrentTestInChild(gpib_test::Library::simulator);
        return;
    }
    gpib_probe = false; // -x
    Start();
    EXPECT_EQ(Notebook()->GetPageCount(), 1u);
    // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in the process,
    // so the check cannot cause what it tests for.
    EXPECT_EQ(dlopen("libgpib.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr); // never loaded
}

TEST_F(GpibPage, AnswerTimeCoversTheInstrumentsDelay)
{
    GPIB_WITH_SIMULATOR("GPIB_SIM_DELAY_MS=80");
    Start();
    Notebook()->SetSelection(1);
    PumpEvents();
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    SendLine("*IDN?");
    // Checked before the first tick, while no answer can have been read.
    EXPECT_EQ(frame->GetMyStatusBar()->GetAnswerText(), "Answer: waiting");
    ASSERT_TRUE(PumpUntil(
        [&] {
            Tick();
            // The time stays negative until an answer has been measured.
            return ActiveTab().GetConnection().GetAnswerTime().count() >= 0;
        },
        5000));
    // The simulated instrument takes 80 ms over each transfer: the read of its answer too.
    EXPECT_GE(ActiveTab().GetConnection().GetAnswerTime(), std::chrono::milliseconds(80));
    // The expected text is formatted from the measured time itself, so it matches whether the
    // answer took 80 ms or longer.
    EXPECT_EQ(frame->GetMyStatusBar()->GetAnswerText(),
              FormatAnswerTime(std::chrono::duration<double, std::milli>(
                                   ActiveTab().GetConnection().GetAnswerTime()).count()));
    EXPECT_GT(ActiveTab().GetView()->GetDataLength(), 0u);
}

} // namespace
