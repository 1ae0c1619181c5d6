/*
 * Drives the main frame as a user would, through commands, choices and keys, and checks what comes
 * back: status bar fields, the message line, bytes at the far end of a pseudo-terminal or TCP
 * socket, and the settings file. The tests put the wanted settings in ::Setup or Store() them,
 * call Start() to build the frame, then act on it. Field 0 shows the view mode, field 1 the
 * connection, field 2 its state and field 4 the received count. Layout, message and teardown
 * effects arrive through the event loop, so events are pumped before results that depend on them
 * are read.
 */
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <wx/display.h>
#include <wx/infobar.h>
#include <wx/textctrl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/testing.h>

#include "app/frame_fixture.h"
#include "app/message_text.h"
#include "support/net_peers.h"
#include "settings/outbar_dialog.h"
#include "settings/outbar_panel.h"
#include "widgets/my_status_bar.h"

namespace {

// ID_OPEN and ID_CLOSE go one way and do nothing when already there, while ID_CONNECT toggles:
// sent twice, it opens and then closes. The connection and field 2 are checked together because
// they have to agree after every command.
TEST_F(Frame, OpensAndClosesFromMenuAndTool)
{
    Start();
    EXPECT_EQ(Field(0), "ASCII");
    EXPECT_EQ(Field(1), "8N1 19200 " + pty.path());
    EXPECT_EQ(Field(2), "Disconnected");

    Command(ID_CLOSE); // closing while disconnected does nothing
    EXPECT_EQ(Field(2), "Disconnected");
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    EXPECT_EQ(Field(2), "Connected");
    Command(ID_OPEN); // opening while connected changes nothing
    EXPECT_TRUE(IsOpen());
    Command(ID_CLOSE);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(Field(2), "Disconnected");

    Command(ID_CONNECT);
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(Field(2), "Connected");
    Command(ID_CONNECT);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(Field(2), "Disconnected");
}

TEST_F(Frame, FailedOpenWritesTheReasonToTheLog)
{
    ::Setup.winport = dir.file("no-such-tty");
    Start();
    // Made after Start(), so the text searched below comes from the two failing commands and not
    // from building the frame.
    LogCollector log;
    Command(ID_OPEN);
    Command(ID_CONNECT);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(Field(2), "Disconnected");
    EXPECT_NE(log.Text().find("No such file or directory"), std::string::npos) << log.Text();
}

// One line given to the console and the exact bytes the device must get for it. eos is the index
// of the end-of-line choice: 0 is LF, 1 CR, 2 CR LF, 3 LF CR and 4 nothing.
struct SendCase {
    InputMode mode;
    int eos;
    std::string line;
    std::string bytes;
};

TEST_F(Frame, SendsCookedAndCookedHexLinesWithTheChosenEos)
{
    Start();
    // In CookedHex a $ and two hex digits become one byte, so "$1B$5B" goes out as two bytes.
    // "A$00B" with index 2 becomes 41 00 42 0D 0A; its expected string is given the length 5, as a
    // plain literal would end at the NUL. An empty line still sends its end of line.
    const std::vector<SendCase> cases = {
        {InputMode::Cooked, 0, "*IDN?", "*IDN?\n"},
        {InputMode::Cooked, 1, "*IDN?", "*IDN?\r"},
        {InputMode::Cooked, 2, "*IDN?", "*IDN?\r\n"},
        {InputMode::Cooked, 3, "*IDN?", "*IDN?\n\r"},
        {InputMode::Cooked, 4, "*IDN?", "*IDN?"},
        {InputMode::CookedHex, 4, "$1B$5B", "\x1b\x5b"},
        {InputMode::CookedHex, 2, "A$00B", std::string("A\0B\r\n", 5)},
        {InputMode::Cooked, 0, "", "\n"},
    };
    // Disconnected: the line is dropped, and the user is told.
    SendLine("lost");
    EXPECT_EQ(frame->GetMessageText(), "Not sent: no connection is open");
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    // The line refused while closed was dropped and not queued: nothing comes out once the port is
    // open.
    EXPECT_EQ(pty.ReceiveAll(100), "");
    auto* panel = ActiveTab().GetSerialPanel();
    for (const auto& c : cases) {
        panel->SetInputMode(c.mode);
        panel->SetEosIndex(c.eos);
        SendLine(c.line);
        // Only the expected number of bytes is taken. A surplus byte would turn up at the head of
        // the next case, or in the ReceiveAll after the loop.
        EXPECT_EQ(pty.Receive(c.bytes.size()), c.bytes) << c.line << " eos " << c.eos;
    }
    EXPECT_EQ(pty.ReceiveAll(100), "");
}

TEST_F(Frame, APastedBlockSendsEveryLineInOrderWithTheEos)
{
    Start();
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    ActiveTab().GetSerialPanel()->SetInputMode(InputMode::Cooked);
    ActiveTab().GetSerialPanel()->SetEosIndex(2); // <crlf>
    ActiveTab().GetConsole()->InsertPasted("*RST\n*CLS\n*IDN?\nMEAS");
    // Three complete lines of 4, 4 and 5 characters with two end bytes each make 6 + 6 + 7 = 19
    // bytes. The line feeds of the pasted text are replaced by the chosen CR LF, not sent as well.
    EXPECT_EQ(pty.Receive(19), "*RST\r\n*CLS\r\n*IDN?\r\n");
    EXPECT_EQ(pty.ReceiveAll(100), ""); // the rest waits for Return
}

TEST_F(Frame, ConsoleKeysReachTheDeviceInCookedAndRawMode)
{
    Start();
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    auto* panel = ActiveTab().GetSerialPanel();
    panel->SetEosIndex(2);
    panel->SetInputMode(InputMode::Cooked);
    Choice(ID_INPUT_MODE, 0, "cooked");
    Console* console = ActiveTab().GetConsole();
    console->SetValue("*IDN?");
    console->SetInsertionPointEnd();
    Key(WXK_RETURN);
    // Return sends the whole console line: five characters and the two bytes of end-of-line index
    // 2.
    EXPECT_EQ(pty.Receive(7), "*IDN?\r\n");

    panel->SetInputMode(InputMode::Raw);
    Choice(ID_INPUT_MODE, 2, "raw");
    Key('x');
    Key(WXK_RETURN);
    // In raw mode Return is a bare CR, although CR LF is still the chosen end of line: that choice
    // applies to cooked lines only.
    EXPECT_EQ(pty.Receive(2), "x\r");
    EXPECT_EQ(pty.ReceiveAll(100), "");
}

TEST_F(Frame, TickShowsEverythingReceivedSinceTheLastOne)
{
    Start();
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    std::string data;
    // Runs through all 256 byte values, almost four times over, so a NUL, a flow control character
    // or a byte above 127 that got lost or changed on the way would show in the comparison.
    for (int i = 0; i < 1000; ++i)
        data += static_cast<char>(i % 256);
    Receive(data);
    wxDView* view = ActiveTab().GetView();
    ASSERT_EQ(view->GetDataLength(), 1000u);
    // The field rounds to decimal units, 1,000 bytes to the kB, and the tip of the same field
    // keeps the exact count.
    EXPECT_EQ(Field(4), "1.00 kB");
    EXPECT_EQ(frame->GetMyStatusBar()->GetFieldTip(4), "1,000 bytes received");
    // Sized beforehand because ReadData writes straight into the string's storage, up to the 1000
    // bytes it is told.
    std::string held(1000, '\0');
    size_t pos = 0;
    EXPECT_EQ(view->ReadData(&held[0], 1000, pos), 1000u);
    EXPECT_EQ(held, data);

    Command(ID_CLEAR);
    EXPECT_EQ(view->GetDataLength(), 0u);
    EXPECT_EQ(Field(4), "1.00 kB"); // keeps its text until the next data
    Receive("hello");
    // The count starts again with the clear: the five new bytes show as 5 B and are not added to
    // the earlier 1,000.
    EXPECT_TRUE(FieldShows(4, "5 B")) << Field(4);
}

TEST_F(Frame, DisconnectedTickReadsNothing)
{
    Start();
    pty.Send("abc");
    // Waits until the three bytes lie ready at the terminal. Without this an empty view could just
    // mean that they had not arrived before the tick.
    ASSERT_TRUE(pty.WaitForInput(3));
    Tick();
    EXPECT_EQ(ActiveTab().GetView()->GetDataLength(), 0u);
    EXPECT_EQ(Field(4), "");
}

TEST_F(Frame, ReopensAtStartWhenTheConnectionWasOpen)
{
    SetupRecord stored = ::Setup;
    // The connect flag is what the last close left behind: true means the port was open then, so
    // the start opens it again.
    stored.connect = true;
    Store(stored);
    Start();
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(Field(2), "Connected");
}

TEST_F(Frame, FailedReopenAtStartIsSaidInTheMessageLineAndRunsDisconnected)
{
    // No modal box: a close (or a close signal) is never kept waiting behind one.
    SetupRecord stored = ::Setup;
    stored.connect = true;
    stored.winport = dir.file("gone");
    Store(stored);
    Start();
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetMessageText(), "Cannot open " + dir.file("gone") + ": No such file or directory");
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(Field(2), "Disconnected");
    // wxTopLevelWindows is the toolkit's list of all top-level windows, so a message box or other
    // dialog left open by the failed start would be found here, whoever its parent is.
    for (wxWindow* window : wxTopLevelWindows)
        EXPECT_FALSE(window->IsKindOf(wxCLASSINFO(wxDialog))) << window->GetLabel();
}

