/*
 * Drives the GPIB panel in a real window and checks its labels, colours, error box and read
 * controls. The first tests run with no open device; the later ones set up the simulated library
 * before opening. The fixture turns panel state into short strings such as "CMPL END" or "RA-", so
 * one comparison covers a whole group. Its calls wait for the instrument's worker, yet a transfer
 * may still be running afterwards, so slow results are polled for. A second device on the same
 * board changes the bus or serial-polls the instrument without going through the panel.
 */
#include <chrono>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "io/gpib.h"
#include "io/gpib_test_process.h"
#include "io/timer_service.h"
#include "panels/module_gpib.h"
#include "support/gpib_panel_probes.h"
#include "support/test_frame.h"
#include "support/test_helpers.h"

namespace {

// Expected colours of the bus line labels: orange for an asserted line, light blue for one that is
// reported but not asserted.
const wxColour orange(255, 128, 64);
const wxColour light_blue(128, 128, 255);

// Each test gets a fresh panel in a shown frame. The state helpers only look at the panel, and the
// action helpers return after the worker has done the request, so a test can compare right after a
// call.
class GpibPanel : public testing::Test {
protected:
    void SetUp() override
    {
        // The frame is the parent and deletes the panel with itself, so the fixture keeps a plain
        // pointer and never deletes it.
        panel = new wxModuleGPIB(frame.get(), wxID_ANY);
        frame->Show();
        PumpEvents();
    }

    /// Texts of the enabled labels of a group, separated by blanks.
    static std::string Lit(wxStaticText* (wxModuleGPIB::*get)(int) const, const wxModuleGPIB* p,
                           int count)
    {
        // Labels are joined in index order with one blank between them, so expected strings must
        // list them in that order; nothing lit gives "".
        std::string lit;
        for (int i = 0; i < count; ++i) {
            wxStaticText* label = (p->*get)(i);
            if (label->IsEnabled())
                lit += (lit.empty() ? "" : " ") + label->GetLabel().ToStdString();
        }
        return lit;
    }
    std::string LitStatus() const
    {
        return Lit(&wxModuleGPIB::GetStatusLabel, panel, wxModuleGPIB::STATUS_BITS);
    }
    std::string LitDevice() const
    {
        return Lit(&wxModuleGPIB::GetDeviceLabel, panel, wxModuleGPIB::DEVICE_BITS);
    }
    std::string LitLines() const
    {
        return Lit(&wxModuleGPIB::GetLineLabel, panel, wxModuleGPIB::LINE_BITS);
    }
    /// Line labels drawn in orange (asserted lines).
    std::string OrangeLines() const
    {
        std::string s;
        // A label that is not orange must be light blue, so this also fails the test when a label
        // is greyed without a colour or has some other colour. Call it only while the device is
        // open and updated.
        for (int i = 0; i < wxModuleGPIB::LINE_BITS; ++i) {
            wxStaticText* label = panel->GetLineLabel(i);
            if (label->GetForegroundColour() == orange)
                s += (s.empty() ? "" : " ") + label->GetLabel().ToStdString();
            else
                EXPECT_EQ(label->GetForegroundColour(), light_blue) << label->GetLabel();
        }
        return s;
    }
    /// Whether every child window of the panel is enabled (1), none is (0), or some are (-1).
    int ChildrenEnabled() const
    {
        // Counts direct children only. The mixed result -1 matches neither expected value, so a
        // half-greyed panel fails both the open and the closed check.
        int on = 0, off = 0;
        for (wxWindow* child : panel->GetChildren())
            ++(child->IsEnabled() ? on : off);
        return off == 0 ? 1 : on == 0 ? 0 : -1;
    }

