// The GPIB page driven through a "++" adapter (also by two tabs at once): the simulated adapter on
// its pseudo-terminal and on its TCP port, with no GPIB library on the machine.
#include <memory>
#include <string>
#include <utility>

#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/notebook.h>

#include "app/connection_tab.h"
#include "app/frame_fixture.h"
#include "app/message_text.h"
#include "app/panel_page.h"
#include "model/settings_store.h"
#include "widgets/my_status_bar.h"
#include "io/gpib_test_process.h"
#include "panels/module_gpib.h"
#include "widgets/awx_button.h"
#include "widgets/awx_toolbar.h"
#include "support/adapter_process.h"
#include "support/pty_pair.h"

namespace {

/// How often `part` occurs in `text`.
int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class GpibAdapterFrame : public Frame {
protected:
    wxNotebook* Notebook() { return static_cast<wxNotebook*>(frame->FindWindow(ID_NOTEBOOK)); }

    /// Starts with the adapter at `port` and the instrument at `adr`, on the GPIB page.
    void StartWithAdapter(const std::string& port, int adr)
    {
        SetupRecord stored = ::Setup;
        stored.gpib.controller = GPIB_CONTROLLER_ADAPTER;
        stored.gpib.adapterPort = port;
        stored.gpib.adr1 = adr;
        Store(stored);
        Start();
        ASSERT_EQ(Notebook()->GetPageCount(), 2u);
        Notebook()->SetSelection(1);
        PumpEvents();
    }
    /// Starts on the GPIB page of the adapter at `port` and connects to address `adr`.
    void ConnectWithAdapter(const std::string& port, int adr)
    {
        ASSERT_NO_FATAL_FAILURE(StartWithAdapter(port, adr));
        Command(ID_CONNECT);
        ASSERT_TRUE(IsOpen());
    }

    /// What the view holds.
    std::string Shown() { return Held(frame->ActiveTab()); }

    /// What `tab`'s view holds.
    static std::string Held(ConnectionTab& tab)
    {
        std::string data(tab.GetView()->GetDataLength(), '\0');
        size_t pos = 0;
        if (!data.empty())
            tab.GetView()->ReadData(&data[0], data.size(), pos);
        return data;
    }

    /// A further tab on the GPIB page at address `adr` of the shown tab's adapter; shown.
    ConnectionTab& AdapterTab(int adr)
    {
        ConnectionTab& tab = frame->AddTab();
        tab.Settings().gpib.adr1 = adr;
        tab.GetConnectionCommands().SelectPage(PanelPage::Gpib);
        return tab;
    }

    /// Ticks until the view holds `text`.
    bool WaitShown(const std::string& text)
    {
        return PumpUntil(
            [&] {
                Tick();
                return Shown().find(text) != std::string::npos;
            },
            5000);
    }
};

TEST_F(GpibAdapterFrame, QueryThroughTheAdapterOnAPseudoTerminal)
{
    GPIB_WITHOUT_LIBRARY();
    AdapterProcess sim;
    ASSERT_TRUE(sim.Running());
    ASSERT_NO_FATAL_FAILURE(ConnectWithAdapter(sim.Pty(), 5));
    EXPECT_EQ(frame->GetMessageText(), "");
    EXPECT_EQ(Field(1), "Adr: (5,0) to:100ms adapter " + sim.Pty());
    auto* panel = dynamic_cast<wxModuleGPIB*>(ActiveTab().GetConnection().GetPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->AdapterMessage(), "Prologix GPIB-USB 6.101 on " + sim.Pty());
    SendLine("*IDN?");
    EXPECT_TRUE(WaitShown("VANTRI,GPIB SIMULATED METER,5,1.0\n"));
    EXPECT_TRUE(sim.WaitForBus("data 5 eoi: *IDN?\\x0A"));
}

TEST_F(GpibAdapterFrame, TheRunningTimerReadsTheAdapterAtPollPace)
{
    GPIB_WITHOUT_LIBRARY();
    AdapterProcess sim;
    ASSERT_TRUE(sim.Running());
    StartWithAdapter(sim.Pty(), 5);
    // The program's own timer, at its slowest pace before the connection opens.
    Ticker* ticker = frame->GetTicker();
    ticker->Start(Ticker::quiet_ms, wxTIMER_CONTINUOUS);
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    EXPECT_EQ(ticker->GetInterval(), Ticker::poll_ms) << "a polled device is read at every tick";
    SendLine("*IDN?");
    // No tick from the test: the timer reads the answer.
    EXPECT_TRUE(PumpUntil(
        [&] { return Shown().find("VANTRI,GPIB SIMULATED METER,5,1.0\n") != std::string::npos; },
        5000));
    EXPECT_EQ(ticker->GetInterval(), Ticker::poll_ms);
    Command(ID_CLOSE);
    EXPECT_EQ(ticker->GetInterval(), Ticker::quiet_ms);
    ticker->Stop();
}

TEST_F(GpibAdapterFrame, QueryThroughTheAdapterOnTcp)
{
    GPIB_WITHOUT_LIBRARY();
    AdapterProcess sim({"--ar488"});
    ASSERT_TRUE(sim.Running());
    ASSERT_NO_FATAL_FAILURE(ConnectWithAdapter(sim.Socket(), 9));
    EXPECT_EQ(frame->GetMessageText(), "");
    auto* panel = dynamic_cast<wxModuleGPIB*>(ActiveTab().GetConnection().GetPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->AdapterMessage(), "AR488 0.51.29 on " + sim.Socket());
    SendLine("*IDN?");
    EXPECT_TRUE(WaitShown("VANTRI,GPIB SIMULATED SRQ SOURCE,9,1.0\n"));
}

TEST_F(GpibAdapterFrame, AnAdapterVanishingMidQueryIsSaidAndReconnectWorks)
{
    GPIB_WITHOUT_LIBRARY();
    TempDir dir;
    const std::string link = dir.file("adapter");
    std::unique_ptr<AdapterProcess> first(new AdapterProcess({"--link", link}));
    ASSERT_TRUE(first->Running());
    ASSERT_NO_FATAL_FAILURE(ConnectWithAdapter(link, 5));
    SendLine("MEAS?");
    ASSERT_TRUE(first->WaitForBus("data 5 eoi: MEAS?"));
    first->Kill();
    ASSERT_TRUE(PumpUntil(
        [&] {
            Tick();
            return !IsOpen();
        },
        5000));
    EXPECT_EQ(frame->GetMessageText(),
              "The GPIB adapter on " + link + " was lost: the connection is closed");
    EXPECT_EQ(Field(2), "Disconnected: device removed");
    auto* tool = wxDynamicCast(frame->GetToolbar()->FindWindow(ID_CONNECT), awxButton);
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->IsPressed());

