#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stattext.h>

#include "io/serial_platform.h"
#include "panels/module_rs232.h"
#include "support/fake_serial_platform.h"
#include "support/serial_panel_probes.h"
#include "support/test_frame.h"
#include "support/test_helpers.h"
#include "widgets/awx_led.h"

namespace {

class SerialPanel : public testing::Test {
protected:
    void SetUp() override
    {
        panel = new wxModuleRS232(frame.get(), wxID_ANY, platform);
        frame->Show();
        PumpEvents();
    }
    /// The error display: the four texts (framing, overrun, parity, break) and whether it is lit.
    std::string Errors()
    {
        std::string s;
        for (int i = 0; i < wxModuleRS232::ERR_COUNT; ++i)
            s += panel->GetErrorText(i).ToStdString() + " ";
        return s + (panel->ErrorsLit() ? "lit" : "dark");
    }

    FakePlatform platform;
    wxModuleRS232* panel = nullptr;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"panel", wxDefaultPosition, wxDefaultSize};
};

TEST_F(SerialPanel, EosBytesFollowTheChoice)
{
    EXPECT_EQ(panel->GetEos(), ""); // no selection yet
    const char* const expected[] = {"\n", "\r", "\r\n", "\n\r", ""};
    for (int i = 0; i < 5; ++i) {
        panel->SetEosIndex(i);
        EXPECT_EQ(panel->GetEosIndex(), i);
        EXPECT_EQ(panel->GetEos(), expected[i]) << i;
    }
    panel->SelectEos("<crlf>");
    EXPECT_EQ(panel->GetEosIndex(), 2);
    panel->SelectEos("<none>");
    EXPECT_EQ(panel->GetEosIndex(), 4);
    panel->SetInputMode(InputMode::Raw);
    EXPECT_EQ(panel->GetInputMode(), InputMode::Raw);
}

TEST_F(SerialPanel, LampsFollowTheLinesAndRepaintOnlyOnChangeUnlessForced)
{
    panel->UpdateStatus(true);
    EXPECT_EQ(Lamps(panel), "oooooo"); // closed: all off

    ASSERT_EQ(panel->OpenDevice("/dev/fake", nullptr), PortResult::Ok);
    platform.modem = MODEM_CTS | MODEM_DSR;
    panel->UpdateStatus(true);
    // The open raised RTS and DTR: their lamps say so.
    EXPECT_EQ(Lamps(panel), "rrrrgg");
    EXPECT_TRUE(panel->GetDtr());
    EXPECT_TRUE(panel->GetRts());
    panel->SetDtr(false);
    panel->SetRts(false);
    EXPECT_EQ(Lamps(panel), "ggrrgg");

    panel->GetLed(CTS)->SetState(0);
    panel->UpdateStatus(false); // unchanged lines: nothing is repainted
    EXPECT_EQ(Lamp(panel->GetLed(CTS)), 'o');
    panel->UpdateStatus(true);
    EXPECT_EQ(Lamp(panel->GetLed(CTS)), 'r');

    platform.modem = MODEM_CAR | MODEM_RNG;
    panel->UpdateStatus(false);
    EXPECT_EQ(Lamps(panel), "ggggrr");

    platform.modemFails = true; // a failed read leaves the lamps as they are
    panel->UpdateStatus(true);
    EXPECT_EQ(Lamps(panel), "ggggrr");
    platform.modemFails = false;

    panel->SetDtr(true); // shown at once, before the next poll
    EXPECT_EQ(Lamp(panel->GetLed(DTR)), 'r');
    panel->SetRts(true);
    EXPECT_EQ(Lamp(panel->GetLed(RTS)), 'r');
    panel->SetDtr(false);
    EXPECT_EQ(Lamp(panel->GetLed(DTR)), 'g');

    panel->CloseDevice();
    panel->UpdateStatus(false);
    EXPECT_EQ(Lamps(panel), "oooooo");
}

TEST_F(SerialPanel, TheFirstToggleDropsTheLinesTheOpenRaised)
{
    struct Case {
        bool rtscts;
        const char* raised;
        bool rts;
    } const cases[] = {{false, "raise DTR+RTS", true}, {true, "raise DTR", false}};
    for (const Case& c : cases) {
        SerialSettings s;
        s.rtscts = c.rtscts;
        platform.log.clear();
        ASSERT_EQ(panel->OpenDevice("/dev/fake", &s), PortResult::Ok);
        EXPECT_EQ(platform.log.at(1), c.raised);
        EXPECT_TRUE(panel->GetDtr());
        EXPECT_EQ(panel->GetRts(), c.rts);
        // What the toggle commands do: the opposite of the line as it is.
        panel->SetDtr(!panel->GetDtr());
        EXPECT_EQ(platform.log.back(), "lower DTR");
        panel->SetDtr(!panel->GetDtr());
        EXPECT_EQ(platform.log.back(), "raise DTR");
        panel->SetRts(!panel->GetRts());
        EXPECT_EQ(platform.log.back(), c.rts ? "lower RTS" : "raise RTS");
        panel->CloseDevice();
    }
}