TEST_F(Frame, DtrRtsNeedAConnectionAndTheRateChosenWhileClosedIsTheNextOpens)
{
    Start();
    const Connection& connection = ActiveTab().GetConnection();
    // The states before the toggles are remembered rather than assumed, since the point is only
    // that a toggle while closed changes nothing.
    const bool dtr = connection.GetDtr(), rts = connection.GetRts();
    Command(ID_TOGGLE_DTR);
    Command(ID_TOGGLE_RTS);
    EXPECT_EQ(connection.GetDtr(), dtr);
    EXPECT_EQ(connection.GetRts(), rts);
    // Closed, the rate chosen is the one the next open uses.
    Choice(ID_BAUDRATE, 4, "57600");
    EXPECT_EQ(::Setup.serial.baudrate, 57600);
    EXPECT_EQ(ActiveTab().GetSerialPanel()->GetBaudChoice()->GetStringSelection(), "57600");
    // Back to 19200, so that the later change to 57600 on the open port is a real change and can
    // be told from the stored rate.
    Choice(ID_BAUDRATE, 6, "19200");
    EXPECT_EQ(::Setup.serial.baudrate, 19200);

    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    // The open raised both lines: the first toggle drops each.
    Command(ID_TOGGLE_DTR);
    EXPECT_FALSE(connection.GetDtr());
    EXPECT_FALSE(ActiveTab().GetSerialPanel()->GetDtr());
    Command(ID_TOGGLE_DTR);
    EXPECT_TRUE(connection.GetDtr());
    Command(ID_TOGGLE_RTS);
    EXPECT_FALSE(connection.GetRts());
    // The same id now comes as a button event instead of a menu event, and the frame must treat
    // both alike. RTS was dropped just before, so this toggle raises it.
    wxCommandEvent button(wxEVT_BUTTON, ID_TOGGLE_RTS); // the panel's own button
    frame->GetEventHandler()->ProcessEvent(button);
    EXPECT_TRUE(connection.GetRts());
    EXPECT_TRUE(ActiveTab().GetSerialPanel()->GetRts());

    EXPECT_EQ(ActiveTab().GetSerialPanel()->GetBaudChoice()->GetStringSelection(), "19200");
    Choice(ID_BAUDRATE, 4, "57600");
    termios t;
    // Line settings belong to the terminal and not to one descriptor, so asking through the test's
    // own descriptor shows what the connection really set.
    ASSERT_EQ(tcgetattr(pty.slave_fd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
    // While open, a new rate goes to the port only. While closed, as above, it goes into ::Setup,
    // where the next open takes it from.
    EXPECT_EQ(::Setup.serial.baudrate, 19200); // the stored settings stay
    EXPECT_EQ(Field(1), "8N1 57600 " + pty.path()); // the status bar shows the rate in use
    EXPECT_EQ(frame->GetMessageText(), "");

    // A rate the port refuses is said, and the choice shows the rate in use again.
    ActiveTab().GetSerialPanel()->GetBaudChoice()->SetStringSelection("600");
    Choice(ID_BAUDRATE, 11, "600");
    EXPECT_EQ(frame->GetMessageText(),
              "The port did not take 600 baud (the driver refused it or would run at another "
              "rate): it goes on at 57600 baud");
    EXPECT_EQ(ActiveTab().GetSerialPanel()->GetBaudChoice()->GetStringSelection(), "57600");
    EXPECT_EQ(Field(1), "8N1 57600 " + pty.path());
}

TEST_F(Frame, PageChangeIsVetoedWhileConnected)
{
    Start();
    // A notebook event starts out as allowed and only a Veto() by a handler changes that. Both
    // events name page 0 as old and new page, so the different outcome comes from the connection
    // alone.
    wxNotebookEvent changing(wxEVT_NOTEBOOK_PAGE_CHANGING, ID_NOTEBOOK, 0, 0);
    frame->GetEventHandler()->ProcessEvent(changing);
    EXPECT_TRUE(changing.IsAllowed());
    Command(ID_OPEN);
    wxNotebookEvent again(wxEVT_NOTEBOOK_PAGE_CHANGING, ID_NOTEBOOK, 0, 0);
    frame->GetEventHandler()->ProcessEvent(again);
    EXPECT_FALSE(again.IsAllowed());
    auto* notebook = static_cast<wxNotebook*>(frame->FindWindow(ID_NOTEBOOK));
    EXPECT_EQ(notebook->GetPageCount(), 1u); // no GPIB page without GPIB support
}

TEST_F(Frame, ViewCommandsFollowTheSettings)
{
    Start();
    Command(ID_VIEW_HEX);
    // viewas is 0 for text and 1 for hex; the setting, field 0 and the menu's check mark must move
    // together.
    EXPECT_EQ(::Setup.viewas, 1);
    EXPECT_EQ(Field(0), "HEX");
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_VIEW_HEX));
    Command(ID_VIEW_ASCII);
    EXPECT_EQ(::Setup.viewas, 0);
    EXPECT_EQ(Field(0), "ASCII");
    // The second argument is the check state the menu item would have after the click; the setting
    // behind autoscroll is called refresh.
    Command(ID_AUTOSCROLL, false);
    EXPECT_FALSE(::Setup.refresh);
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_AUTOSCROLL));
}

