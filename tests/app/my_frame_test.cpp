#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <termios.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/testing.h>

#include "app/frame_fixture.h"

namespace {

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
    LogCollector log;
    Command(ID_OPEN);
    Command(ID_CONNECT);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(Field(2), "Disconnected");
    EXPECT_NE(log.Text().find("No such file or directory"), std::string::npos) << log.Text();
}

struct SendCase {
    int mode;
    int eos;
    std::string line;
    std::string bytes;
};

TEST_F(Frame, SendsCookedAndCookedHexLinesWithTheChosenEos)
{
    Start();
    const std::vector<SendCase> cases = {
        {0, 0, "*IDN?", "*IDN?\n"},         {0, 1, "*IDN?", "*IDN?\r"},
        {0, 2, "*IDN?", "*IDN?\r\n"},       {0, 3, "*IDN?", "*IDN?\n\r"},
        {0, 4, "*IDN?", "*IDN?"},           {1, 4, "$1B$5B", "\x1b\x5b"},
        {1, 2, "A$00B", std::string("A\0B\r\n", 5)},
        {0, 0, "", "\n"},
    };
    // Disconnected: the line is dropped.
    SendLine("lost");
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    EXPECT_EQ(pty.ReceiveAll(100), "");
    auto* panel = frame->GetSerialPanel();
    for (const auto& c : cases) {
        panel->SetInputMode(c.mode);
        panel->SetEosIndex(c.eos);
        SendLine(c.line);
        EXPECT_EQ(pty.Receive(c.bytes.size()), c.bytes) << c.line << " eos " << c.eos;
    }
    EXPECT_EQ(pty.ReceiveAll(100), "");
}

TEST_F(Frame, ConsoleKeysReachTheDeviceInCookedAndRawMode)
{
    Start();
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    auto* panel = frame->GetSerialPanel();
    panel->SetEosIndex(2);
    panel->SetInputMode(0);
    Choice(ID_INPUT_MODE, 0, "cooked");
    Console* console = frame->GetConsole();
    console->SetValue("*IDN?");
    console->SetInsertionPointEnd();
    Key(WXK_RETURN);
    EXPECT_EQ(pty.Receive(7), "*IDN?\r\n");

    panel->SetInputMode(2);
    Choice(ID_INPUT_MODE, 2, "raw");
    Key('x');
    Key(WXK_RETURN);
    EXPECT_EQ(pty.Receive(2), "x\r");
    EXPECT_EQ(pty.ReceiveAll(100), "");
}

TEST_F(Frame, TickDrainsEverythingTheDeviceHolds)
{
    Start();
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data += static_cast<char>(i % 256);
    pty.Send(data);
    ASSERT_TRUE(pty.WaitForInput(1000));
    Tick();
    wxDView* view = frame->GetView();
    ASSERT_EQ(view->GetDataLength(), 1000u);
    EXPECT_EQ(Field(4), "1000");
    std::string held(1000, '\0');
    size_t pos = 0;
    EXPECT_EQ(view->ReadData(&held[0], 1000, pos), 1000u);
    EXPECT_EQ(held, data);

    Command(ID_CLEAR);
    EXPECT_EQ(view->GetDataLength(), 0u);
    EXPECT_EQ(Field(4), "1000"); // keeps its text until the next data
    pty.Send("hello");
    ASSERT_TRUE(pty.WaitForInput(5));
    Tick();
    EXPECT_EQ(Field(4), "5");
}

TEST_F(Frame, HangUpIsReportedOnceAndTheConnectionStillCloses)
{
    Start();
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    LogCollector log;
    pty.CloseMaster(); // what the kernel shows when a USB adapter is pulled
    Tick();
    Tick();
    Tick();
    const std::string text = log.Text();
    size_t first = text.find("Reading from the device failed");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("Reading from the device failed", first + 1), std::string::npos);
    Command(ID_CLOSE);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(Field(2), "Disconnected");
}

TEST_F(Frame, DisconnectedTickReadsNothing)
{
    Start();
    pty.Send("abc");
    ASSERT_TRUE(pty.WaitForInput(3));
    Tick();
    EXPECT_EQ(frame->GetView()->GetDataLength(), 0u);
    EXPECT_EQ(Field(4), "");
}

TEST_F(Frame, ReopensAtStartWhenTheConnectionWasOpen)
{
    SetupRecord stored = ::Setup;
    stored.connect = true;
    Store(stored);
    Start();
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(Field(2), "Connected");
}

/// Answers the start-up message box and records its text.
class ExpectCannotOpen : public wxExpectModal<wxMessageDialog> {
public:
    explicit ExpectCannotOpen(wxString* seen) : wxExpectModal<wxMessageDialog>(wxID_OK), seen(seen) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        *seen = dlg->GetMessage() + "|" + dlg->GetTitle();
        return wxID_OK;
    }

