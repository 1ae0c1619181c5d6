// What the self-drawn buttons and lamps tell assistive tools: role, name, state.
#include <gtest/gtest.h>
#include <wx/panel.h>

#include "support/atk_probe.h"
#include "widget_test_util.h"
#include "widgets/awx_button.h"
#include "widgets/awx_led.h"

namespace {

TEST(Accessible, ButtonsTellTheirKindAndTheirTooltipOrLabel)
{
    TestFrame frame;
    auto* panel = new wxPanel(frame.get());
    auto* group = new awxRadioButtonBox(panel, wxID_ANY);
    struct Case {
        awxButton* button;
        AtkRole role;
    };
    const Case cases[] = {
        {new awxButton(panel, 101, wxDefaultPosition, wxDefaultSize, RedSquareXpm()),
         ATK_ROLE_PUSH_BUTTON},
        {new awxCheckButton(panel, 102, wxDefaultPosition, wxDefaultSize, RedSquareXpm()),
         ATK_ROLE_TOGGLE_BUTTON},
        {new awxRadioButton(panel, 103, wxDefaultPosition, wxSize(40, 32), group, RedSquareXpm()),
         ATK_ROLE_RADIO_BUTTON},
    };
    for (const Case& c : cases) {
        const int id = c.button->GetId();
        EXPECT_EQ(c.role, AtkRoleOf(c.button)) << id;
        c.button->SetToolTip("Save received data as...");
        EXPECT_EQ("Save received data as...", AtkName(c.button)) << id;
        // A label is what the user sees: it names the button, before or after the tooltip.
        c.button->SetText("Save as");
        EXPECT_EQ("Save as", AtkName(c.button)) << id;
        c.button->SetToolTip("Another tip");
        EXPECT_EQ("Save as", AtkName(c.button)) << id;
    }
    awxSeparator separator(panel, wxID_ANY, wxDefaultPosition, wxSize(8, 32));
    EXPECT_EQ(ATK_ROLE_SEPARATOR, AtkRoleOf(&separator));
}

TEST(Accessible, LampIsNamedByItsTooltipAndDescribesWhatItShows)
{
    TestFrame frame;
    awxLed led(frame.get(), wxID_ANY);
    led.SetToolTip("CTS");
    EXPECT_EQ("CTS", AtkName(&led));
    EXPECT_EQ(ATK_ROLE_ICON, AtkRoleOf(&led));
    struct Case {
        int colour;
        int state;
        const char* description;
    };
    const Case cases[] = {
        {awxLED_RED, awxLED_OFF, "off"},        {awxLED_RED, awxLED_ON, "red"},
        {awxLED_GREEN, awxLED_ON, "green"},     {awxLED_YELLOW, awxLED_ON, "yellow"},
        {awxLED_GREEN, awxLED_BLINK, "blinking green"}, {awxLED_GREEN, awxLED_OFF, "off"},
    };
    for (const Case& c : cases) {
        led.SetColour(c.colour);
        led.SetState(c.state);
        EXPECT_EQ(c.description, AtkDescription(&led)) << c.colour << "/" << c.state;
    }
    // A colour change while lit is told at once, though it is drawn only at the next state.
    led.SetState(awxLED_ON);
    led.SetColour(awxLED_RED);
    EXPECT_EQ("red", AtkDescription(&led));
}

} // namespace