TEST_F(SerialPanel, TheBaudrateChoiceShowsTheRateInUse)
{
    wxChoice* choice = panel->GetBaudChoice();
    EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND);
    SerialSettings s;
    s.baudrate = 9600;
    ASSERT_EQ(panel->OpenDevice("/dev/fake", &s), PortResult::Ok);
    EXPECT_EQ(choice->GetStringSelection(), "9600");

    // A rate the port refuses, or one the driver would not run at: the choice returns.
    platform.unreachableSpeed = B230400;
    platform.substituteSpeed = B115200;
    struct Step {
        int rate;
        bool changed;
        const char* shown;
    } const steps[] = {{600, false, "9600"}, {57600, true, "57600"},
                       {230400, false, "57600"}, {150, false, "57600"}};
    for (const Step& step : steps) {
        choice->SetStringSelection(wxString::Format("%d", step.rate)); // as the user picked it
        EXPECT_EQ(panel->ChangeBaudrate(step.rate), step.changed) << step.rate;
        EXPECT_EQ(choice->GetStringSelection(), step.shown) << step.rate;
        EXPECT_EQ(panel->GetBaudrate(), std::atoi(step.shown)) << step.rate;
    }

    // The automatic reconnect reopens the port at the rate chosen last.
    panel->CloseDevice();
    platform.appliedSpeeds.clear();
    ASSERT_TRUE(panel->Reopen());
    ASSERT_FALSE(platform.appliedSpeeds.empty());
    EXPECT_EQ(platform.appliedSpeeds.back(), static_cast<speed_t>(B57600));
    EXPECT_EQ(choice->GetStringSelection(), "57600");
}

TEST_F(SerialPanel, WhileClosedThePanelShowsThePortAndTheRateTheNextOpenUses)
{
    wxChoice* choice = panel->GetBaudChoice();
    panel->ShowPort("ttyUSB0", "/dev/serial/by-id/usb-FTDI-if00-port0", 19200);
    EXPECT_EQ(choice->GetStringSelection(), "19200");
    auto* port = dynamic_cast<wxStaticText*>(wxWindow::FindWindowByName("port", panel));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->GetLabel(), "ttyUSB0");
    EXPECT_EQ(port->GetToolTipText(), "/dev/serial/by-id/usb-FTDI-if00-port0");

    // Open: the rate in use; closed again: the stored one.
    SerialSettings s;
    s.baudrate = 9600;
    ASSERT_EQ(panel->OpenDevice("/dev/fake", &s), PortResult::Ok);
    EXPECT_EQ(choice->GetStringSelection(), "9600");
    panel->CloseDevice();
    EXPECT_EQ(choice->GetStringSelection(), "19200");
    // A free rate the list does not hold is shown after it.
    panel->ShowPort("ttyUSB0", "/dev/ttyUSB0", 250000);
    EXPECT_EQ(choice->GetStringSelection(), "250000");
}

TEST_F(SerialPanel, AFreeRateInUseIsShownAfterTheListForAsLongAsItIsUsed)
{
    wxChoice* choice = panel->GetBaudChoice();
    const unsigned listed = choice->GetCount();
    SerialSettings s;
    s.baudrate = 74880;
    platform.freeRateRunsAt = 74906; // the driver rounds it: the rate it runs at is shown
    ASSERT_EQ(panel->OpenDevice("/dev/fake", &s), PortResult::Ok);
    EXPECT_EQ(panel->GetBaudrate(), 74906);
    ASSERT_EQ(choice->GetCount(), listed + 1);
    EXPECT_EQ(choice->GetString(listed), "74906");
    EXPECT_EQ(choice->GetStringSelection(), "74906");
    // Choosing it again changes nothing on the port.
    platform.log.clear();
    EXPECT_TRUE(panel->ChangeBaudrate(74906));
    EXPECT_TRUE(platform.log.empty());
    // A listed rate replaces it, and the entry goes.
    EXPECT_TRUE(panel->ChangeBaudrate(57600));
    EXPECT_EQ(choice->GetCount(), listed);
    EXPECT_EQ(choice->GetStringSelection(), "57600");
    // Opened again at the free rate, the entry is back.
    ASSERT_EQ(panel->OpenDevice("/dev/fake", &s), PortResult::Ok);
    EXPECT_EQ(choice->GetCount(), listed + 1);
    EXPECT_EQ(choice->GetStringSelection(), "74906");
}

TEST_F(SerialPanel, BreakAndBaudRateNeedAnOpenPort)
{
    EXPECT_TRUE(panel->SendBreak());
    EXPECT_FALSE(panel->ChangeBaudrate(115200));
    EXPECT_TRUE(platform.log.empty());

    ASSERT_EQ(panel->OpenDevice("/dev/fake", nullptr), PortResult::Ok);
    platform.log.clear();
    EXPECT_FALSE(panel->ChangeBaudrate(600)); // offered by the choice, refused by the port
    EXPECT_TRUE(panel->ChangeBaudrate(57600));
    EXPECT_TRUE(panel->SendBreak());
    EXPECT_EQ(platform.log, (std::vector<std::string>{"rate 57600", "break on", "break off"}));
}