    void ClickRead()
    {
        // The event is handed to the button's handlers directly, so they run before this returns
        // and no event loop is needed. It also means that a greyed button would still take the
        // click.
        wxCommandEvent click(wxEVT_BUTTON, ID_READ);
        click.SetEventObject(panel->GetReadButton());
        panel->GetReadButton()->ProcessWindowEvent(click);
    }
    void SetAutoRead(bool on)
    {
        // SetValue changes the tick without sending an event, so the checkbox event is sent by
        // hand afterwards. The value comes first, so a handler sees the same state in the control
        // and in the event.
        panel->GetAutoRead()->SetValue(on);
        wxCommandEvent toggle(wxEVT_CHECKBOX, ID_AUTO_READ);
        toggle.SetEventObject(panel->GetAutoRead());
        toggle.SetInt(on ? 1 : 0);
        panel->GetAutoRead()->ProcessWindowEvent(toggle);
    }
    /// Read control state: "R" read button enabled, "A" auto read enabled, "q" requested.
    std::string ReadControls() const
    {
        // Each position has a fixed meaning and "-" stands for off: "RA-" is both controls enabled
        // with no read asked for, "--q" is both greyed while a requested read is pending.
        return std::string(panel->GetReadButton()->IsEnabled() ? "R" : "-") +
               (panel->GetAutoRead()->IsEnabled() ? "A" : "-") +
               (panel->IsReadRequested() ? "q" : "-");
    }
    GpibResult OpenAt(int adr1, int timeout = 12)
    {
        // Only address and time limit differ from the default settings. The timeout is a driver
        // code, not milliseconds: 10 stands for 300 ms.
        GpibSettings s;
        s.adr1 = adr1;
        s.timeout = timeout;
        return OpenGpibPanel(panel, "gpib1", &s);
    }
    /// The panel's calls with their requests done on the instrument's worker and their
    /// results shown.
    void Update(bool force) { UpdateAndWait(panel, force); }
    int Read(char* buf, int len) { return ReadAndWait(panel, buf, len); }
    int Write(const char* buf, int len)
    {
        // The count is what the panel took when called; it is kept before the wait, which lets the
        // worker finish the request.
        const int n = panel->WriteDevice(buf, len);
        panel->WaitForInstrument();
        return n;
    }
    bool Break()
    {
        const bool done = panel->SendBreak();
        panel->WaitForInstrument();
        return done;
    }
    /// Calls ReadDevice until bytes come; the bytes.
    std::string ReadSome()
    {
        std::string got;
        char buf[512];
        // One read may find the transfer still running and give 0, so reading is repeated. It
        // stops at the first call that brings bytes, and if none come before the polling gives up,
        // the result is empty.
        PollUntil([&] {
            int n = Read(buf, sizeof buf);
            got.append(buf, n > 0 ? n : 0);
            return n > 0;
        });
        return got;
    }

    wxModuleGPIB* panel = nullptr;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"panel", wxDefaultPosition, wxDefaultSize};
};

/// A second device on the same board, to set the bus up and to look at an instrument.
struct Helper {
    // A failed open is reported with EXPECT because ASSERT returns from the function, which a
    // constructor does not allow.
    explicit Helper(int adr1)
    {
        GpibSettings s;
        s.adr1 = adr1;
        EXPECT_EQ(dev.Open("gpib1", &s), GpibResult::Ok);
    }
    /// Writes and waits until the write has ended; its count.
    int Write(const std::string& text)
    {
        // A write that is not taken whole gives 0 without waiting, so the caller's check of the
        // count fails.
        if (dev.Write(text.data(), text.size()) != static_cast<int>(text.size()))
            return 0;
        int count = -1;
        PollUntil([&] { return dev.WriteEnded(&count); });
        return count;
    }
    int SerialPoll()
    {
        // Starts at -1, which is no valid status byte, so a poll that stores nothing cannot pass
        // for status 0.
        int spr = -1;
        dev.Ioctl(IOCTL_GPIB_SERIAL_POLL, &spr);
        return spr;
    }
    wxGPIB dev;
};

// ---- without any driver call ---------------------------------------------------------------