    // Back at the same place: connecting again works.
    AdapterProcess second({"--link", link});
    ASSERT_TRUE(second.Running());
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen()) << frame->GetMessageText();
    SendLine("*IDN?");
    EXPECT_TRUE(WaitShown("VANTRI,GPIB SIMULATED METER,5,1.0\n"));
}

TEST_F(GpibAdapterFrame, AFoundInstrumentChosenOnThePanelIsKeptInTheSettings)
{
    GPIB_WITHOUT_LIBRARY();
    AdapterProcess sim;
    ASSERT_TRUE(sim.Running());
    ASSERT_NO_FATAL_FAILURE(ConnectWithAdapter(sim.Pty(), 5));
    auto* panel = dynamic_cast<wxModuleGPIB*>(ActiveTab().GetConnection().GetPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->UseAddress(9));
    ASSERT_TRUE(panel->WaitForInstrument());
    EXPECT_EQ(::Setup.gpib.adr1, 9);
    EXPECT_EQ(Field(1), "Adr: (9,0) to:100ms adapter " + sim.Pty());
    // What the panel says appears in the message line.
    // Asked for in the background; nobody answers there, so the panel goes back.
    EXPECT_TRUE(panel->UseAddress(12));
    ASSERT_TRUE(panel->WaitForInstrument());
    EXPECT_EQ(frame->GetMessageText(), "No instrument answers at address 12");
    EXPECT_EQ(::Setup.gpib.adr1, 9);
}

/// How many times `line` occurs in `text`, and whether `text` holds nothing else.
std::pair<int, bool> Lines(const std::string& text, const std::string& line)
{
    int n = 0;
    size_t at = 0;
    for (; text.compare(at, line.size(), line) == 0; at += line.size())
        ++n;
    return {n, at == text.size()};
}

