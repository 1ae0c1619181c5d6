#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "io/serial_platform.h"
#include "panels/module_rs232.h"
#include "support/fake_serial_platform.h"
#include "support/test_helpers.h"
#include "widgets/awx_led.h"

namespace {

enum Lamp { RTS, DTR, CTS, DSR, DCD, RI };

class SerialPanel : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "panel");
        panel = new wxModuleRS232(frame, wxID_ANY, platform);
        frame->Show();
        PumpEvents();
    }
    void TearDown() override
    {
        frame->Destroy();
        PumpEvents();
    }
    /// What a lamp shows: 'o' off, 'r' lit red, 'g' lit green (read from its picture).
    char Lamp(int i)
    {
        awxLed* led = panel->GetLed(i);
        if (led->GetState() == 0)
            return 'o';
        wxImage img = led->GetBacking().ConvertToImage();
        int x = img.GetWidth() / 2, y = img.GetHeight() / 2;
        int r = img.GetRed(x, y), g = img.GetGreen(x, y);
        return r > g + 40 ? 'r' : g > r + 40 ? 'g' : '?';
    }
    std::string Lamps()
    {
        std::string s;
        for (int i = RTS; i <= RI; ++i)
            s += Lamp(i);
        return s;
    }

    FakePlatform platform;
    wxFrame* frame = nullptr;
    wxModuleRS232* panel = nullptr;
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
    panel->SetInputMode(2);
    EXPECT_EQ(panel->GetInputMode(), 2);
}

TEST_F(SerialPanel, LampsFollowTheLinesAndRepaintOnlyOnChangeUnlessForced)
{
    panel->UpdateStatus(true);
    EXPECT_EQ(Lamps(), "oooooo"); // closed: all off

    ASSERT_EQ(panel->OpenDevice("/dev/fake", nullptr), 0);
    platform.modem = MODEM_CTS | MODEM_DSR;
    panel->UpdateStatus(true);
    // RTS and DTR follow the panel's own states, which start off.
    EXPECT_EQ(Lamps(), "ggrrgg");

    panel->GetLed(CTS)->SetState(0);
    panel->UpdateStatus(false); // unchanged lines: nothing is repainted
    EXPECT_EQ(Lamp(CTS), 'o');
    panel->UpdateStatus(true);
    EXPECT_EQ(Lamp(CTS), 'r');

    platform.modem = MODEM_CAR | MODEM_RNG;
    panel->UpdateStatus(false);
    EXPECT_EQ(Lamps(), "ggggrr");

    platform.modemFails = true; // a failed read leaves the lamps as they are
    panel->UpdateStatus(true);
    EXPECT_EQ(Lamps(), "ggggrr");
    platform.modemFails = false;

    panel->SetDtr(true); // shown at once, before the next poll
    EXPECT_EQ(Lamp(DTR), 'r');
    panel->SetRts(true);
    EXPECT_EQ(Lamp(RTS), 'r');
    panel->SetDtr(false);
    EXPECT_EQ(Lamp(DTR), 'g');

    panel->CloseDevice();
    panel->UpdateStatus(false);
    EXPECT_EQ(Lamps(), "oooooo");
}

TEST_F(SerialPanel, BreakAndBaudRateNeedAnOpenPort)
{
    EXPECT_EQ(panel->SendBreak(), 0);
    EXPECT_FALSE(panel->ChangeBaudrate(115200));
    EXPECT_TRUE(platform.log.empty());

    ASSERT_EQ(panel->OpenDevice("/dev/fake", nullptr), 0);
    platform.log.clear();
    EXPECT_FALSE(panel->ChangeBaudrate(600)); // offered by the choice, refused by the port
    EXPECT_TRUE(panel->ChangeBaudrate(57600));
    EXPECT_EQ(panel->SendBreak(), 0);
    EXPECT_EQ(platform.log, (std::vector<std::string>{"rate 57600", "break on", "break off"}));
}

} // namespace