TEST_F(SerialPanel, LineErrorsCountFromTheOpenAndSayWhenTheDriverKeepsNone)
{
    EXPECT_EQ(Errors(), "- - - - dark"); // nothing known before a connection
    platform.counts = {4, 7, 1, 2};        // break, framing, overrun, parity before the open
    ASSERT_EQ(panel->OpenDevice("/dev/fake", nullptr), PortResult::Ok);
    panel->UpdateStatus(false);
    EXPECT_TRUE(panel->ErrorCountsAvailable());
    EXPECT_EQ(Errors(), "0 0 0 0 dark");

    platform.counts.frame += 3;
    platform.counts.parity += 1;
    panel->UpdateStatus(false);
    EXPECT_EQ(Errors(), "3 0 1 0 lit");
    platform.counts.brk += 2;
    platform.counts.overrun += 5;
    panel->UpdateStatus(false);
    EXPECT_EQ(Errors(), "3 5 1 2 lit");

    // A new connection counts afresh.
    panel->CloseDevice();
    ASSERT_EQ(panel->OpenDevice("/dev/fake", nullptr), PortResult::Ok);
    panel->UpdateStatus(false);
    EXPECT_EQ(Errors(), "0 0 0 0 dark");

    // A pseudo-terminal keeps no counts: shown as not available, never as zeros.
    platform.countsResult = PortResult::NotAvailable;
    panel->UpdateStatus(false);
    EXPECT_FALSE(panel->ErrorCountsAvailable());
    EXPECT_EQ(Errors(), "n/a n/a n/a n/a dark");
    platform.countsResult = PortResult::Ok;
    platform.counts.frame += 1;
    platform.counts.overrun += 123456; // wider than its cell: the cell grows
    panel->UpdateStatus(false);
    EXPECT_EQ(Errors(), "1 123456 0 0 lit");
    auto* overrun = panel->GetErrorTextWindow(wxModuleRS232::ERR_OVERRUN);
    EXPECT_GE(overrun->GetSize().x, overrun->GetTextExtent("123456").x);
}

TEST_F(SerialPanel, LostPortIsReopenedOnlyWhenAskedAndAsItWasOpened)
{
    EXPECT_FALSE(panel->CanReopen()); // nothing was opened yet
    SerialSettings line;
    line.baudrate = 57600;
    line.wordlen = 7;
    ASSERT_EQ(panel->OpenDevice("/dev/fake", &line), PortResult::Ok);
    panel->CloseDevice(); // as the main window does when the port went away

    EXPECT_FALSE(panel->GetReconnect());
    EXPECT_FALSE(panel->CanReopen());
    panel->SetReconnect(true);
    EXPECT_TRUE(panel->CanReopen());

    platform.openResult = -1; // not back yet
    platform.log.clear();
    EXPECT_FALSE(panel->Reopen());
    ASSERT_FALSE(platform.log.empty());
    EXPECT_EQ(platform.log[0], "open /dev/fake");
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_TRUE(panel->CanReopen());

    platform.line = termios{};
    platform.openResult = kHandle;
    ASSERT_TRUE(panel->Reopen());
    EXPECT_TRUE(panel->IsOpen());
    EXPECT_FALSE(panel->CanReopen()); // open: nothing to reopen
    EXPECT_EQ(cfgetospeed(&platform.line), B57600);
    EXPECT_EQ(platform.line.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));

    // Unticking the box: a lost port is not reopened any more.
    panel->CloseDevice();
    panel->SetReconnect(false);
    EXPECT_FALSE(panel->CanReopen());
}

} // namespace

TEST_F(SerialPanel, LampsAreFollowedOnlyWhereThePortHasModemLines)
{
    EXPECT_EQ(panel->GetStatusInterval(), 0) << "closed";
    ASSERT_EQ(panel->OpenDevice("/dev/fake", nullptr), PortResult::Ok);
    panel->UpdateStatus(true);
    const int interval = panel->GetStatusInterval();
    EXPECT_GT(interval, 0) << "a real port's lines change on their own";
    EXPECT_LE(interval, 250) << "a change shows within a quarter second";

    platform.modem = MODEM_CTS; // followed while the lines can be read
    panel->UpdateStatus(false);
    EXPECT_EQ(Lamp(panel->GetLed(CTS)), 'r');

    // A port without modem lines (a pseudo-terminal) is not asked again: nothing to follow.
    platform.modemAbsent = true;
    panel->UpdateStatus(false);
    EXPECT_EQ(panel->GetStatusInterval(), 0);
    const int reads = platform.modemReads;
    panel->UpdateStatus(true);
    EXPECT_EQ(platform.modemReads, reads);

    // The next open asks again.
    panel->CloseDevice();
    platform.modemAbsent = false;
    ASSERT_EQ(panel->OpenDevice("/dev/fake", nullptr), PortResult::Ok);
    panel->UpdateStatus(true);
    EXPECT_EQ(panel->GetStatusInterval(), interval);
}