TEST_F(Frame, StartAppliesStoredChoicesAndCloseWritesEveryFieldItOwns)
{
    SetupRecord stored = ::Setup;
    stored.eos = 3;
    stored.term = InputMode::CookedHex;
    stored.tbtext = false;
    stored.sashpos = 120;
    stored.xpos = 30;
    stored.ypos = 40;
    stored.width = 500; // narrower than the minimum
    stored.height = 420;
    Store(stored);
    Start();
    auto* panel = ActiveTab().GetSerialPanel();
    EXPECT_EQ(panel->GetEosIndex(), 3);
    EXPECT_EQ(panel->GetInputMode(), InputMode::CookedHex);
    // The stored width of 500 is raised to the frame's minimum of 600, while the sash position
    // further down is taken as stored.
    EXPECT_EQ(frame->GetSize().GetWidth(), 600);
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_TOOLBAR_TEXT));
    EXPECT_EQ(ActiveTab().GetSplitter()->GetSashPosition(), 120);

    panel->SetEosIndex(2);
    panel->SetInputMode(InputMode::Raw);
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    ActiveTab().GetSplitter()->SetSashPosition(150);
    PumpEvents();
    // Read back after the events have run instead of taking 150 for granted, because the splitter
    // may adjust a position. The file must hold what was really on the screen.
    const int sash = ActiveTab().GetSplitter()->GetSashPosition();
    const wxSize size = frame->GetSize();
    CloseWindow();

    SetupRecord saved;
    ASSERT_TRUE(LoadSettingsFile(settings_file, saved));
    // The window was closed with the port open, and this is stored so that the next start connects
    // again.
    EXPECT_TRUE(saved.connect);
    EXPECT_EQ(saved.eos, 2);
    EXPECT_EQ(saved.term, InputMode::Raw);
    EXPECT_EQ(saved.sashpos, sash);
    EXPECT_EQ(saved.width, size.GetWidth());
    EXPECT_EQ(saved.height, size.GetHeight());
    EXPECT_EQ(saved.winport, pty.path());
    // Nothing in the session touched this one: a stored value has to survive the round trip and
    // not fall back to a default.
    EXPECT_FALSE(saved.tbtext);
}