TEST_F(GpibPanel, StartsGreyedWithAutoReadTicked)
{
    struct Expect {
        wxStaticText* label;
        const char* text;
        const char* tip;
    };
    const Expect labels[] = {
        {panel->GetStatusLabel(0), "DCAS", "Device Clear State"},
        {panel->GetStatusLabel(1), "DTAS", "Device Trigger State"},
        {panel->GetStatusLabel(2), "LACS", "Listener"},
        {panel->GetStatusLabel(3), "TACS", "Talker"},
        {panel->GetStatusLabel(4), "ATN", "Attention is asserted"},
        {panel->GetStatusLabel(5), "CIC", "Controller-In-Charge"},
        {panel->GetStatusLabel(6), "REM", "Remote State"},
        {panel->GetStatusLabel(7), "LOK", "Lockout State"},
        {panel->GetStatusLabel(8), "CMPL", "I/O completed"},
        {panel->GetStatusLabel(9), "RQS", "Device requesting service"},
        {panel->GetStatusLabel(10), "SRQI", "SRQ interrupt received"},
        {panel->GetStatusLabel(11), "END", "END or EOS detected"},
        {panel->GetStatusLabel(12), "TIMO", "time limit exceeded"},
        {panel->GetStatusLabel(13), "ERR", "GPIB error"},
        {panel->GetDeviceLabel(0), "QYE", "Query error bit"},
        {panel->GetDeviceLabel(1), "QUES", "Question state register request"},
        {panel->GetDeviceLabel(2), "MAV", "Message available"},
        {panel->GetDeviceLabel(3), "ESB", "Event status bit"},
        {panel->GetDeviceLabel(4), "MSS", "Master summary bit"},
        {panel->GetDeviceLabel(5), "OPER", "Operation status bit"},
        {panel->GetLineLabel(0), "DAV", "Data Valid"},
        {panel->GetLineLabel(1), "NDAC", "Not Data Accepted"},
        {panel->GetLineLabel(2), "NRFD", "Not Ready For Data"},
        {panel->GetLineLabel(3), "IFC", "Interface Clear"},
        {panel->GetLineLabel(4), "REN", "Remote Enable"},
        {panel->GetLineLabel(5), "SRQ", "Service Request"},
        {panel->GetLineLabel(6), "ATN", "Attention"},
        {panel->GetLineLabel(7), "EOI", "End or Identify"},
    };
    for (const Expect& e : labels) {
        EXPECT_EQ(e.label->GetLabel(), e.text);
        EXPECT_EQ(e.label->GetToolTipText(), e.tip) << e.text;
        EXPECT_FALSE(e.label->IsEnabled()) << e.text;
        EXPECT_EQ(e.label->GetFont().GetPointSize(), 8) << e.text;
    }
    EXPECT_FALSE(panel->GetStatusLabel(13)->UseForegroundColour()); // greyed, not red
    EXPECT_FALSE(panel->GetErrorNumber()->IsEnabled());
    EXPECT_FALSE(panel->GetErrorName()->IsEnabled());
    EXPECT_EQ(panel->GetErrorNumber()->GetLabel(), "");
    EXPECT_EQ(panel->GetErrorName()->GetLabel(), "");
    EXPECT_EQ(panel->GetReadButton()->GetLabel(), "Read");
    EXPECT_EQ(panel->GetAutoRead()->GetLabel(), "Auto read");
    EXPECT_TRUE(panel->GetAutoRead()->GetValue());
    EXPECT_EQ(ReadControls(), "-A-");
}

TEST_F(GpibPanel, LineEndAndInputModeAreFixed)
{
    // Each setter is given a value other than the fixed one, so the checks below show that the
    // calls have no effect.
    panel->SetEosIndex(3);
    panel->SelectEos("<cr>");
    panel->SetInputMode(InputMode::Raw);
    EXPECT_EQ(panel->GetEos(), "\n");
    EXPECT_EQ(panel->GetEosIndex(), 0);
    EXPECT_EQ(panel->GetInputMode(), InputMode::Cooked);
}

TEST_F(GpibPanel, AClosedDeviceIsLeftAlone)
{
    // Moves the controls away from their starting state "-A-"; otherwise a break that reset them
    // could not be told from one that did nothing.
    SetAutoRead(false);
    ASSERT_EQ(ReadControls(), "RA-");
    char buf[16];
    EXPECT_EQ(panel->IsOpen(), 0);
    EXPECT_EQ(Read(buf, sizeof buf), 0);
    EXPECT_EQ(Write("*IDN?\n", 6), 0);
    EXPECT_TRUE(Break());
    EXPECT_EQ(ReadControls(), "RA-"); // no break happened
    // Even a forced update must light nothing while no device is open.
    Update(true);
    EXPECT_EQ(LitStatus() + LitDevice() + LitLines(), "");

    EXPECT_EQ(panel->CloseDevice(), 0);
    EXPECT_EQ(ChildrenEnabled(), 0);
}