private:
    wxString* seen;
};

TEST_F(Frame, FailedReopenAtStartShowsMessageAndRunsDisconnected)
{
    SetupRecord stored = ::Setup;
    stored.connect = true;
    stored.winport = dir.file("gone");
    Store(stored);
    wxString seen;
    wxTEST_DIALOG(Start(), ExpectCannotOpen(&seen));
    EXPECT_EQ(seen, "Cannot open " + dir.file("gone") +
                        "\nPlease check the parameter\nfor the connection!|Message");
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(Field(2), "Disconnected");
}

TEST_F(Frame, DtrRtsAndBaudCommandsNeedAConnection)
{
    Start();
    const bool dtr = dtr_state, rts = rts_state;
    Command(ID_TOGGLE_DTR);
    Command(ID_TOGGLE_RTS);
    Choice(ID_BAUDRATE, 4, "57600");
    EXPECT_EQ(dtr_state, dtr);
    EXPECT_EQ(rts_state, rts);

    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    Command(ID_TOGGLE_DTR);
    EXPECT_EQ(dtr_state, !dtr);
    Command(ID_TOGGLE_DTR);
    EXPECT_EQ(dtr_state, dtr);
    Command(ID_TOGGLE_RTS);
    EXPECT_EQ(rts_state, !rts);
    wxCommandEvent button(wxEVT_BUTTON, ID_TOGGLE_RTS); // the panel's own button
    frame->GetEventHandler()->ProcessEvent(button);
    EXPECT_EQ(rts_state, rts);

    Choice(ID_BAUDRATE, 4, "57600");
    termios t;
    ASSERT_EQ(tcgetattr(pty.slave_fd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
    EXPECT_EQ(::Setup.serial.baudrate, 19200); // the stored settings stay
}

TEST_F(Frame, PageChangeIsVetoedWhileConnected)
{
    Start();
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
    EXPECT_EQ(::Setup.viewas, 1);
    EXPECT_EQ(Field(0), "HEX");
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_VIEW_HEX));
    Command(ID_VIEW_ASCII);
    EXPECT_EQ(::Setup.viewas, 0);
    EXPECT_EQ(Field(0), "ASCII");
    Command(ID_AUTOSCROLL, false);
    EXPECT_FALSE(::Setup.refresh);
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_AUTOSCROLL));
}

TEST_F(Frame, StartAppliesStoredChoicesAndCloseWritesEveryFieldItOwns)
{
    SetupRecord stored = ::Setup;
    stored.eos = 3;
    stored.term = 1;
    stored.tbtext = false;
    stored.sashpos = 120;
    stored.xpos = 30;
    stored.ypos = 40;
    stored.width = 500; // narrower than the minimum
    stored.height = 420;
    Store(stored);
    Start();
    auto* panel = frame->GetSerialPanel();
    EXPECT_EQ(panel->GetEosIndex(), 3);
    EXPECT_EQ(panel->GetInputMode(), 1);
    EXPECT_EQ(frame->GetSize().GetWidth(), 600);
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_TOOLBAR_TEXT));
    EXPECT_EQ(frame->GetSplitter()->GetSashPosition(), 120);

    panel->SetEosIndex(2);
    panel->SetInputMode(2);
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    frame->GetSplitter()->SetSashPosition(150);
    PumpEvents();
    const int sash = frame->GetSplitter()->GetSashPosition();
    const wxSize size = frame->GetSize();
    EXPECT_TRUE(frame->Close());
    frame = nullptr;
    PumpEvents();

    SetupRecord saved;
    ASSERT_TRUE(LoadSettingsFile(settings_file, saved));
    EXPECT_TRUE(saved.connect);
    EXPECT_EQ(saved.eos, 2);
    EXPECT_EQ(saved.term, 2);
    EXPECT_EQ(saved.sashpos, sash);
    EXPECT_EQ(saved.width, size.GetWidth());
    EXPECT_EQ(saved.height, size.GetHeight());
    EXPECT_EQ(saved.winport, pty.path());
    EXPECT_FALSE(saved.tbtext);
}

TEST(FrameText, DescribesTheConnection)
{
    SetupRecord r;
    EXPECT_EQ(MyFrame::DescribeConnection(r), "8N1 19200 com1");
    r.serial.parity = 2;
    r.serial.wordlen = 7;
    r.serial.stopbits = 2;
    r.serial.baudrate = 9600;
    r.winport = "/dev/ttyUSB0";
    EXPECT_EQ(MyFrame::DescribeConnection(r), "7E2 9600 /dev/ttyUSB0");
    r.page = 1;
    EXPECT_EQ(MyFrame::DescribeConnection(r), "Adr: (1,0) to:100ms GPIB1");
}

} // namespace