TEST(FrameText, DescribesTheConnection)
{
    SetupRecord r;
    // A default record describes a serial port: word length, parity letter, stop bits, rate and
    // port name. Below, parity 2 with 7 data bits and 2 stop bits reads 7E2.
    EXPECT_EQ(DescribeConnection(r), "8N1 19200 com1");
    r.serial.parity = 2;
    r.serial.wordlen = 7;
    r.serial.stopbits = 2;
    r.serial.baudrate = 9600;
    r.winport = "/dev/ttyUSB0";
    EXPECT_EQ(DescribeConnection(r), "7E2 9600 /dev/ttyUSB0");
    // Network ports show where they lead; raw TCP has no line settings.
    r.winport = "rfc2217://bench-pi:2001";
    // An rfc2217 port keeps the line settings, since that protocol passes them to the remote
    // serial port; only the scheme is left out of the text.
    EXPECT_EQ(DescribeConnection(r), "7E2 9600 bench-pi:2001");
    r.winport = "socket://[fd00::17]:5025";
    EXPECT_EQ(DescribeConnection(r), "TCP [fd00::17]:5025");
    r.winport = "socket://no-port";
    // Without a port number the name is no usable network address, so the text falls back to the
    // serial form with the name written out in full.
    EXPECT_EQ(DescribeConnection(r), "7E2 9600 socket://no-port");
    // Page 1 selects the GPIB text; the serial settings and the port name filled in above no
    // longer appear.
    r.page = 1;
    EXPECT_EQ(DescribeConnection(r), "Adr: (1,0) to:100ms GPIB1");
}

} // namespace