TEST_F(GpibPanel, ReadControlsFollowAutoReadAndTheReadButton)
{
    // The steps build on each other: each starts from the state the one before left, so their
    // order matters. The first does nothing and checks the starting state.
    struct Step {
        std::function<void()> action;
        const char* controls;
    } const steps[] = {
        {[] {}, "-A-"},
        {[&] { SetAutoRead(false); }, "RA-"},
        {[&] { SetAutoRead(true); }, "-A-"},
        {[&] { SetAutoRead(false); }, "RA-"},
        {[&] { ClickRead(); }, "--q"},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        steps[i].action();
        EXPECT_EQ(ReadControls(), steps[i].controls) << "step " << i;
    }
}

// ---- through the simulated library ---------------------------------------------------------

TEST_F(GpibPanel, OpenEnablesEveryChildAndCloseGreysThem)
{
    GPIB_WITH_SIMULATOR();
    ASSERT_EQ(OpenAt(1), GpibResult::Ok);
    EXPECT_EQ(panel->IsOpen(), 1);
    EXPECT_EQ(ChildrenEnabled(), 1);
    EXPECT_TRUE(panel->GetReadButton()->IsEnabled()); // also with "Auto read" ticked

    EXPECT_EQ(panel->CloseDevice(), 0);
    EXPECT_EQ(panel->IsOpen(), 0);
    EXPECT_EQ(ChildrenEnabled(), 0);

    ASSERT_EQ(OpenAt(1), GpibResult::Ok);
    // A failed open does not leave the earlier device usable: the panel was open at address 1, and
    // afterwards its children are greyed.
    EXPECT_EQ(OpenAt(7), GpibResult::NoListener); // nobody listens there
    EXPECT_EQ(ChildrenEnabled(), 0);
    ASSERT_EQ(OpenAt(1), GpibResult::Ok);
    // The same holds for a board that cannot be used; the device is opened again first so that
    // there is something to grey.
    EXPECT_EQ(OpenGpibPanel(panel, "gpib3", nullptr), GpibResult::BadBoard);
    EXPECT_EQ(ChildrenEnabled(), 0);
}

TEST_F(GpibPanel, IndicatorsFollowTheLiveWords)
{
    GPIB_WITH_SIMULATOR();
    ASSERT_EQ(OpenAt(1), GpibResult::Ok);
    Update(true);
    EXPECT_EQ(LitStatus(), "CMPL"); // the device clear of the open
    EXPECT_EQ(LitDevice(), "");
    EXPECT_EQ(LitLines(), "DAV NDAC NRFD IFC REN SRQ ATN EOI"); // all reported
    EXPECT_EQ(OrangeLines(), "");                               // none asserted

    // The unknown command raises QYE and INIT raises OPER. After FETC? OPER is gone and MAV shows
    // the waiting reading, while QYE stays lit to the end of the test.
    EXPECT_EQ(Write("BOGUS\n", 6), 6);
    EXPECT_EQ(Write("INIT\n", 5), 5);
    Update(false);
    EXPECT_EQ(LitDevice(), "QYE OPER");
    EXPECT_EQ(Write("FETC?\n", 6), 6);
    Update(false);
    EXPECT_EQ(LitDevice(), "QYE MAV");

    const std::string reading = ReadSome(); // "Auto read" is ticked
    EXPECT_EQ(reading.back(), '\n');
    Update(false);
    EXPECT_EQ(LitStatus(), "CMPL END");
    EXPECT_EQ(LitDevice(), "QYE");
}

