// The instrument's status on the GPIB panel: serial polls on request and at a service
// request, the event status, the instrument commands and the search for instruments,
// through the simulated "++" adapter (meter at 5, SRQ source at 9) and the simulated library.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "io/gpib_test_process.h"
#include "panels/gpib_status_view.h"
#include "panels/module_gpib.h"
#include "support/adapter_process.h"
#include "support/gpib_panel_probes.h"
#include "support/test_frame.h"
#include "support/test_helpers.h"
#include "widgets/accessible.h"

namespace {

class GpibStatusPanel : public testing::Test {
protected:
    void SetUp() override
    {
        panel = new wxModuleGPIB(frame.get(), wxID_ANY);
        panel->Bind(EVT_PANEL_MESSAGE,
                    [this](wxCommandEvent& e) { said.push_back(e.GetString().ToStdString()); });
        panel->Bind(EVT_GPIB_ADDRESS, [this](wxCommandEvent& e) { movedTo.push_back(e.GetInt()); });
        frame->Show();
        PumpEvents();
    }

    /// Opens the panel on the simulated adapter's pseudo-terminal at `adr1`.
    GpibResult OpenAdapter(int adr1)
    {
        GpibSettings s;
        s.controller = GPIB_CONTROLLER_ADAPTER;
        s.adapterPort = sim.Pty();
        s.adr1 = adr1;
        s.timeout = 11;
        return OpenGpibPanel(panel, "gpib1", &s);
    }
    /// The panel's calls with their requests done on the instrument's worker and their
    /// results shown.
    void Update(bool force) { UpdateAndWait(panel, force); }
    int Read(char* buf, int len) { return ReadAndWait(panel, buf, len); }
    /// Clicks a button of the status view by its id, without waiting for what it asks.
    void ClickOnly(int id)
    {
        auto* button = dynamic_cast<wxButton*>(panel->GetStatusView()->FindWindow(id));
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }
    /// Clicks a button of the status view by its id; what it asks of the instrument is done.
    void Click(int id)
    {
        auto* button = dynamic_cast<wxButton*>(panel->GetStatusView()->FindWindow(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->IsThisEnabled()) << id;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
        panel->WaitForInstrument();
    }
    std::string StatusByte() const
    {
        return panel->GetStatusView()->GetStatusByte()->GetValue().ToStdString();
    }
    std::string EventStatus() const
    {
        return panel->GetStatusView()->GetEventStatus()->GetValue().ToStdString();
    }
    /// The history's lines without their times.
    std::vector<std::string> History() const
    {
        std::vector<std::string> lines;
        wxListBox* list = panel->GetStatusView()->GetHistory();
        for (unsigned i = 0; i < list->GetCount(); ++i) {
            const std::string line = list->GetString(i).ToStdString();
            lines.push_back(line.substr(line.find("  ") + 2));  // after "hh:mm:ss.mmm  "
        }
        return lines;
    }
    /// Writes a line and lets the instrument take it.
    void Send(const std::string& line)
    {
        ASSERT_EQ(panel->WriteDevice(line.data(), static_cast<int>(line.size())),
                  static_cast<int>(line.size()));
        panel->WaitForInstrument();
    }
    /// Reads until a line feed came.
    std::string ReadLine()
    {
        char buf[128];
        std::string answer;
        PollUntil([&] {
            const int n = Read(buf, sizeof buf);
            answer.append(buf, n > 0 ? n : 0);
            return answer.find('\n') != std::string::npos;
        });
        return answer;
    }
    /// Chooses entry `i` of the found instruments, as a click on the list does.
    void Choose(int i)
    {
        wxChoice* list = panel->GetStatusView()->GetFound();
        list->SetSelection(i);
        wxCommandEvent choose(wxEVT_CHOICE, ID_FOUND);
        choose.SetEventObject(list);
        choose.SetInt(i);
        list->ProcessWindowEvent(choose);
        panel->WaitForInstrument();
    }
    /// Runs a search to its end.
    void FindAll()
    {
        panel->StartFinding();
        ASSERT_TRUE(panel->IsFinding());
        ASSERT_TRUE(PumpUntil([&] { return !panel->IsFinding(); }, 30000));
    }

    AdapterProcess sim;
    wxModuleGPIB* panel = nullptr;
    std::vector<std::string> said;
    std::vector<int> movedTo;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"panel", wxDefaultPosition, wxDefaultSize};
};

TEST_F(GpibStatusPanel, EveryNewControlHasANameAndStartsGreyed)
{
    GpibStatusView* view = panel->GetStatusView();
    EXPECT_FALSE(view->IsEnabled());
    EXPECT_EQ(GetAccessibleName(view->GetStatusByte()), "Status byte");
    EXPECT_EQ(GetAccessibleName(view->GetEventStatus()), "Event status");
    EXPECT_EQ(GetAccessibleName(view->GetHistory()), "Serial polls");
    EXPECT_EQ(GetAccessibleName(view->GetFound()), "Instruments found");
    const struct {
        int id;
        const char* label;
    } buttons[] = {
        {ID_SERIAL_POLL, "Serial poll"}, {ID_EVENT_STATUS, "*ESR?"},
        {ID_DEVICE_CLEAR, "Device Clear"}, {ID_TRIGGER, "Trigger"},
        {ID_GO_LOCAL, "Go To Local"}, {ID_FIND, "Find instruments"},
    };
    for (const auto& b : buttons) {
        auto* button = dynamic_cast<wxButton*>(view->FindWindow(b.id));
        ASSERT_NE(button, nullptr) << b.label;
        EXPECT_EQ(button->GetLabel(), b.label);
        EXPECT_FALSE(button->GetToolTipText().empty()) << b.label;
    }
    // Open enables the view, close greys it again.
    ASSERT_TRUE(sim.Running());
    ASSERT_EQ(OpenAdapter(5), GpibResult::Ok) << panel->AdapterMessage();
    EXPECT_TRUE(view->IsEnabled());
    panel->CloseDevice();
    EXPECT_FALSE(view->IsEnabled());
}

TEST_F(GpibStatusPanel, SerialPollOnRequestIsDecodedAndKept)
{
    ASSERT_EQ(OpenAdapter(5), GpibResult::Ok) << panel->AdapterMessage();
    EXPECT_EQ(StatusByte(), "");
    Click(ID_SERIAL_POLL);
    EXPECT_EQ(StatusByte(), "0x00 none set");
    Send("*IDN?\n");
    Click(ID_SERIAL_POLL);
    EXPECT_EQ(StatusByte(), "0x10 MAV");
    EXPECT_EQ(History(), (std::vector<std::string>{"address 5  0x10 MAV",
                                                   "address 5  0x00 none set"}));
    EXPECT_TRUE(said.empty());
}

TEST_F(GpibStatusPanel, AServiceRequestIsPolledByItselfAndMarked)
{
    ASSERT_EQ(OpenAdapter(9), GpibResult::Ok) << panel->AdapterMessage();
    Update(false);
    EXPECT_TRUE(History().empty());  // no request, nothing recorded
    Send("*OPC\n");
    ASSERT_TRUE(sim.WaitForBus("data 9 eoi: *OPC"));
    Update(false);
    EXPECT_EQ(StatusByte(), "0x60 MSS/RQS ESB");
    EXPECT_EQ(History(), std::vector<std::string>{"address 9  0x60 MSS/RQS ESB  (SRQ)"});
    // The poll answered the request: the next updates add nothing.
    Update(false);
    Update(false);
    EXPECT_EQ(History().size(), 1u);
}

TEST_F(GpibStatusPanel, AServiceRequestAnsweredByAutoReadsPollIsKeptToo)
{
    ASSERT_EQ(OpenAdapter(9), GpibResult::Ok) << panel->AdapterMessage();
    Send("*OPC\n");
    ASSERT_TRUE(sim.WaitForBus("data 9 eoi: *OPC"));
    // As the main window does on every tick: read first, then the status.
    char buf[64];
    EXPECT_EQ(Read(buf, sizeof buf), 0);  // its poll answers the request
    ASSERT_TRUE(sim.WaitForBus("spoll 9"));
    Update(false);
    EXPECT_EQ(History(), std::vector<std::string>{"address 9  0x60 MSS/RQS ESB  (SRQ)"});
    EXPECT_EQ(Read(buf, sizeof buf), 0);
    Update(false);
    EXPECT_EQ(History().size(), 1u);
}

TEST_F(GpibStatusPanel, EventStatusIsAskedAndDecoded)
{
    ASSERT_EQ(OpenAdapter(9), GpibResult::Ok) << panel->AdapterMessage();
    Click(ID_EVENT_STATUS);
    EXPECT_EQ(EventStatus(), "0x80 PON");  // power on, read and cleared
    Send("*OPC\n");
    Send("BOGUS\n");
    Click(ID_EVENT_STATUS);
    EXPECT_EQ(EventStatus(), "0x21 CME OPC");
    EXPECT_TRUE(said.empty());
    // The query went to the instrument in use, and it stays in use.
    EXPECT_TRUE(sim.WaitForBus("data 9 eoi: *ESR?\\x0A"));
    Send("*IDN?\n");
    EXPECT_EQ(ReadLine(), "VANTRI,GPIB SIMULATED SRQ SOURCE,9,1.0\n");
}

TEST_F(GpibStatusPanel, AnInstrumentWithoutEventStatusIsSaid)
{
    ASSERT_EQ(OpenAdapter(5), GpibResult::Ok) << panel->AdapterMessage();
    Click(ID_EVENT_STATUS);
    EXPECT_EQ(EventStatus(), "no answer");
    EXPECT_EQ(said, std::vector<std::string>{"The instrument at address 5 did not answer *ESR?"});
}

TEST_F(GpibStatusPanel, ClearTriggerAndLocalReachTheInstrumentInUse)
{
    ASSERT_EQ(OpenAdapter(9), GpibResult::Ok) << panel->AdapterMessage();
    const struct {
        int id;
        const char* event;
    } cases[] = {
        {ID_DEVICE_CLEAR, "clear 9\n"}, {ID_TRIGGER, "trg 9\n"}, {ID_GO_LOCAL, "loc 9\n"}};
    ASSERT_TRUE(sim.WaitForBus("clear 9"));  // opening clears it
    for (const auto& c : cases) {
        const size_t before = sim.BusLog().size();
        Click(c.id);
        ASSERT_TRUE(PollUntil([&] { return sim.BusLog().size() > before; })) << c.event;
        EXPECT_EQ(sim.BusLog().substr(before), c.event);
    }
    // The SRQ source counts the triggers it got.
    Send("TRG?\n");
    EXPECT_EQ(ReadLine(), "1\n");
    // Each says that it was done.
    EXPECT_EQ(said, (std::vector<std::string>{"Device Clear sent to the instrument at address 9",
                                              "Trigger sent to the instrument at address 9",
                                              "Go To Local sent to the instrument at address 9"}));
}

TEST_F(GpibStatusPanel, FindListsTheInstrumentsAndChoosingOneUsesItsAddress)
{
    ASSERT_EQ(OpenAdapter(5), GpibResult::Ok) << panel->AdapterMessage();
    GpibStatusView* view = panel->GetStatusView();
    FindAll();
    const std::vector<std::pair<int, std::string>> expected = {
        {5, "VANTRI,GPIB SIMULATED METER,5,1.0"}, {9, "VANTRI,GPIB SIMULATED SRQ SOURCE,9,1.0"}};
    EXPECT_EQ(panel->GetFound(), expected);
    ASSERT_EQ(view->GetFound()->GetCount(), 2u);
    EXPECT_EQ(view->GetFound()->GetString(0), "5: VANTRI,GPIB SIMULATED METER,5,1.0");
    EXPECT_EQ(view->GetFound()->GetString(1), "9: VANTRI,GPIB SIMULATED SRQ SOURCE,9,1.0");
    EXPECT_EQ(view->GetFindButton()->GetLabel(), "Find instruments");
    EXPECT_EQ(view->GetFound()->GetSelection(), 0);  // the one in use
    EXPECT_EQ(said, std::vector<std::string>{"2 instruments found: choose one to use its address"});

    Choose(1);
    EXPECT_EQ(movedTo, std::vector<int>{9});
    EXPECT_TRUE(panel->IsOpen());
    EXPECT_EQ(panel->Address(), 9);
    EXPECT_EQ(view->GetFound()->GetSelection(), 1);
    Send("*IDN?\n");
    EXPECT_TRUE(sim.WaitForBus("data 9 eoi: *IDN?\\x0A"));
}

TEST_F(GpibStatusPanel, AFoundAddressTheCheckRefusesKeepsTheOneInUseChosen)
{
    ASSERT_EQ(OpenAdapter(5), GpibResult::Ok) << panel->AdapterMessage();
    std::vector<int> asked;
    panel->SetAddressCheck([&](int pad) {
        asked.push_back(pad);
        return pad == 9 ? wxString("it is open in tab 2 (GPIB 9)") : wxString();
    });
    GpibStatusView* view = panel->GetStatusView();
    FindAll();
    ASSERT_EQ(view->GetFound()->GetCount(), 2u);
    said.clear();

    Choose(1);
    EXPECT_EQ(asked, std::vector<int>{9});
    EXPECT_EQ(said, std::vector<std::string>{"Cannot use address 9: it is open in tab 2 (GPIB 9)"});
    EXPECT_TRUE(movedTo.empty());
    EXPECT_TRUE(panel->IsOpen());
    EXPECT_EQ(panel->Address(), 5);
    EXPECT_EQ(view->GetFound()->GetSelection(), 0); // the one still in use
    Send("*IDN?\n");
    EXPECT_TRUE(sim.WaitForBus("data 5 eoi: *IDN?\\x0A"));
}

TEST_F(GpibStatusPanel, ASearchCanBeStoppedAndClosingStopsIt)
{
    ASSERT_EQ(OpenAdapter(5), GpibResult::Ok) << panel->AdapterMessage();
    // The search runs in the background: the click returns at once, the steps follow.
    ClickOnly(ID_FIND);
    EXPECT_TRUE(panel->IsFinding());
    EXPECT_EQ(panel->GetStatusView()->GetFindButton()->GetLabel(), "Stop finding");
    ClickOnly(ID_FIND);
    EXPECT_FALSE(panel->IsFinding());
    EXPECT_EQ(panel->GetStatusView()->GetFindButton()->GetLabel(), "Find instruments");
    // The step under way ends without bringing the search back or saying what it found.
    EXPECT_TRUE(panel->WaitForInstrument());
    EXPECT_FALSE(panel->IsFinding());
    EXPECT_EQ(panel->GetStatusView()->GetFindButton()->GetLabel(), "Find instruments");
    EXPECT_TRUE(said.empty());

    panel->StartFinding();
    panel->CloseDevice();
    EXPECT_FALSE(panel->IsFinding());
    // Closed: nothing to ask.
    panel->StartFinding();
    EXPECT_FALSE(panel->IsFinding());
}

TEST_F(GpibStatusPanel, ASearchRunsInTheBackgroundAndACloseEndsItAtOnce)
{
    // An adapter that answers late makes each step of a search slow: the window goes on
    // meanwhile, showing the steps, and a close ends it.
    sim.Kill();
    AdapterProcess late({"--hostile", "late", "--delay-ms", "300"});
    ASSERT_TRUE(late.Running());
    GpibSettings s;
    s.controller = GPIB_CONTROLLER_ADAPTER;
    s.adapterPort = late.Pty();
    s.adr1 = 5;
    s.timeout = 11;
    ASSERT_EQ(OpenGpibPanel(panel, "gpib1", &s), GpibResult::Ok) << panel->AdapterMessage();
    panel->StartFinding();
    EXPECT_TRUE(panel->IsFinding());
    const wxString first = panel->GetStatusView()->GetFindButton()->GetLabel();
    EXPECT_EQ(first, "Stop finding");
    // The steps show while the window's loop runs.
    ASSERT_TRUE(PumpUntil(
        [&] {
            return panel->GetStatusView()->GetFound()->GetStringSelection() ==
                   "Finding: address 3";
        },
        20000));
    EXPECT_TRUE(panel->IsFinding());
    panel->CloseDevice();
    EXPECT_FALSE(panel->IsFinding());
    EXPECT_EQ(panel->GetStatusView()->GetFindButton()->GetLabel(), "Find instruments");
}

TEST_F(GpibStatusPanel, AnAddressWhereNobodyAnswersKeepsTheOneInUse)
{
    ASSERT_EQ(OpenAdapter(5), GpibResult::Ok) << panel->AdapterMessage();
    // Asked for in the background; nobody answers there, so the panel goes back.
    EXPECT_TRUE(panel->UseAddress(12));
    EXPECT_TRUE(panel->IsOpen()); // meanwhile too
    EXPECT_TRUE(panel->WaitForInstrument());
    EXPECT_TRUE(panel->IsOpen());
    EXPECT_EQ(panel->Address(), 5);
    EXPECT_TRUE(movedTo.empty());
    EXPECT_EQ(said, std::vector<std::string>{"No instrument answers at address 12"});
}

TEST_F(GpibStatusPanel, AnAdapterLostOnTheWayIsReportedByTheNextRead)
{
    ASSERT_EQ(OpenAdapter(5), GpibResult::Ok) << panel->AdapterMessage();
    sim.Kill();
    Click(ID_SERIAL_POLL);
    EXPECT_TRUE(said.empty());  // the loss is the main window's to say
    EXPECT_TRUE(panel->IsOpen());
    char buf[16];
    EXPECT_EQ(Read(buf, sizeof buf), -1);
    EXPECT_TRUE(panel->ReadFailureMeansLoss());
    panel->CloseDevice();
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_EQ(Read(buf, sizeof buf), 0);
}

// ---- through the simulated GPIB library ----------------------------------------------------

TEST_F(GpibStatusPanel, TheLibraryFindsListenersAndTriggers)
{
    GPIB_WITH_SIMULATOR("GPIB_SIM_ADDRESSES=3,12", gpib_test::SimLogSetting());
    GpibSettings s;
    s.adr1 = 3;
    ASSERT_EQ(OpenGpibPanel(panel, "gpib1", &s), GpibResult::Ok);
    FindAll();
    const std::vector<std::pair<int, std::string>> expected = {
        {3, "VANTRI,GPIB SIMULATED METER,3,1.0"}, {12, "VANTRI,GPIB SIMULATED METER,12,1.0"}};
    EXPECT_EQ(panel->GetFound(), expected);
    EXPECT_EQ(gpib_test::SimCalls("FindLstn").size(), 30u);  // addresses 1 to 30
    Click(ID_TRIGGER);
    EXPECT_EQ(gpib_test::SimCalls("ibtrg").size(), 1u);
    Click(ID_SERIAL_POLL);
    EXPECT_EQ(StatusByte(), "0x00 none set");
    EXPECT_TRUE(panel->UseAddress(12));
    EXPECT_TRUE(panel->WaitForInstrument());
    EXPECT_EQ(movedTo, std::vector<int>{12});
    EXPECT_EQ(gpib_test::SimCalls("ibdev").back(), "ibdev 0 12 0 12 1 0");
}

} // namespace