namespace {

/// Heights of the output view and the console below it.
struct Panes {
    int view;
    int console;
};

// Reads the sizes anew on each call, so it can serve as the condition of a PumpUntil while the
// layout is still settling.
Panes PaneHeights(MyFrame* frame)
{
    ConnectionTab& tab = frame->ActiveTab();
    return {tab.GetView()->GetSize().y, tab.GetConsole()->GetSize().y};
}

TEST_F(Frame, OutputViewGetsARealShareAndTheRoomOfAGrowingWindow)
{
    // First start (no stored sash), and stored sashes that would hide a pane.
    for (int stored_sash : {-1, 0, 10, 5000}) {
        SetupRecord stored = ::Setup;
        stored.width = 800;
        stored.height = 600;
        stored.sashpos = stored_sash;
        Store(stored);
        Start();
        // The panes get their sizes only as events are handled. Waiting for a view higher than 40
        // pixels keeps the ratio below from being measured on an unfinished layout.
        ASSERT_TRUE(PumpUntil([&] { return PaneHeights(frame).view > 40; }))
            << "stored sash " << stored_sash;
        // The ratio is checked with 10 pixels of play for the sash and rounding: a console of 130
        // allows a view of 380 to 400.
        Panes before = PaneHeights(frame);
        // Three quarters for the output view.
        EXPECT_NEAR(before.view, 3 * before.console, 10) << "stored sash " << stored_sash;

        // The window grows by 200 pixels. The view must take over 150 of them, and the console
        // must be exactly as high as before.
        frame->SetSize(800, 800);
        ASSERT_TRUE(PumpUntil([&] { return PaneHeights(frame).view > before.view + 150; }))
            << "stored sash " << stored_sash;
        EXPECT_EQ(PaneHeights(frame).console, before.console);

        // What the close stores is a real split, which the next start keeps.
        const int sash = ActiveTab().GetSplitter()->GetSashPosition();
        EXPECT_TRUE(frame->Close());
        // A closed frame is deleted later, from the event loop. The pointer is dropped at once,
        // and PumpEvents lets the deletion happen before the next round builds its own frame.
        frame = nullptr;
        PumpEvents();
        SetupRecord saved;
        ASSERT_TRUE(LoadSettingsFile(settings_file, saved));
        EXPECT_EQ(saved.sashpos, sash);
        // In a window 600 high, a sash above 200 cannot be one of the stored -1, 0 or 10 written
        // back unchanged.
        EXPECT_GT(saved.sashpos, 200);
        std::remove(settings_file.c_str());
    }
}

TEST_F(Frame, ALongMessageNeitherWidensTheWindowNorRaisesItsMinimum)
{
    SetupRecord stored = ::Setup;
    stored.width = 800;
    stored.height = 600;
    Store(stored);
    Start();
    PumpEvents();
    const wxSize size = frame->GetSize();
    // The minimum is compared as well as the size: a message that raised it would force the window
    // wider at a later layout.
    const wxSize least = frame->GetMinSize();
    // A single run of 400 letters has no place to wrap and at usual font sizes is wider than the
    // 800 pixel window, so a message line that asked for the full width of its text would be
    // noticed.
    const wxString text = "Cannot open /dev/" + wxString('x', 400) + ": No such file or directory";
    frame->ShowMessage(text);
    PumpEvents();
    EXPECT_EQ(frame->GetSize().x, size.x);
    EXPECT_EQ(frame->GetMinSize().x, least.x);
    EXPECT_EQ(frame->GetMessageText(), text); // all of it, for the tooltip and the log
}

TEST_F(Frame, TheMessageLineIsMadeForTheFirstMessageUnderTheToolbar)
{
    Start();
    // Searches the frame's children on each call. An empty list before the first message shows
    // that the bar is made on demand, and a count of one after the second that it is used again.
    auto infoBars = [&] {
        std::vector<wxInfoBar*> found;
        for (wxWindow* child : frame->GetChildren())
            if (auto* bar = dynamic_cast<wxInfoBar*>(child))
                found.push_back(bar);
        return found;
    };
    EXPECT_TRUE(infoBars().empty()); // nothing to say yet
    // Taken while there is no bar, to show later that the tabs moved down and were not covered.
    const int tabsTop = frame->GetTabStrip()->GetPosition().y;
    frame->ShowMessage("First");
    PumpEvents();
    ASSERT_EQ(1u, infoBars().size());
    wxInfoBar* bar = infoBars().front();
    EXPECT_TRUE(bar->IsShown());
    EXPECT_EQ(frame->GetMessageText(), "First");
    // Between the toolbar and the tabs, which move down for it.
    wxSizer* sizer = frame->GetSizer();
    // The bar goes in at index 1, ahead of the tab strip at index 2. The size_t casts pick the
    // GetItem overload that takes an index, as others take a window or a sizer.
    ASSERT_EQ(3u, sizer->GetItemCount());
    EXPECT_EQ(bar, sizer->GetItem(size_t(1))->GetWindow());
    EXPECT_EQ(frame->GetTabStrip(), sizer->GetItem(size_t(2))->GetWindow());
    EXPECT_GT(bar->GetPosition().y, 0);
    EXPECT_LE(bar->GetRect().GetBottom(), frame->GetTabStrip()->GetPosition().y);
    EXPECT_GT(frame->GetTabStrip()->GetPosition().y, tabsTop);
    // Later messages use the same line.
    frame->DismissMessage();
    PumpEvents();
    frame->ShowMessage("Second");
    PumpEvents();
    EXPECT_EQ(1u, infoBars().size());
    EXPECT_EQ(frame->GetMessageText(), "Second");
}

TEST_F(Frame, StoredGeometryIsFittedToTheScreen)
{
    const wxRect area = wxDisplay(0u).GetClientArea();
    // One rectangle is far larger than a screen, the other lies outside it in both directions and
    // is 1 by 1. They test the upper limit, the minimum size and the position.
    for (wxRect stored : {wxRect(0, 0, 100000, 100000), wxRect(-20000, 30000, 1, 1)}) {
        SetupRecord record = ::Setup;
        record.xpos = stored.x;
        record.ypos = stored.y;
        record.width = stored.width;
        record.height = stored.height;
        Store(record);
        Start(); // a toolkit assertion would fail the test here
        const wxRect shown = frame->GetRect();
        // The minimum of 600 by 300 wins over a smaller screen: with an area 500 wide, a frame of
        // 600 is still right.
        EXPECT_LE(shown.width, std::max(area.width, 600));
        EXPECT_LE(shown.height, std::max(area.height, 300));
        EXPECT_GE(shown.width, 600);
        EXPECT_GE(shown.height, 300);
        // Being partly on the screen is enough here; on a screen smaller than the minimum the
        // frame could not fit entirely.
        EXPECT_TRUE(area.Intersects(shown));
        // Destroy() sends no close event, unlike Close(). The deletion itself waits for the event
        // loop, hence the PumpEvents before the next round.
        frame->Destroy();
        frame = nullptr;
        PumpEvents();
        std::remove(settings_file.c_str());
    }
}

TEST_F(Frame, FailuresTheUserCausedAreShownInTheWindow)
{
    ::Setup.winport = dir.file("no-such-tty");
    Start();
    EXPECT_EQ(frame->GetMessageText(), "");
    Command(ID_CONNECT);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(frame->GetMessageText(),
              "Cannot open " + dir.file("no-such-tty") + ": No such file or directory");

    // A port another program holds.
    ::Setup.winport = pty.path();
    // flock ties a lock to the open file description, so one taken here counts as another holder's
    // even within the same process. O_NOCTTY keeps the terminal from becoming the test's
    // controlling terminal.
    int holder = open(pty.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    Command(ID_CONNECT);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(frame->GetMessageText(), "Cannot open " + pty.path() + ": Port in use by another program");
    // Closing the only descriptor releases the lock, so the same port can be opened by the next
    // command.
    close(holder);

    // A good connect clears the complaint.
    Command(ID_CONNECT);
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(frame->GetMessageText(), "");
}

TEST_F(Frame, ANetworkPortConnectsAndItsFailuresAreShownInTheWindow)
{
    ScriptedServer server;
    const std::string good = "socket://127.0.0.1:" + std::to_string(server.port());
    ::Setup.winport = good;
    Start();
    EXPECT_EQ(Field(1), "TCP 127.0.0.1:" + std::to_string(server.port()));

    const std::string refused = "rfc2217://127.0.0.1:" + std::to_string(UnusedTcpPort());
    // The three names fail at different stages: the connection is refused, the host is not found,
    // or the name itself is malformed. The .invalid domain is reserved and does not resolve, so
    // the second does not depend on the network.
    const struct {
        std::string name;
        std::string reason;
    } failures[] = {
        {refused, "Connection refused"},
        {"rfc2217://no-such-host.invalid:2217", "no host of that name is known"},
        {"socket://no-port", "a network port is written socket://host:port or rfc2217://host:port"},
    };
    // The port name is changed after Start(), so it must be read at each connect. Every failure
    // leaves the connection closed, which makes the next ID_CONNECT an attempt to open and not a
    // close.
    for (const auto& f : failures) {
        ::Setup.winport = f.name;
        Command(ID_CONNECT);
        EXPECT_FALSE(IsOpen());
        EXPECT_EQ(frame->GetMessageText(), "Cannot open " + f.name + ": " + f.reason);
        EXPECT_EQ(Field(2), "Disconnected");
    }

    ::Setup.winport = good;
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    EXPECT_EQ(Field(2), "Connected");
    EXPECT_EQ(frame->GetMessageText(), "");
    // The open can succeed before this call because the kernel completes the handshake for a
    // listening socket; Accept() then picks up the waiting connection.
    ASSERT_TRUE(server.Accept());
    // Nine bytes with the length given, since there is a NUL inside. On a raw socket FF is plain
    // data and not a Telnet command as in rfc2217, so the view must count all nine.
    server.Send(std::string("net\xff\0data", 9));
    EXPECT_TRUE(PumpUntil([&] {
        Tick();
        return ActiveTab().GetView()->GetDataLength() == 9;
    }));
}

TEST_F(Frame, AnSqlite2SettingsFileIsNamedWithHowToConvertItAndKept)
{
    std::string bytes = "** This file contains an SQLite 2.1 database **";
    // Padded with NULs to 1024 bytes, so that the file is more than its header text, by which the
    // format is recognized.
    bytes += std::string(1024 - bytes.size(), '\0');
    WriteFileBytes(settings_file, bytes);
    Start();
    EXPECT_EQ(frame->GetMessageText(),
              "Settings file " + settings_file +
                  ": it is an SQLite 2 file, which this version cannot read; convert it with "
                  "\"sqlite " + settings_file + " .dump | sqlite3 NEW.db\" and start vantri with "
                  "NEW.db; the defaults are used for what could not be read; settings will not "
                  "be saved");
    // The close is when settings are normally written, so only a comparison made after it shows
    // that the file was kept.
    CloseWindow();
    EXPECT_EQ(ReadFileBytes(settings_file), bytes);
}

TEST_F(Frame, SettingsFileThatCannotBeReadIsNeverWritten)
{
    // Two rows, a locked file, not a database: the load fails for a reason a save cannot
    // mend, so the close must leave the file as it was.
    auto two_rows = [&] {
        // Store() writes a valid file with one row, which the INSERT then copies into a second.
        // The result is still a sound database, but nothing in it says which row holds the
        // settings.
        Store(::Setup);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(settings_file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "INSERT INTO setup SELECT * FROM setup;", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    };
    auto not_a_database = [&] { WriteFileBytes(settings_file, "port=/dev/ttyUSB7\n"); };
    // The lambdas have different types, so std::function brings them into one list.
    for (auto make : std::vector<std::function<void()>>{two_rows, not_a_database}) {
        make();
        // Taken before Start(), so that a write during the start would be caught as well as one
        // during the close.
        const std::string before = ReadFileBytes(settings_file);
        Start();
        EXPECT_NE(frame->GetMessageText().Find("settings will not be saved"), wxNOT_FOUND)
            << frame->GetMessageText();
        EXPECT_TRUE(frame->Close());
        frame = nullptr;
        PumpEvents();
        EXPECT_EQ(ReadFileBytes(settings_file), before);
        std::remove(settings_file.c_str());
    }

    // Locked by another program for longer than the store waits.
    SetupRecord stored = ::Setup;
    // Values that differ from the defaults, so that defaults written over the file would change
    // its bytes.
    stored.winport = "/dev/ttyUSB7";
    stored.serial.baudrate = 115200;
    Store(stored);
    const std::string before = ReadFileBytes(settings_file);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(settings_file.c_str(), &holder), SQLITE_OK);
    // The exclusive transaction keeps other connections from reading, so the load at the start
    // gives up. It changes no data, and the COMMIT below leaves the contents as they were.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    Start();
    EXPECT_NE(frame->GetMessageText().Find("settings will not be saved"), wxNOT_FOUND)
        << frame->GetMessageText();
    sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_TRUE(frame->Close()); // the lock is gone, but the defaults must not replace the file
    frame = nullptr;
    PumpEvents();
    EXPECT_EQ(ReadFileBytes(settings_file), before);
}

TEST_F(Frame, SettingsFileThatCannotBeCreatedIsSaidOnceAndNeverMadeLater)
{
    // SQLite creates a missing file but not missing directories, so this path cannot be opened.
    settings_file = dir.file("no/such/dir/x.db");
    Start();
    EXPECT_NE(frame->GetMessageText().Find("Cannot create the settings file " + settings_file),
              wxNOT_FOUND)
        << frame->GetMessageText();
    CloseWindow();

    // A file that vanishes during the session stays vanished.
    settings_file = dir.file("vantri.db");
    Start();
    EXPECT_EQ(frame->GetMessageText(), "");
    // The start found nothing to complain about, so saving is allowed in this session. Even then
    // the close must not make a new file in place of the lost one.
    ASSERT_EQ(std::remove(settings_file.c_str()), 0);
    CloseWindow();
    struct stat st;
    EXPECT_NE(stat(settings_file.c_str(), &st), 0);
}

} // namespace

namespace {

/// Answers the settings dialog: sets the logging page's file and presses OK or Cancel.
class AnswerSettings : public wxExpectModalBase<wxOutbarDialog, AnswerSettings> {
public:
    AnswerSettings(const wxString& log_file, int button) : log_file(log_file), button(button) {}

protected:
    // Called in place of the modal loop: the dialog exists, but nobody operates it, and the
    // returned button is what its ShowModal() gives to the caller.
    int OnInvoked(wxOutbarDialog* dialog) const override
    {
        // FindWindow gives a plain wxWindow. If the control is missing or of another type the cast
        // yields null and the text is not set, which the check of the log file name after OK then
        // reports.
        auto* field = dynamic_cast<wxTextCtrl*>(dialog->GetPage(2)->FindWindow(10001));
        if (field)
            field->SetValue(log_file);
        return button;
    }

private:
    wxString log_file;
    int button;
};

/// Notes that the settings dialog was shown and cancels it.
class NoteSettings : public wxExpectModalBase<wxOutbarDialog, NoteSettings> {
public:
    explicit NoteSettings(int* shown) : shown(shown) {}

protected:
    int OnInvoked(wxOutbarDialog*) const override
    {
        ++*shown;
        return wxID_CANCEL;
    }

private:
    // Points to a counter in the test, which must outlive the expectation. OnInvoked is const and
    // could not count in a member of its own.
    int* shown;
};

TEST_F(Frame, DialogCommandsOpenTheirDialogOnlyOnceTheCommandHasReturned)
{
    Start();
    int asked = 0;
    // Stands in for the file dialog: it counts the request and returns an empty name, which means
    // cancelled, so no real dialog opens and nothing is sent or saved.
    frame->SetFileSelector([&](const wxString&, const wxString&, const wxString&, const wxString&,
                               const wxString&, int) {
        ++asked;
        return wxString(); // cancelled
    });
    ActiveTab().GetView()->AppendData("abc", 3);
    ActiveTab().GetView()->Select(0, 2);
    auto send = [this](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        // IsChecked() of a command event reads this number, so a command with a check mark arrives
        // as being switched on.
        event.SetInt(1);
        frame->GetEventHandler()->ProcessEvent(event);
    };
    // The ids come from different enums, and a braced list in a for loop needs one type, hence the
    // casts.
    for (int id : {int(ID_SEND_FILE), int(ID_SAVE), int(wxID_SAVEAS), int(ID_SAVE_TIMESTAMPS),
                   int(ID_LOG)}) {
        asked = 0;
        send(id);
        EXPECT_EQ(asked, 0) << id << ": the file dialog ran inside the command";
        // Runs what the command put off. The count must be 0 before this call and 1 after it,
        // which shows that the dialog waits for the command to return and still opens once.
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(asked, 1) << id;
    }
    for (int id : {int(ID_PREFERENCES), int(ID_EDIT_MACROS)}) {
        int shown = 0;
        // The dialog appears while the pending events run, so they have to be handled inside the
        // macro, where the expectation is in force.
        wxTEST_DIALOG(
            {
                send(id);
                EXPECT_EQ(shown, 0) << id << ": the settings dialog ran inside the command";
                wxTheApp->ProcessPendingEvents();
                EXPECT_EQ(shown, 1) << id;
            },
            NoteSettings(&shown));
    }
}

TEST_F(Frame, SettingsDialogFromTheMenuFeedsTheLogDialogOnOkOnly)
{
    Start();
    ActiveTab().GetConnection().SetLogFile("log.dat");
    // Cancel goes first and with a name of its own: if the dialog's field were applied regardless
    // of the button, "ignored.dat" would replace "log.dat".
    wxTEST_DIALOG(Command(ID_PREFERENCES), AnswerSettings("ignored.dat", wxID_CANCEL));
    EXPECT_EQ(ActiveTab().GetConnection().GetLogFile(), "log.dat");
    wxTEST_DIALOG(Command(ID_PREFERENCES), AnswerSettings("bench/run 7.dat", wxID_OK));
    EXPECT_EQ(ActiveTab().GetConnection().GetLogFile(), "bench/run 7.dat");
    EXPECT_EQ(::Setup.logfile, "bench/run 7.dat");
    // OK takes over the dialog's settings, and those nobody edited must come out as they went in.
    EXPECT_EQ(Field(1), "8N1 19200 " + pty.path());
}

} // namespace

TEST_F(Frame, TheTimerSlowsDownWhereNothingIsPolled)
{
    Start();
    Ticker* ticker = frame->GetTicker();
    // A timer stopped by someone else stays stopped whatever the tick finds.
    Tick();
    // Start() leaves the timer stopped in the tests, which call Tick() themselves. A tick may
    // change the interval of a running timer but must not start one.
    EXPECT_FALSE(ticker->IsRunning());

    ticker->Start(Ticker::poll_ms, wxTIMER_CONTINUOUS); // as the program starts it
    Tick();
    EXPECT_EQ(ticker->GetInterval(), Ticker::quiet_ms) << "closed: nothing to poll";
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    // A pseudo-terminal has no modem lines to follow and its receive thread wakes the window.
    EXPECT_EQ(ticker->GetInterval(), Ticker::quiet_ms);

    // What arrives is shown, and counted, by the running timer and the wake-ups alone.
    pty.Send("hello\r\n");
    // Unlike the other tests this condition does not call Tick(), so the seven bytes, five letters
    // with CR and LF, can reach the view only through the timer and the wake-ups.
    EXPECT_TRUE(PumpUntil([&] { return Field(4) == "7 B"; }, 5000));
    EXPECT_EQ(ActiveTab().GetView()->GetDataLength(), 7u);
    EXPECT_EQ(ticker->GetInterval(), Ticker::quiet_ms);
    // Stopped again, so that no tick comes while the fixture is being taken down.
    ticker->Stop();
}
