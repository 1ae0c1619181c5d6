// View > Show Sent: what went out (typed lines, pasted lines, macros, raw keys, the start of a
// file send) stands in the output view on rows of its own, marked with "> " and on a ground of
// their own, and in "Save with timestamps"; the data log, "Save as" and the chart keep the
// received bytes alone.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>

#include "app/frame_fixture.h"
#include "views/chart_data.h"
#include "views/chart_pane.h"
#include "views/chart_view.h"
#include "views/data_win.h"

namespace {

class ShowSent : public Frame {
protected:
    /// The output view's rows as drawn now.
    std::string Shown()
    {
        ActiveTab().GetView()->RefreshView();
        return ActiveTab().GetView()->GetDataWin()->GetPageText();
    }
    /// The colour drawn at (x, y) of the output view's page.
    wxColour PixelAt(int x, int y)
    {
        const wxImage image = ActiveTab().GetView()->GetDataWin()->GetBacking().ConvertToImage();
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }
    /// The pixel at the right end of text row `row`, past its characters.
    wxColour RowGround(int row)
    {
        wxDataWin* win = ActiveTab().GetView()->GetDataWin();
        return PixelAt(win->GetBacking().GetWidth() - 3, row * win->GetCharSize().y + 2);
    }
    /// Sends `line` typed in the console; the device reads it.
    void Typed(const wxString& line, const std::string& as_sent)
    {
        SendLine(line);
        ASSERT_EQ(pty.Receive(as_sent.size()), as_sent);
    }
    bool MenuChecked(int id) { return frame->GetMenuBar()->IsChecked(id); }
    /// Plays `bytes` as the device and runs ticks until the view holds them (the notes of
    /// what was sent do not count: typed keys may be put in meanwhile).
    void Answer(const std::string& bytes)
    {
        auto received = [&] {
            const DataBuffer& buffer = ActiveTab().GetView()->GetBuffer();
            return buffer.ReceivedIn(0, buffer.GetLength());
        };
        const uint64_t want = received() + bytes.size();
        pty.Send(bytes);
        ASSERT_TRUE(PumpUntil([&] {
            Tick();
            return received() >= want;
        }));
    }
};

const wxColour sent_ground(226, 238, 250);

TEST_F(ShowSent, OffByDefaultThenAMenuItemKeptInTheSettings)
{
    Start();
    wxMenuItem* item = frame->GetMenuBar()->FindItem(ID_SHOW_SENT);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabelText(), "Show Sent");
    EXPECT_TRUE(item->IsCheckable());
    EXPECT_FALSE(item->IsChecked());
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    ActiveTab().GetSerialPanel()->SetEosIndex(2);
    Typed("*IDN?", "*IDN?\r\n");
    Receive("ACME,0,1.0\r\n");
    EXPECT_EQ(ActiveTab().GetView()->GetDataLength(), 12u) << "nothing but what was received";
    EXPECT_EQ(Shown(), "ACME,0,1.0");

    Command(ID_SHOW_SENT, true);
    EXPECT_TRUE(::Setup.showsent);
    EXPECT_TRUE(MenuChecked(ID_SHOW_SENT));
    CloseWindow();
    SetupRecord stored;
    ASSERT_TRUE(LoadSettingsFile(settings_file, stored));
    EXPECT_TRUE(stored.showsent);
    ::Setup = stored;
    Start();
    EXPECT_TRUE(MenuChecked(ID_SHOW_SENT));
    Command(ID_SHOW_SENT, false);
    EXPECT_FALSE(::Setup.showsent);
}

