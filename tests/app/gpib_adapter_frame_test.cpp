// The GPIB page driven through a "++" adapter: the simulated adapter on its pseudo-terminal
// and on its TCP port, with no GPIB library on the machine.
#include <memory>

#include <gtest/gtest.h>
#include <wx/notebook.h>

#include "app/frame_fixture.h"
#include "io/gpib_test_process.h"
#include "panels/module_gpib.h"
#include "widgets/awx_button.h"
#include "widgets/awx_toolbar.h"
#include "support/adapter_process.h"
#include "support/pty_pair.h"

namespace {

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

    /// What the view holds.
    std::string Shown()
    {
        std::string data(frame->GetView()->GetDataLength(), '\0');
        size_t pos = 0;
        if (!data.empty())
            frame->GetView()->ReadData(&data[0], data.size(), pos);
        return data;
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
    StartWithAdapter(sim.Pty(), 5);
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    EXPECT_EQ(frame->GetMessageText(), "");
    EXPECT_EQ(Field(1), "Adr: (5,0) to:100ms adapter " + sim.Pty());
    auto* panel = dynamic_cast<wxModuleGPIB*>(frame->GetActivePanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Adapter().Message(), "Prologix GPIB-USB 6.101 on " + sim.Pty());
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
    StartWithAdapter(sim.Socket(), 9);
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    EXPECT_EQ(frame->GetMessageText(), "");
    auto* panel = dynamic_cast<wxModuleGPIB*>(frame->GetActivePanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Adapter().Message(), "AR488 0.51.29 on " + sim.Socket());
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
    StartWithAdapter(link, 5);
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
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
    StartWithAdapter(sim.Pty(), 5);
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    auto* panel = dynamic_cast<wxModuleGPIB*>(frame->GetActivePanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->UseAddress(9));
    EXPECT_EQ(::Setup.gpib.adr1, 9);
    EXPECT_EQ(Field(1), "Adr: (9,0) to:100ms adapter " + sim.Pty());
    // What the panel says appears in the message line.
    EXPECT_FALSE(panel->UseAddress(12));
    EXPECT_EQ(frame->GetMessageText(), "No instrument answers at address 12");
    EXPECT_EQ(::Setup.gpib.adr1, 9);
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