TEST_F(GpibAdapterFrame, TwoTabsOnOneAdapterPollTheirOwnInstrumentsAtOnce)
{
    GPIB_WITHOUT_LIBRARY();
    AdapterProcess sim;
    ASSERT_TRUE(sim.Running());
    ::Setup.macros[0] = {"Identify", "*IDN?", 100};
    ASSERT_NO_FATAL_FAILURE(ConnectWithAdapter(sim.Pty(), 5));
    ConnectionTab& first = frame->ActiveTab();
    ConnectionTab& second = AdapterTab(9);
    ASSERT_TRUE(second.GetConnectionCommands().Connect()) << frame->GetMessageText();
    WaitForOpens();
    EXPECT_EQ(second.Label(), "GPIB 9");
    EXPECT_EQ(Occurrences(sim.Transcript(), "++ver\n"), 1) << "one adapter set up once";

    // Both tabs poll every 100 ms; the shown one is the second.
    ASSERT_TRUE(first.GetMacroCommands().StartPolling(0, 100));
    ASSERT_TRUE(second.GetMacroCommands().StartPolling(0, 100));
    const std::string meter = "VANTRI,GPIB SIMULATED METER,5,1.0\n";
    const std::string source = "VANTRI,GPIB SIMULATED SRQ SOURCE,9,1.0\n";
    EXPECT_TRUE(PumpUntil(
        [&] {
            Tick();
            return Lines(Held(first), meter).first >= 4 && Lines(Held(second), source).first >= 4;
        },
        15000))
        << Held(first) << "---\n" << Held(second);
    first.GetMacroCommands().StopPolling();
    second.GetMacroCommands().StopPolling();
    // The answers of the last polls come in whole.
    PumpUntil([&] {
        Tick();
        return Held(first).back() == '\n' && Held(second).back() == '\n';
    });
    // Each tab's view holds its own instrument's answers and nothing else.
    EXPECT_TRUE(Lines(Held(first), meter).second) << Held(first);
    EXPECT_TRUE(Lines(Held(second), source).second) << Held(second);

    // Closing one tab's connection leaves the other's working.
    frame->SelectTab(0);
    Command(ID_CLOSE);
    EXPECT_TRUE(sim.WaitForBus("loc 5"));
    ASSERT_TRUE(second.GetConnection().IsOpen());
    frame->SelectTab(1);
    const size_t before = Held(second).size();
    SendLine("*IDN?");
    EXPECT_TRUE(PumpUntil([&] {
        Tick();
        return Held(second).size() >= before + source.size();
    }, 5000));
    EXPECT_EQ(Held(second).substr(before), source);
}

TEST_F(GpibAdapterFrame, OneAdapterAddressOrPortInTwoTabsIsRefusedNamingTheTab)
{
    GPIB_WITHOUT_LIBRARY();
    AdapterProcess sim;
    ASSERT_TRUE(sim.Running());
    ASSERT_NO_FATAL_FAILURE(ConnectWithAdapter(sim.Pty(), 5));
    // The same address on the same adapter, under the same name or through a link.
    const std::string link = dir.file("adapter-link");
    ASSERT_EQ(symlink(sim.Pty().c_str(), link.c_str()), 0);
    for (const std::string& port : {sim.Pty(), link}) {
        ConnectionTab& again = AdapterTab(5);
        again.Settings().gpib.adapterPort = port;
        EXPECT_FALSE(again.GetConnectionCommands().Connect()) << port;
        EXPECT_EQ(frame->GetMessageText(), "Cannot open GPIB address 5: it is open in tab 1 (GPIB 5)");
        EXPECT_FALSE(again.GetConnection().IsOpen());
        frame->CloseTab(frame->GetTabCount() - 1);
    }
    // A serial connection on the adapter's port.
    ConnectionTab& serial = frame->AddTab();
    serial.GetConnectionCommands().SelectPage(PanelPage::Serial);
    serial.Settings().winport = sim.Pty();
    EXPECT_FALSE(serial.GetConnectionCommands().Connect());
    EXPECT_EQ(frame->GetMessageText(), wxString::Format("Cannot open %s: it is open in tab 1 (GPIB 5)",
                                                        ShortName(sim.Pty())));
    EXPECT_FALSE(serial.GetConnection().IsOpen());
    frame->CloseTab(1);

    // And the other way round: an adapter on the port a serial tab has open.
    frame->SelectTab(0);
    Command(ID_CLOSE);
    ConnectionTab& serialFirst = frame->AddTab();
    serialFirst.GetConnectionCommands().SelectPage(PanelPage::Serial);
    serialFirst.Settings().winport = link;
    ASSERT_TRUE(serialFirst.GetConnectionCommands().Connect()) << frame->GetMessageText();
    frame->SelectTab(0);
    Command(ID_CONNECT);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(frame->GetMessageText(), wxString::Format("Cannot open %s: it is open in tab 2 (%s)",
                                                        ShortName(sim.Pty()), serialFirst.Label()));
}