TEST_F(ShowSent, EveryWayOfSendingGetsAMarkedRowThatOnlyTheTimestampedSaveKeeps)
{
    SetupRecord r = ::Setup;
    r.showsent = true;
    r.eos = 2;
    r.chart = true;
    r.chartall = true;
    r.macros[0] = {"Identify", "*IDN?", 0};
    Store(r);
    Start();
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    const std::string log = dir.file("log.dat");
    frame->SetFileSelector([&](const wxString&, const wxString&, const wxString&,
                               const wxString&, const wxString&, int) { return wxString(log); });
    ASSERT_EQ(ActiveTab().GetFileCommands().StartLog(), 0);

    Answer("power on"); // a row not ended yet: the sent row still starts a row of its own
    Typed("*IDN?", "*IDN?\r\n");
    Answer("ACME,0,1.0\r\n");
    Command(ID_MACRO_FIRST);
    ASSERT_EQ(pty.Receive(7), "*IDN?\r\n");
    Answer("2.5\r\n");
    ActiveTab().GetConsole()->InsertPasted("V1\nV2\n"); // a paste: each line
    ASSERT_EQ(pty.Receive(8), "V1\r\nV2\r\n");
    // cooked hex: the bytes, odd ones as $XX
    ActiveTab().GetSerialPanel()->SetInputMode(InputMode::CookedHex);
    Typed("A$07", "A\x07\r\n");
    // raw: the keys up to the answer share a row
    ActiveTab().GetSerialPanel()->SetInputMode(InputMode::Raw);
    Choice(ID_INPUT_MODE, 2, "raw");
    Key('o');
    Key('k');
    ASSERT_EQ(pty.Receive(2), "ok");
    Answer("7\r\n");
    const std::string file = dir.file("f.txt");
    WriteFileBytes(file, "abc");
    EXPECT_EQ(ActiveTab().GetFileCommands().SendFile(file), 0);
    ASSERT_EQ(pty.Receive(3), "abc");
    ActiveTab().GetFileCommands().StopLog();
    // Room for every row whatever the message line and the panels take of the window.
    frame->SetSize(frame->GetSize().x, 900);
    wxDataWin* page = ActiveTab().GetView()->GetDataWin();
    ASSERT_TRUE(PumpUntil([&] {
        frame->Layout();
        return page->GetSize().y >= 14 * page->GetCharSize().y;
    }));

    EXPECT_EQ(Shown(), "power on\n"
                       "> *IDN?\n"
                       "ACME,0,1.0\n"
                       "> *IDN?\n"
                       "2.5\n"
                       "> V1\n"
                       "> V2\n"
                       "> A$07\n"
                       "> ok\n"
                       "7\n"
                       "> Sending file f.txt (3 bytes)");
    // The sent rows stand on a ground of their own, the received ones on white.
    EXPECT_EQ(RowGround(0), *wxWHITE);
    EXPECT_EQ(RowGround(1), sent_ground);
    EXPECT_EQ(RowGround(2), *wxWHITE);
    EXPECT_EQ(RowGround(8), sent_ground);
    // So do their bytes in the hex view: the note's first byte (the row end after
    // "power on") and the received byte before it.
    Command(ID_VIEW_HEX);
    ActiveTab().GetView()->RefreshView();
    wxDataWin* win = ActiveTab().GetView()->GetDataWin();
    const unsigned per_row = win->BytesPerLine();
    ASSERT_GT(per_row, 8u);
    const int right_of_cell = win->TextLeft() + win->GetCellWidth() - 2;
    EXPECT_EQ(PixelAt(right_of_cell + 8 * win->GetCellWidth(), 2), sent_ground);
    EXPECT_EQ(PixelAt(right_of_cell + 7 * win->GetCellWidth(), 2), *wxWHITE);

    // Received bytes only: the log, "Save as", a saved selection and the chart.
    const std::string received = "power onACME,0,1.0\r\n2.5\r\n7\r\n";
    EXPECT_EQ(ReadFileBytes(log), received);
    ASSERT_EQ(ActiveTab().GetFileCommands().SaveOutput(dir.file("plain.dat")), 0);
    EXPECT_EQ(ReadFileBytes(dir.file("plain.dat")), received);
    const uint64_t all = ActiveTab().GetView()->GetDataLength();
    ASSERT_EQ(ActiveTab().GetFileCommands().SaveOutput(dir.file("part.dat"), 4, all), 0);
    EXPECT_EQ(ReadFileBytes(dir.file("part.dat")), received.substr(4));
    const ChartData& points = ActiveTab().GetChartPane()->GetChart()->GetData();
    ASSERT_EQ(points.SeriesCount(), 2u);
    EXPECT_EQ(points.Series(0).v, (std::vector<double>{0, 2.5, 7}));
    EXPECT_EQ(points.Series(1).v, std::vector<double>{1.0});

    // "Save with timestamps" holds the sent rows, each with its time.
    ASSERT_EQ(ActiveTab().GetFileCommands().SaveWithTimestamps(dir.file("times.txt")), 0);
    const std::string timed = ReadFileBytes(dir.file("times.txt"));
    std::vector<std::string> rows;
    for (size_t at = 0; at < timed.size();) {
        const size_t end = timed.find('\n', at);
        rows.push_back(timed.substr(at, end - at));
        at = end == std::string::npos ? timed.size() : end + 1;
    }
    ASSERT_EQ(rows.size(), 11u) << timed;
    for (const std::string& row : rows)
        EXPECT_EQ(row.substr(2, 1) + row.substr(8, 1) + row.substr(12, 1), ":. ") << row;
    EXPECT_EQ(rows[1].substr(13), "> *IDN?");
    EXPECT_EQ(rows[2].substr(13), "ACME,0,1.0\r");
    EXPECT_EQ(rows[10].substr(13), "> Sending file f.txt (3 bytes)");
}

} // namespace