TEST_F(GpibPanel, BusLinesAreRepaintedWhenTheyChange)
{
    GPIB_WITH_SIMULATOR();
    ASSERT_EQ(OpenAt(1), GpibResult::Ok);
    // Opened at another address: the bus lines belong to the board, so the panel must show changes
    // that a different device causes.
    Helper bus(5);
    ASSERT_EQ(bus.dev.Ioctl(IOCTL_GPIB_REMOTE_ENABLE, nullptr), IoctlResult::Ok);
    Update(false);
    EXPECT_EQ(LitLines(), "DAV NDAC NRFD IFC REN SRQ ATN EOI");
    EXPECT_EQ(OrangeLines(), "REN ATN");

    // The low byte marks the reported lines and the high byte the asserted ones. 0xFF reports all
    // eight; 0x10 has bit 4 set, which is REN in label order. With ATN, bit 6, also asserted the
    // high byte would be 0x50.
    ASSERT_EQ(bus.dev.Ioctl(IOCTL_GPIB_INTERFACE_CLEAR, nullptr), IoctlResult::Ok); // 0x10FF
    Update(false);
    EXPECT_EQ(LitLines(), "DAV NDAC NRFD IFC REN SRQ ATN EOI");
    EXPECT_EQ(OrangeLines(), "REN");

    // Unchanged lines are not painted again.
    panel->GetLineLabel(4)->SetForegroundColour(*wxBLACK);
    // Black serves as a marker: a repaint would turn the label orange again. Even a forced update
    // leaves it, because the line state is the same as before.
    Update(true);
    EXPECT_EQ(panel->GetLineLabel(4)->GetForegroundColour(), *wxBLACK);
    // This asserts ATN again. REN itself does not change, yet its label gets its orange back, so a
    // change in one line repaints the others too.
    ASSERT_EQ(bus.dev.Ioctl(IOCTL_GPIB_REMOTE_ENABLE, nullptr), IoctlResult::Ok);
    Update(false);
    EXPECT_EQ(panel->GetLineLabel(4)->GetForegroundColour(), orange);
}

TEST_F(GpibPanel, ErrorBoxShowsANewErrorCodeWithItsMnemonic)
{
    // The delay keeps the read running long enough for the device clear to remove its answer
    // before it can be delivered.
    GPIB_WITH_SIMULATOR("GPIB_SIM_DELAY_MS=150");
    ASSERT_EQ(OpenAt(1, 10), GpibResult::Ok); // time limit 300 ms, longer than a transfer
    Helper other(1);
    Update(false);
    EXPECT_EQ(panel->GetErrorNumber()->GetLabel(), ""); // no error yet

    // A read is started for an answer that a device clear then takes away.
    ASSERT_EQ(other.Write("*IDN?\n"), 6);
    char buf[64];
    // Zero means the read was started but has not ended; the clear below must come while it is
    // running.
    ASSERT_EQ(Read(buf, sizeof buf), 0);
    ASSERT_EQ(other.dev.Ioctl(IOCTL_RESET, nullptr), IoctlResult::Ok);
    int n = -1;
    // Read collects the end of the transfer and Update shows its status, so both are needed in
    // each round.
    ASSERT_TRUE(PollUntil([&] {
        n = Read(buf, sizeof buf);
        Update(false);
        return panel->GetStatusLabel(13)->IsEnabled(); // ERR
    }));
    // A read that ends in error gives 0 bytes, the same as one still running; the failure shows in
    // the status labels.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(LitStatus(), "CMPL TIMO ERR");
    EXPECT_TRUE(panel->GetErrorNumber()->IsEnabled());
    EXPECT_TRUE(panel->GetErrorName()->IsEnabled());
    EXPECT_EQ(panel->GetErrorNumber()->GetLabel(), "6");
    EXPECT_EQ(panel->GetErrorName()->GetLabel(), "EABO");

    // A good read clears ERR; the error code is the same, so the box keeps showing it.
    ASSERT_EQ(other.Write("*IDN?\n"), 6);
    EXPECT_EQ(ReadSome(), "VANTRI,GPIB SIMULATED METER,1,1.0\n");
    Update(false);
    EXPECT_EQ(LitStatus(), "CMPL END");
    EXPECT_TRUE(panel->GetErrorNumber()->IsEnabled());
    EXPECT_EQ(panel->GetErrorNumber()->GetLabel(), "6");
    EXPECT_EQ(panel->GetErrorName()->GetLabel(), "EABO");
}

