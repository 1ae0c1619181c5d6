// What the self-drawn buttons and lamps tell assistive tools: role, name, state.
#include <gtest/gtest.h>
#include <wx/panel.h>

#include "support/atk_probe.h"
#include "support/test_helpers.h"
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

TEST(Accessible, ASpokenNameNamesAButtonWhileNoLabelShows)
{
    TestFrame frame;
    awxButton button(frame.get(), 101, wxDefaultPosition, wxDefaultSize, RedSquareXpm());
    button.SetToolTip("Connect or disconnect");
    button.SetSpokenName("Connect");
    EXPECT_EQ("Connect", AtkName(&button));
    button.SetToolTip("Another tip");
    EXPECT_EQ("Connect", AtkName(&button));
    button.SetText("Shown"); // a label shown is what is said
    EXPECT_EQ("Shown", AtkName(&button));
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

TEST(Accessible, DrawnButtonsHaveAClickActionThatRunsOnceTheCallHasReturned)
{
    TestFrame frame;
    auto* panel = new wxPanel(frame.get());
    ClickRecorder recorder(frame.get());
    const std::vector<std::string> click = {"click"};

    awxButton push(panel, 101, wxDefaultPosition, wxDefaultSize, RedSquareXpm());
    ASSERT_EQ(click, AtkActionNames(&push));
    EXPECT_FALSE(DoAtkAction(&push, 1)); // there is one action only
    ASSERT_TRUE(DoAtkAction(&push));
    // Not inside the tool's call: a command may open a modal dialog.
    EXPECT_TRUE(recorder.clicks.empty());
    ASSERT_TRUE(PumpUntil([&] { return !recorder.clicks.empty(); }));
    PumpEvents();
    ASSERT_EQ(1u, recorder.clicks.size());
    EXPECT_EQ(101, recorder.clicks[0].id);
    EXPECT_EQ(0, recorder.clicks[0].value);
    EXPECT_EQ(awxButton::NORMAL, push.GetState()); // no pointer over it afterwards

    // A toggle goes down and up as with the mouse, and says so in the event.
    recorder.clicks.clear();
    awxCheckButton toggle(panel, 102, wxDefaultPosition, wxDefaultSize, RedSquareXpm());
    ASSERT_EQ(click, AtkActionNames(&toggle));
    ASSERT_TRUE(DoAtkAction(&toggle));
    ASSERT_TRUE(PumpUntil([&] { return recorder.clicks.size() == 1; }));
    EXPECT_TRUE(toggle.IsChecked());
    EXPECT_TRUE(toggle.IsPressed());
    EXPECT_EQ(1, recorder.clicks[0].value);
    ASSERT_TRUE(DoAtkAction(&toggle));
    ASSERT_TRUE(PumpUntil([&] { return recorder.clicks.size() == 2; }));
    EXPECT_FALSE(toggle.IsChecked());
    EXPECT_FALSE(toggle.IsPressed());
    EXPECT_EQ(0, recorder.clicks[1].value);

    // A radio button takes the group's place; clicking the chosen one again does nothing.
    recorder.clicks.clear();
    auto* group = new awxRadioButtonBox(panel, wxID_ANY);
    awxRadioButton hex(panel, 103, wxDefaultPosition, wxSize(40, 32), group, RedSquareXpm());
    awxRadioButton ascii(panel, 104, wxDefaultPosition, wxSize(40, 32), group, RedSquareXpm());
    group->Select(104);
    ASSERT_EQ(click, AtkActionNames(&hex));
    ASSERT_TRUE(DoAtkAction(&hex));
    ASSERT_TRUE(PumpUntil([&] { return recorder.clicks.size() == 1; }));
    EXPECT_EQ(103, recorder.clicks[0].id);
    EXPECT_TRUE(hex.IsPressed());
    EXPECT_FALSE(ascii.IsPressed());
    DoAtkAction(&hex);
    PumpEvents();
    EXPECT_EQ(1u, recorder.clicks.size());
    EXPECT_TRUE(hex.IsPressed());

    // A disabled button ignores it, as it ignores the mouse.
    recorder.clicks.clear();
    push.DisableButton();
    DoAtkAction(&push);
    PumpEvents();
    EXPECT_TRUE(recorder.clicks.empty());
    push.EnableButton();

    // A button gone before its turn came is not clicked.
    auto* doomed = new awxButton(panel, 105, wxDefaultPosition, wxDefaultSize, RedSquareXpm());
    ASSERT_TRUE(DoAtkAction(doomed));
    delete doomed;
    PumpEvents();
    EXPECT_TRUE(recorder.clicks.empty());
}

TEST(Accessible, DividersAndLampsHaveNothingToClick)
{
    TestFrame frame;
    auto* panel = new wxPanel(frame.get());
    awxSeparator separator(panel, wxID_ANY, wxDefaultPosition, wxSize(8, 32));
    awxLed led(panel, wxID_ANY);
    EXPECT_TRUE(AtkActionNames(&separator).empty());
    EXPECT_TRUE(AtkActionNames(&led).empty());
    EXPECT_FALSE(DoAtkAction(&separator));
}

} // namespace