TEST_F(GpibAdapterFrame, AnAddressAnotherTabHasOpenIsNotTakenFromIt)
{
    GPIB_WITHOUT_LIBRARY();
    AdapterProcess sim;
    ASSERT_TRUE(sim.Running());
    ASSERT_NO_FATAL_FAILURE(ConnectWithAdapter(sim.Pty(), 5));
    ConnectionTab& second = AdapterTab(9);
    ASSERT_TRUE(second.GetConnectionCommands().Connect()) << frame->GetMessageText();
    WaitForOpens();
    auto* panel = dynamic_cast<wxModuleGPIB*>(second.GetConnection().GetPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->UseAddress(5));
    EXPECT_EQ(frame->GetMessageText(), "Cannot use address 5: it is open in tab 1 (GPIB 5)");
    EXPECT_EQ(second.Settings().gpib.adr1, 9);
    EXPECT_EQ(second.Label(), "GPIB 9");
    EXPECT_TRUE(second.GetConnection().IsOpen());
    EXPECT_EQ(panel->Address(), 9);

    // Once the first tab has let go of it, the address can be taken.
    frame->SelectTab(0);
    Command(ID_CLOSE);
    frame->SelectTab(1);
    EXPECT_TRUE(panel->UseAddress(5)) << frame->GetMessageText();
    ASSERT_TRUE(panel->WaitForInstrument());
    EXPECT_EQ(second.Settings().gpib.adr1, 5);
    EXPECT_EQ(second.Label(), "GPIB 5");
}

TEST_F(GpibAdapterFrame, AnAdapterThatDoesNotAnswerIsSaid)
{
    GPIB_WITHOUT_LIBRARY();
    PtyPair silent;
    StartWithAdapter(silent.path(), 5);
    Command(ID_CONNECT);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(frame->GetMessageText(),
              "Cannot open the GPIB adapter: no adapter answered on " + silent.path());
}

TEST_F(GpibAdapterFrame, NoBoardAndNoAdapterMeansNoPage)
{
    GPIB_WITHOUT_LIBRARY();
    SetupRecord stored = ::Setup;
    stored.gpib.controller = GPIB_CONTROLLER_LIBRARY;
    stored.gpib.adapterPort = "/dev/ttyUSB0";
    Store(stored);
    Start();
    EXPECT_EQ(Notebook()->GetPageCount(), 1u);
}

} // namespace

namespace {

TEST_F(GpibAdapterFrame, TheWindowComesFirstAndACloseDuringTheOpensKeepsThemAsked)
{
    // Four tabs reopen their instruments on an adapter that never answers: the window does
    // not wait for them, and a close while they are under way (a close signal at start-up)
    // stores each tab as the file had it: connected.
    GPIB_WITHOUT_LIBRARY();
    AdapterProcess sim({"--hostile", "mute"});
    ASSERT_TRUE(sim.Running());
    SetupRecord first = ::Setup;
    first.gpib.controller = GPIB_CONTROLLER_ADAPTER;
    first.gpib.adapterPort = sim.Pty();
    first.gpib.adr1 = 5;
    first.connect = true;
    first.connpage = PanelPageNumber(PanelPage::Gpib);
    std::vector<SetupRecord> more(3, first);
    for (size_t i = 0; i < more.size(); ++i)
        more[i].gpib.adr1 = 6 + static_cast<int>(i);
    ASSERT_TRUE(CreateSettingsFile(settings_file, first));
    ASSERT_TRUE(SaveSettingsFile(settings_file, first, more));

    frame = new MyFrame("vantri 0.5.8", wxDefaultPosition, wxDefaultSize);
    frame->Show();
    frame->GetTicker()->Stop();
    ASSERT_EQ(frame->GetTabCount(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(frame->GetTab(i).GetConnection().IsOpening()) << "tab " << i + 1;
    EXPECT_EQ(Field(MyStatusBar::STATE_FIELD), "Connecting");
    CloseWindow();

    SetupRecord loaded;
    ASSERT_TRUE(LoadSettingsFile(settings_file, loaded));
    EXPECT_TRUE(loaded.connect);
    std::vector<SetupRecord> tabs;
    ASSERT_TRUE(LoadTabSettings(settings_file, loaded, tabs));
    ASSERT_EQ(tabs.size(), 3u);
    for (const SetupRecord& tab : tabs)
        EXPECT_TRUE(tab.connect) << "GPIB " << tab.gpib.adr1;
}

TEST_F(GpibAdapterFrame, AnOpenOnAMuteAdapterEndsInTheMessageLineAndTheToolComesUp)
{
    GPIB_WITHOUT_LIBRARY();
    AdapterProcess sim({"--hostile", "mute"});
    ASSERT_TRUE(sim.Running());
    StartWithAdapter(sim.Pty(), 5);
    Command(ID_CONNECT); // returns once the open has ended, in the background
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(frame->GetMessageText(), "Cannot open the GPIB adapter: no adapter answered on " + sim.Pty());
    EXPECT_EQ(Field(MyStatusBar::STATE_FIELD), "Disconnected");
    auto* tool = wxDynamicCast(frame->GetToolbar()->FindWindow(ID_CONNECT), awxButton);
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->IsPressed());
}

} // namespace