TEST_F(GpibPanel, ReadButtonReadsOnceUntilTheReadHasEnded)
{
    GPIB_WITH_SIMULATOR();
    ASSERT_EQ(OpenAt(1), GpibResult::Ok);
    Helper other(1);
    SetAutoRead(false);
    ASSERT_EQ(ReadControls(), "RA-");
    ASSERT_EQ(Write("*IDN?\n", 6), 6);

    // Neither ticked nor clicked: the instrument is not read.
    char buf[512];
    // Repeated because a single 0 could also come from a read that was started and not yet
    // finished.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Read(buf, sizeof buf), 0);
    // 0x10 is bit 4 of the status byte, message available. Polling through the second device shows
    // that the panel did not fetch the answer.
    EXPECT_EQ(other.SerialPoll(), 0x10); // the answer still waits

    ClickRead();
    EXPECT_EQ(ReadControls(), "--q");
    Update(false); // the next status update offers "Auto read" again
    EXPECT_EQ(ReadControls(), "-Aq");

    std::string answer;
    // An empty read must not use up the click: the request stays set until the read has ended, and
    // only then does the loop stop.
    ASSERT_TRUE(PollUntil([&] {
        int n = Read(buf, sizeof buf);
        answer.append(buf, n > 0 ? n : 0);
        if (n == 0) {
            EXPECT_TRUE(panel->IsReadRequested());
        }
        return !panel->IsReadRequested();
    }));
    EXPECT_EQ(answer, "VANTRI,GPIB SIMULATED METER,1,1.0\n");
    // "Auto read" is still unticked, so the button is offered again for the next single read.
    EXPECT_EQ(ReadControls(), "RA-");
}

TEST_F(GpibPanel, BreakClearsTheInstrumentAndResetsTheReadControls)
{
    GPIB_WITH_SIMULATOR();
    ASSERT_EQ(OpenAt(1), GpibResult::Ok);
    Helper other(1);
    SetAutoRead(false);
    ASSERT_EQ(Write("*IDN?\n", 6), 6);
    ASSERT_EQ(other.SerialPoll(), 0x10);

    EXPECT_TRUE(Break());
    EXPECT_EQ(other.SerialPoll(), 0); // device clear: the answer is gone
    // Before the break the controls were "RA-"; the break puts them back to the state of a new
    // panel.
    EXPECT_EQ(ReadControls(), "-A-");
}

TEST_F(GpibPanel, AWriteSlowerThan100MsIsTakenWholeAndTheNextWaitsForIt)
{
    GPIB_WITH_SIMULATOR("GPIB_SIM_WRITE_DELAY_MS=400", gpib_test::SimLogSetting());
    ASSERT_EQ(OpenAt(1), GpibResult::Ok);
    Helper other(1);
    // Each write reports its own bytes as taken: nothing was cut short.
    EXPECT_EQ(Write("MEAS:VOLT:DC\n", 13), 13);
    EXPECT_EQ(Write("*IDN?\n", 6), 6);
    // After the call name come two numbers, the second being the byte count, then the bytes in
    // hex: 13 bytes from 4d 45 41 53 ("MEAS") to the newline 0a. Two entries in this order show
    // that neither write was split or repeated.
    EXPECT_EQ(gpib_test::SimCalls("ibwrta"),
              (std::vector<std::string>{"ibwrta 16 13 4d 45 41 53 3a 56 4f 4c 54 3a 44 43 0a",
                                        "ibwrta 16 6 2a 49 44 4e 3f 0a"}));
    // Reading goes on once the write has ended: the answer comes ("Auto read" is ticked).
    EXPECT_EQ(ReadSome(), "VANTRI,GPIB SIMULATED METER,1,1.0\n");
}

// Stands in for the thread launcher and fails as the std::thread constructor does when the system
// has no thread to give.
std::thread RefuseThread(std::function<void()>)
{
    throw std::system_error(EAGAIN, std::generic_category(), "no thread for the timer");
}

