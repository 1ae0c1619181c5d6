// The chart in the main window: View › Chart, the numbers of received lines, and
// File › Export chart data...
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/menu.h>

#include "app/frame_fixture.h"
#include "views/chart_data.h"
#include "views/chart_pane.h"
#include "views/chart_view.h"

namespace {

class FrameChart : public Frame {
protected:
    ChartView* Chart() { return ActiveTab().GetChartPane()->GetChart(); }
    bool Checked(int id) { return frame->GetMenuBar()->FindItem(id)->IsChecked(); }
};

/// The chart panes below `window`.
int ChartPanesBelow(wxWindow* window)
{
    int n = dynamic_cast<ChartPane*>(window) ? 1 : 0;
    for (wxWindow* child : window->GetChildren())
        n += ChartPanesBelow(child);
    return n;
}

TEST_F(FrameChart, ViewChartShowsThePaneAndTheChoiceIsStored)
{
    Store(::Setup);
    Start();
    // A chart never shown costs nothing at the start: its pane is made when first needed.
    EXPECT_EQ(ChartPanesBelow(frame), 0);
    EXPECT_FALSE(ActiveTab().GetChartPane()->IsShown());
    EXPECT_FALSE(Checked(ID_CHART));
    Command(ID_CHART, true);
    EXPECT_TRUE(ActiveTab().GetChartPane()->IsShown());
    EXPECT_TRUE(::Setup.chart);
    EXPECT_TRUE(Checked(ID_CHART));
    EXPECT_EQ(ChartPanesBelow(frame), 1);
    // The pane stands beside the output view, which keeps a usable width.
    EXPECT_GT(ActiveTab().GetChartPane()->GetSize().x, 150);
    EXPECT_GT(ActiveTab().GetView()->GetSize().x, 150);
    frame->Close(true);
    frame = nullptr;
    PumpEvents();
    SetupRecord stored;
    ASSERT_TRUE(LoadSettingsFile(settings_file, stored));
    EXPECT_TRUE(stored.chart);

    ::Setup = stored;
    Start();
    EXPECT_TRUE(ActiveTab().GetChartPane()->IsShown());
    EXPECT_TRUE(Checked(ID_CHART));
    Command(ID_CHART, false);
    EXPECT_FALSE(ActiveTab().GetChartPane()->IsShown());
    EXPECT_FALSE(::Setup.chart);
}

TEST_F(FrameChart, ReceivedLinesFeedTheChartOnlyWhileItIsShown)
{
    ::Setup.chartall = true; // every line, not only the answers to polls
    Store(::Setup);
    Start();
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    Receive("1.5\r\n");
    EXPECT_TRUE(Chart()->GetData().IsEmpty()) << "a hidden chart takes nothing";
    Command(ID_CHART, true);
    const int64_t before = ArrivalClockMs();
    Receive("+1.2E+00,3.4\r\n");
    Receive("-2.5e-1\r\nOK\r\n");
    const int64_t after = ArrivalClockMs();
    // What assistive tools read follows with the next drawing (a few tens of milliseconds).
    const wxString described = "Series 1: 2 points, last -0.25; Series 2: 1 point, last 3.4";
    EXPECT_TRUE(PumpUntil([&] {
        Tick();
        return Chart()->GetDescription() == described;
    })) << Chart()->GetDescription();
    const ChartSeries& first = Chart()->GetData().Series(0);
    ASSERT_EQ(first.Size(), 2u);
    for (int64_t t : first.t) { // the receive thread's arrival stamps
        EXPECT_GE(t, before);
        EXPECT_LE(t, after);
    }
    Command(ID_CLEAR_CHART);
    EXPECT_TRUE(Chart()->GetData().IsEmpty());
    EXPECT_EQ(Chart()->GetDescription(), "No points");
}

TEST_F(FrameChart, ByDefaultOnlyThePollsAnswersAreChartedAndChartEveryAnswerTakesAll)
{
    SetupRecord r = ::Setup;
    r.chart = true;
    r.eos = 2;
    r.macros[0] = {"", "MEAS?", 50};
    Store(r);
    Start();
    EXPECT_FALSE(Checked(ID_CHART_EVERY));
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    const std::string identity = "VANTRI,Simulated Instrument,0,1.0\r\n";
    // *IDN? typed, then MEAS? polled: only the readings become points.
    SendLine("*IDN?");
    ASSERT_EQ(pty.Receive(7), "*IDN?\r\n");
    Receive(identity);
    Command(ID_MACRO_FIRST);
    for (const char* reading : {"+5.000000E+00\r\n", "+5.250000E+00\r\n", "+4.75E+00\r\n"}) {
        std::string poll; // the next poll goes out with the window's timer
        ASSERT_TRUE(PumpUntil([&] {
            poll += pty.ReceiveAll(10);
            return poll.size() >= 7;
        }));
        ASSERT_EQ(poll, "MEAS?\r\n");
        Receive(reading);
    }
    Command(ID_STOP_POLLING);
    const ChartData& data = Chart()->GetData();
    ASSERT_EQ(data.SeriesCount(), 1u);
    EXPECT_EQ(data.Series(0).v, (std::vector<double>{5.0, 5.25, 4.75}));

    // Chart every answer: the identification's numbers are points too, and the choice is
    // kept.
    Command(ID_CHART_EVERY, true);
    EXPECT_TRUE(::Setup.chartall);
    EXPECT_TRUE(Checked(ID_CHART_EVERY));
    Command(ID_CLEAR_CHART);
    SendLine("*IDN?");
    ASSERT_EQ(pty.Receive(7), "*IDN?\r\n");
    Receive(identity);
    ASSERT_EQ(data.SeriesCount(), 2u);
    EXPECT_EQ(data.Series(0).v, std::vector<double>{0});
    EXPECT_EQ(data.Series(1).v, std::vector<double>{1.0});
    CloseWindow();
    SetupRecord stored;
    ASSERT_TRUE(LoadSettingsFile(settings_file, stored));
    EXPECT_TRUE(stored.chartall);
}

TEST_F(FrameChart, ExportWritesTheChartAsCsvAndSaysWhyItCannot)
{
    ::Setup.chart = true;
    ::Setup.chartall = true; // every line, not only the answers to polls
    Store(::Setup);
    Start();
    // Nothing to export yet: said, and no dialog.
    bool asked = false;
    frame->SetFileSelector([&](const wxString&, const wxString&, const wxString&, const wxString&,
                               const wxString&, int) {
        asked = true;
        return wxString();
    });
    Command(ID_EXPORT_CHART);
    EXPECT_FALSE(asked);
    EXPECT_EQ(frame->GetMessageText(), "The chart has no points to export");

    Command(ID_OPEN);
    Receive("1.25,7\r\n2.5\r\n");
    const std::string path = dir.file("chart.csv");
    frame->SetFileSelector([&](const wxString&, const wxString&, const wxString& file,
                               const wxString& ext, const wxString&, int) {
        EXPECT_EQ(file, "chart.csv");
        EXPECT_EQ(ext, "csv");
        return wxString(path);
    });
    Command(ID_EXPORT_CHART);
    EXPECT_EQ(frame->GetMessageText(), "Exported the chart data to " + path);
    const std::string csv = ReadFileBytes(path);
    const ChartSeries& s = Chart()->GetData().Series(0);
    ASSERT_EQ(s.Size(), 2u);
    EXPECT_EQ(csv, "time,Series 1,Series 2\r\n" + ChartData::FormatTime(s.t[0]) + ",1.25,7\r\n" +
                       ChartData::FormatTime(s.t[1]) + ",2.5,\r\n");

    // A folder that is not there, and a device that takes nothing: said in the message line;
    // the old file is kept.
    EXPECT_EQ(ActiveTab().GetFileCommands().ExportChart(dir.file("missing/chart.csv")), -2);
    EXPECT_EQ(frame->GetMessageText().Left(15), "Cannot save to ");
    EXPECT_EQ(ActiveTab().GetFileCommands().ExportChart("/dev/full"), -3);
    EXPECT_EQ(frame->GetMessageText(),
              "Exporting the chart to /dev/full failed: No space left on device");
    EXPECT_EQ(ReadFileBytes(path), csv);
}

} // namespace