TEST_F(GpibPanel, WithoutItsTimerAWriteIsStartedButNotWaitedFor)
{
    GPIB_WITH_SIMULATOR("GPIB_SIM_DELAY_MS=200");
    ASSERT_EQ(OpenAt(1), GpibResult::Ok);
    Helper other(1);
    // The timer thread has to be stopped before the launcher is replaced: a running one needs no
    // launch, and the refusal would never be met.
    ASSERT_TRUE(timer_service::StopThread());
    timer_service::SetThreadLauncher(&RefuseThread);
    EXPECT_EQ(Write("*IDN?\n", 6), 6); // taken, returns at once
    // Put back at once, so that the polling below and later tests can start the timer again.
    timer_service::SetThreadLauncher(nullptr);
    // The status updates follow the write to its end; then the answer waits.
    EXPECT_TRUE(PollUntil([&] {
        // Nothing waited for this write, so updates are repeated until MAV shows that the command
        // arrived and was answered.
        Update(false);
        return panel->GetDeviceLabel(2)->IsEnabled(); // MAV
    }));
    EXPECT_EQ(other.SerialPoll(), 0x10);
}

TEST_F(GpibPanel, ErrIsRedOnlyWhileSetAndGreyedLabelsHaveNoColourOfTheirOwn)
{
    GPIB_WITH_SIMULATOR("GPIB_SIM_DELAY_MS=150");
    ASSERT_EQ(OpenAt(1, 10), GpibResult::Ok);
    Helper other(1);
    Update(true);
    wxStaticText* err = panel->GetStatusLabel(13);
    EXPECT_FALSE(err->IsEnabled());
    // Having no colour of its own lets the label take the normal grey of a disabled control; a
    // colour left set could show through.
    EXPECT_FALSE(err->UseForegroundColour());

    // A read whose answer a device clear takes away ends in error.
    ASSERT_EQ(other.Write("*IDN?\n"), 6);
    char buf[64];
    ASSERT_EQ(Read(buf, sizeof buf), 0);
    ASSERT_EQ(other.dev.Ioctl(IOCTL_RESET, nullptr), IoctlResult::Ok);
    // ERR appears only after the interrupted read has ended and an update has shown its status, so
    // both calls are repeated.
    ASSERT_TRUE(PollUntil([&] {
        Read(buf, sizeof buf);
        Update(false);
        return err->IsEnabled();
    }));
    EXPECT_TRUE(err->UseForegroundColour());
    EXPECT_EQ(err->GetForegroundColour(), wxColour(255, 0, 0));
    EXPECT_EQ(OrangeLines(), ""); // lines lit in their colours while open

    // A good read clears ERR: no red left.
    ASSERT_EQ(other.Write("*IDN?\n"), 6);
    EXPECT_EQ(ReadSome(), "VANTRI,GPIB SIMULATED METER,1,1.0\n");
    Update(false);
    // Both are checked because disabling the label alone would leave the red set on it.
    EXPECT_FALSE(err->IsEnabled());
    EXPECT_FALSE(err->UseForegroundColour());

    // After a close every indicator is greyed without a colour of its own.
    ASSERT_EQ(panel->CloseDevice(), 0);
    for (int i = 0; i < wxModuleGPIB::LINE_BITS; ++i) {
        EXPECT_FALSE(panel->GetLineLabel(i)->IsEnabled()) << i;
        EXPECT_FALSE(panel->GetLineLabel(i)->UseForegroundColour()) << i;
    }
    for (int i = 0; i < wxModuleGPIB::STATUS_BITS; ++i)
        EXPECT_FALSE(panel->GetStatusLabel(i)->UseForegroundColour()) << i;
    // Reopened, the lines are coloured again.
    ASSERT_EQ(OpenAt(1), GpibResult::Ok);
    // An unforced update is enough after reopening: the lines get their colours back even if the
    // bus state is the same as before the close.
    Update(false);
    EXPECT_EQ(OrangeLines(), "");
    // OrangeLines is also "" when no line is asserted, so this confirms that the label has a
    // colour set and is not just showing a default.
    EXPECT_TRUE(panel->GetLineLabel(0)->UseForegroundColour());
}

} // namespace
