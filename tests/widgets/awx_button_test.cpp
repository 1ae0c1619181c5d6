/*
 * Drives the bitmap buttons with synthesised mouse events and direct calls, then reads back their
 * state, the clicks that reached the frame and the pixels of their backing bitmap. A shared
 * fixture supplies a frame that stays hidden, a panel as parent and a click recorder; the radio
 * tests add a group of three buttons. As nothing is painted while the frame is hidden, the drawing
 * tests call Draw themselves before they look at pixels. The last test shows the frame to check
 * when drawing starts.
 */
#include "widgets/awx_button.h"

#include <gtest/gtest.h>
#include <wx/panel.h>
#include <wx/settings.h>

#include "support/test_helpers.h"
#include "widget_test_util.h"

namespace {

// Pixels are compared for exact equality. GREY128 is the dark frame line and the disabled label,
// FILL232 the inside of a hovered or pressed button.
const wxColour GREY128(128, 128, 128);
const wxColour FILL232(232, 232, 232);

// Buttons are mostly locals in the test bodies, so they are destroyed, and leave the panel's child
// list, before the fixture's frame goes. Those made with new belong to their parent window.
class AwxButtonTest : public ::testing::Test {
protected:
    AwxButtonTest() : panel(new wxPanel(frame.get())), recorder(frame.get()) {}

    // A reference to the recorder's live list, so it also sees what is recorded or cleared later.
    const std::vector<Click>& clicks() const { return recorder.clicks; }

    // Must stay the first member: panel and recorder are both initialised from the frame, and
    // members are built in the order of declaration.
    TestFrame frame;
    wxPanel* panel;
    ClickRecorder recorder;
};

// ---- sizes ----------------------------------------------------------------------

TEST_F(AwxButtonTest, SizeAndImagePosition)
{
    struct Case { wxSize size; const char* const* image; wxSize expected; int imageX; };
    // The image is centred: x is (button width - image width) / 2. The image is 4 wide, so 32
    // gives 14 and 40 gives 18. No image counts as width 0 and gives 16. A button of width 3,
    // narrower than its image, gives 0.
    const Case cases[] = {
        {wxDefaultSize, nullptr, {32, 32}, 16},
        {wxDefaultSize, RedSquareXpm(), {32, 32}, 14},
        {{40, 32}, RedSquareXpm(), {40, 32}, 18},
        {{3, 20}, RedSquareXpm(), {3, 20}, 0},
    };
    for (const Case& c : cases) {
        awxButton button(panel, 100, wxDefaultPosition, c.size, c.image);
        EXPECT_EQ(c.expected, button.GetSize());
        // The backing bitmap has the button's size from construction on, before anything is drawn.
        EXPECT_EQ(c.expected, button.GetBacking().GetSize());
        EXPECT_EQ(wxPoint(c.imageX, 0), button.GetImagePos());
        EXPECT_EQ("panel", button.GetName());
    }
}

TEST_F(AwxButtonTest, SetTextGrowsTheButton)
{
    // The expected widths are measured in this font, so it has to match the one SetText measures
    // with.
    wxFont font(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    awxButton hex(panel, 100, wxDefaultPosition, wxDefaultSize, RedSquareXpm());
    hex.SetText("Hex");
    int tw = 0;
    hex.GetTextExtent("Hex", &tw, nullptr, nullptr, nullptr, &font);
    // A precondition of the next check: only a label that fits with 4 pixels on each side leaves
    // the width at 32.
    ASSERT_LE(tw + 8, 32);
    EXPECT_EQ(wxSize(32, 42), hex.GetSize());
    EXPECT_EQ(wxSize(32, 42), hex.GetBacking().GetSize());
    EXPECT_EQ("Hex", hex.GetText());
    // Each SetText call adds 10 pixels of height, even with the same text: 32, then 42, then 52.
    hex.SetText("Hex");
    EXPECT_EQ(wxSize(32, 52), hex.GetSize());

    // A label nearly as wide as the button still gets 4 pixels on each side.
    awxButton quit(panel, 102, wxDefaultPosition, wxDefaultSize, RedSquareXpm());
    quit.SetText("Quit");
    quit.GetTextExtent("Quit", &tw, nullptr, nullptr, nullptr, &font);
    // These two limits pin the narrow case: the text alone fits into 32 pixels, but not with its
    // margins. A text of 28 pixels, for example, gives a button 36 wide. Another font may break
    // the limits, and then the test stops here.
    ASSERT_GT(tw + 8, 32);
    ASSERT_LE(tw, 32);
    EXPECT_EQ(wxSize(tw + 8, 42), quit.GetSize());

    const wxString longText = "A rather long label";
    quit.GetTextExtent(longText, &tw, nullptr, nullptr, nullptr, &font);
    ASSERT_GT(tw, 32);
    awxButton wide(panel, 101, wxDefaultPosition, wxDefaultSize, RedSquareXpm());
    wide.SetText(longText);
    EXPECT_EQ(wxSize(tw + 8, 42), wide.GetSize());
    // The image is centred again in the wider button. With a text of 100 pixels the button is 108
    // wide and the 4 pixel image starts at 52.
    EXPECT_EQ(wxPoint((tw + 8 - 4) / 2, 0), wide.GetImagePos());
}

// ---- mouse: push button --------------------------------------------------------

struct Step {
    wxEventType type;
    int x, y;
};

// One row of the mouse table: the events to send in order, then the state and the number of clicks
// expected after the last one. The states are written as numbers: 0 is NORMAL, 1 HOVER and 2
// PRESSED.
struct MouseCase {
    const char* name;
    std::vector<Step> steps;
    int state;
    int clicks;
};

TEST_F(AwxButtonTest, PushButtonFollowsTheMouse)
{
    const wxEventType E = wxEVT_ENTER_WINDOW, L = wxEVT_LEAVE_WINDOW;
    const wxEventType D = wxEVT_LEFT_DOWN, U = wxEVT_LEFT_UP;
    // The button is 32 by 32, so 31 is the last coordinate inside and -1 and 32 are the first
    // outside, on each of the four sides. A release counts by its own position, even if no leave
    // event came before it. The second press of a double click arrives as DCLICK instead of DOWN
    // and must count as a press too, hence two clicks.
    const MouseCase cases[] = {
        {"enter", {{E, 5, 5}}, 1, 0},
        {"enter leave", {{E, 5, 5}, {L, -1, 5}}, 0, 0},
        {"press", {{E, 5, 5}, {D, 5, 5}}, 2, 0},
        {"click", {{E, 5, 5}, {D, 5, 5}, {U, 5, 5}}, 1, 1},
        {"click at corner", {{E, 0, 0}, {D, 0, 0}, {U, 31, 31}}, 1, 1},
        {"release left", {{E, 5, 5}, {D, 5, 5}, {L, -1, 5}, {U, -1, 5}}, 0, 0},
        {"release right", {{E, 5, 5}, {D, 5, 5}, {L, 32, 5}, {U, 32, 5}}, 0, 0},
        {"release above", {{E, 5, 5}, {D, 5, 5}, {L, 5, -1}, {U, 5, -1}}, 0, 0},
        {"release below", {{E, 5, 5}, {D, 5, 5}, {L, 5, 32}, {U, 5, 32}}, 0, 0},
        {"release outside without leave", {{E, 5, 5}, {D, 5, 5}, {U, 40, 40}}, 0, 0},
        {"right button", {{E, 5, 5}, {wxEVT_RIGHT_DOWN, 5, 5}, {wxEVT_RIGHT_UP, 5, 5}}, 1, 1},
        {"middle button", {{E, 5, 5}, {wxEVT_MIDDLE_DOWN, 5, 5}, {wxEVT_MIDDLE_UP, 5, 5}}, 1, 1},
        {"double click", {{E, 5, 5}, {D, 5, 5}, {U, 5, 5}, {wxEVT_LEFT_DCLICK, 5, 5}, {U, 5, 5}}, 1, 2},
        {"wheel and motion", {{E, 5, 5}, {wxEVT_MOUSEWHEEL, 5, 5}, {wxEVT_MOTION, 6, 6}}, 1, 0},
    };
    for (const MouseCase& c : cases) {
        recorder.clicks.clear();
        // A fresh button for each case, so that no state carries over; the recorder is shared and
        // has to be cleared by hand.
        awxButton button(panel, 6000, wxDefaultPosition, wxDefaultSize, RedSquareXpm());
        for (const Step& s : c.steps)
            SendMouse(&button, s.type, s.x, s.y);
        EXPECT_EQ(c.state, button.GetState()) << c.name;
        EXPECT_EQ(c.clicks, static_cast<int>(clicks().size())) << c.name;
    }
}

TEST_F(AwxButtonTest, ClickIsAMenuCommandFromTheParent)
{
    awxButton button(panel, 6018, wxDefaultPosition, wxDefaultSize, RedSquareXpm());
    wxEventType seenType = wxEVT_NULL;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& event) {
        seenType = event.GetEventType();
        // Without Skip this handler would end the processing of the event, and other handlers for
        // it would not get their turn.
        event.Skip();
    });
    SendMouse(&button, wxEVT_LEFT_DOWN);
    SendMouse(&button, wxEVT_LEFT_UP);
    ASSERT_EQ(1u, clicks().size());
    EXPECT_EQ(6018, clicks()[0].id);
    EXPECT_EQ(0, clicks()[0].value);
    // The event carries the parent panel as its object, not the button, so a handler tells buttons
    // apart by id.
    EXPECT_EQ(panel, clicks()[0].object);
    EXPECT_EQ(wxEVT_MENU, seenType);
}

TEST_F(AwxButtonTest, PressAndReleaseSendNoEvents)
{
    awxButton button(panel, 6000);
    // The return value tells whether the call changed anything: a second Press or a second Release
    // gives false.
    EXPECT_TRUE(button.Press());
    EXPECT_TRUE(button.IsPressed());
    EXPECT_FALSE(button.Press());
    EXPECT_TRUE(button.Release());
    EXPECT_EQ(awxButton::NORMAL, button.GetState());
    EXPECT_FALSE(button.Release());
    EXPECT_TRUE(clicks().empty());
}

// ---- disabling -------------------------------------------------------------------

TEST_F(AwxButtonTest, DisabledButtonIgnoresTheMouse)
{
    awxButton button(panel, 6000, wxDefaultPosition, wxDefaultSize, RedSquareXpm());
    button.Enable(false);
    EXPECT_EQ(awxButton::DISABLED, button.GetState());
    EXPECT_FALSE(button.IsButtonEnabled());
    EXPECT_TRUE(button.IsEnabled());  // the native window stays enabled
    // A whole click and a double click, from enter to leave, so that each kind of event meets the
    // disabled state.
    for (wxEventType type : {wxEVT_ENTER_WINDOW, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK,
                             wxEVT_LEFT_UP, wxEVT_LEAVE_WINDOW})
        SendMouse(&button, type);
    EXPECT_EQ(awxButton::DISABLED, button.GetState());
    EXPECT_TRUE(clicks().empty());
}

TEST_F(AwxButtonTest, EnablingRestoresTheStateBeforeDisabling)
{
    // Saved is HOVER. If the second disable saved again, it would store DISABLED and enabling
    // could not bring HOVER back.
    awxButton button(panel, 6000);
    SendMouse(&button, wxEVT_ENTER_WINDOW);
    button.Disable();
    button.DisableButton();  // a second disable must not overwrite the saved state
    button.Enable();
    EXPECT_EQ(awxButton::HOVER, button.GetState());
    EXPECT_TRUE(button.IsButtonEnabled());
}

TEST_F(AwxButtonTest, PressWhileDisabledShowsAfterEnabling)
{
    awxCheckButton button(panel, 6024);
    button.DisableButton();
    // While disabled, Press and Release still succeed and change the checked value at once, but
    // GetState goes on saying DISABLED. The new state comes out on enabling: PRESSED after Press,
    // NORMAL after Release.
    EXPECT_TRUE(button.Press());
    EXPECT_EQ(awxButton::DISABLED, button.GetState());
    EXPECT_TRUE(button.IsChecked());
    button.EnableButton();
    EXPECT_EQ(awxButton::PRESSED, button.GetState());
    button.DisableButton();
    EXPECT_TRUE(button.Release());
    button.EnableButton();
    EXPECT_EQ(awxButton::NORMAL, button.GetState());
    EXPECT_FALSE(button.IsChecked());
}

// ---- toggle and radio buttons ------------------------------------------------------

void ClickOn(wxWindow* window)
{
    // The enter event comes first because a real pointer has to be over the button before it can
    // press it.
    SendMouse(window, wxEVT_ENTER_WINDOW);
    SendMouse(window, wxEVT_LEFT_DOWN);
    SendMouse(window, wxEVT_LEFT_UP);
}

TEST_F(AwxButtonTest, CheckButtonClickedTwiceSendsOneThenZero)
{
    awxCheckButton button(panel, 6024, wxDefaultPosition, wxDefaultSize, RedSquareXpm());
    ClickOn(&button);
    EXPECT_TRUE(button.IsChecked());
    EXPECT_EQ(awxButton::PRESSED, button.GetState());
    // Hovering in and out leaves a checked button down.
    SendMouse(&button, wxEVT_LEAVE_WINDOW, -1, 5);
    SendMouse(&button, wxEVT_ENTER_WINDOW);
    EXPECT_EQ(awxButton::PRESSED, button.GetState());
    ClickOn(&button);
    EXPECT_FALSE(button.IsChecked());
    // The pointer is still over the button after the release, so it goes back to HOVER and not to
    // NORMAL.
    EXPECT_EQ(awxButton::HOVER, button.GetState());
    ASSERT_EQ(2u, clicks().size());
    // The event's value is the checked state after the click, 1 for down and 0 for up. Push
    // buttons send 0.
    EXPECT_EQ(1, clicks()[0].value);
    EXPECT_EQ(0, clicks()[1].value);
    EXPECT_EQ(6024, clicks()[1].id);
}

TEST_F(AwxButtonTest, CheckButtonReleasedOutsideKeepsItsValue)
{
    awxCheckButton button(panel, 6024);
    SendMouse(&button, wxEVT_ENTER_WINDOW);
    SendMouse(&button, wxEVT_LEFT_DOWN);
    SendMouse(&button, wxEVT_LEAVE_WINDOW, 40, 5);
    SendMouse(&button, wxEVT_LEFT_UP, 40, 5);
    EXPECT_FALSE(button.IsChecked());
    EXPECT_EQ(awxButton::NORMAL, button.GetState());
    // The same again from the checked side: y 33 is below the last row, 31, so the release must
    // neither uncheck the button nor send an event.
    button.Press();
    SendMouse(&button, wxEVT_ENTER_WINDOW);
    SendMouse(&button, wxEVT_LEFT_DOWN);
    SendMouse(&button, wxEVT_LEFT_UP, 5, 33);
    EXPECT_TRUE(button.IsChecked());
    EXPECT_EQ(awxButton::PRESSED, button.GetState());
    EXPECT_TRUE(clicks().empty());
}

TEST_F(AwxButtonTest, CheckButtonPressAndReleaseSetChecked)
{
    awxCheckButton button(panel, 6004);
    EXPECT_TRUE(button.Press());
    EXPECT_TRUE(button.IsChecked());
    EXPECT_TRUE(button.Release());
    EXPECT_FALSE(button.IsChecked());
    EXPECT_TRUE(clicks().empty());
}

// The group and its radios are children of the panel, which deletes them. The ids run from 7000 to
// 7002 and match the index in radios.
class RadioGroupTest : public AwxButtonTest {
protected:
    RadioGroupTest() : group(new awxRadioButtonBox(panel, 6011))
    {
        for (int i = 0; i < 3; ++i)
            radios[i] = new awxRadioButton(panel, 7000 + i, wxDefaultPosition, wxSize(40, 32), group,
                                           RedSquareXpm());
    }

    // Takes an index into radios, not an id; -1 matches none and so expects all three to be up. It
    // touches each radio, so it must not be called once one of them has been destroyed.
    void ExpectChecked(int which)
    {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(i == which, radios[i]->IsChecked()) << "radio " << i;
            EXPECT_EQ(i == which, radios[i]->IsPressed()) << "radio " << i;
        }
    }

    awxRadioButtonBox* group;
    awxRadioButton* radios[3];
};

TEST_F(RadioGroupTest, GroupIsHiddenAndHoldsItsButtonsInOrder)
{
    EXPECT_FALSE(group->IsShown());
    ASSERT_EQ(3u, group->GetButtons().size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(radios[i], group->GetButtons()[i]);
        EXPECT_EQ(group, radios[i]->GetGroup());
    }
}

TEST_F(RadioGroupTest, ClickingChecksOneAndUnchecksTheOthers)
{
    ClickOn(radios[0]);
    ExpectChecked(0);
    ClickOn(radios[1]);
    ExpectChecked(1);
    ASSERT_EQ(2u, clicks().size());
    EXPECT_EQ(7001, clicks()[1].id);
    // A radio's event has the value 0 although the button is now checked, unlike that of a check
    // button. The id tells which one was chosen.
    EXPECT_EQ(0, clicks()[1].value);
    // The checked radio ignores the mouse entirely.
    ClickOn(radios[1]);
    SendMouse(radios[1], wxEVT_LEAVE_WINDOW, -1, 5);
    ExpectChecked(1);
    EXPECT_EQ(2u, clicks().size());
}

TEST_F(RadioGroupTest, SelectPressesWithoutEvents)
{
    group->Select(7002);
    ExpectChecked(2);
    // An id that is not in the group leaves the present choice alone instead of releasing it.
    group->Select(4711);
    ExpectChecked(2);
    group->Select(7000);
    ExpectChecked(0);
    group->ReleaseAll();
    ExpectChecked(-1);
    EXPECT_TRUE(clicks().empty());
}

TEST_F(RadioGroupTest, RadioWithoutGroupStaysChecked)
{
    awxRadioButton lone(panel, 7100);
    ClickOn(&lone);
    EXPECT_TRUE(lone.IsChecked());
    ClickOn(&lone);
    EXPECT_TRUE(lone.IsChecked());
    // The second click on the checked radio is ignored, so only the first sent an event.
    EXPECT_EQ(1u, clicks().size());
}

TEST_F(RadioGroupTest, DestroyedRadioLeavesTheGroup)
{
    radios[0]->Press();
    // Destroy deletes a child window at once, so the group must have dropped it by the next line.
    // From here on radios[1] dangles, which is why the checks below name the other two directly.
    radios[1]->Destroy();
    ASSERT_EQ(2u, group->GetButtons().size());
    EXPECT_EQ(radios[2], group->GetButtons()[1]);
    group->Select(7001);  // gone: nothing changes
    EXPECT_TRUE(radios[0]->IsChecked());
    group->Select(7002);
    EXPECT_FALSE(radios[0]->IsChecked());
    EXPECT_TRUE(radios[2]->IsChecked());
}

// ---- SetToolPressed ---------------------------------------------------------------

TEST_F(AwxButtonTest, SetToolPressedFindsBitmapButtonsByIdBelowTheParent)
{
    // Created before the real button, so a search that stopped at the first window with this id
    // would find the wrong one.
    auto* other = new wxPanel(panel, 6004);  // same id, not a bitmap button
    auto* tool = new awxCheckButton(panel, 6004);
    EXPECT_TRUE(SetToolPressed(frame.get(), 6004, true));
    EXPECT_TRUE(tool->IsChecked());
    EXPECT_TRUE(SetToolPressed(frame.get(), 6004, false));
    EXPECT_FALSE(tool->IsPressed());
    // False means that no bitmap button with this id was found.
    EXPECT_FALSE(SetToolPressed(frame.get(), 4711, true));
    EXPECT_TRUE(clicks().empty());
    (void)other;
}

// ---- drawing -------------------------------------------------------------------

/// Checks the frame lines of a drawn button.
void ExpectFrame(const wxBitmap& bitmap, const wxColour& topLeft, const wxColour& bottomRight,
                 bool raised)
{
    int w = bitmap.GetWidth(), h = bitmap.GetHeight();
    wxImage image = bitmap.ConvertToImage();
    auto at = [&](int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    };
    for (int x = 1; x <= w - 2; ++x)
        EXPECT_EQ(topLeft, at(x, 0)) << "top x " << x;
    for (int y = 1; y <= h - 2; ++y)
        EXPECT_EQ(topLeft, at(0, y)) << "left y " << y;
    // The corners differ by look. On a raised 36 by 30 frame the bottom line runs from x 0 to 35
    // and the right line from y 0 to 29, so they own three corners. On a sunken one they run from
    // 1 to 34 and 1 to 28, leaving the corners to the fill.
    int from = raised ? 0 : 1;
    int toX = raised ? w - 1 : w - 2, toY = raised ? h - 1 : h - 2;
    for (int x = from; x <= toX; ++x)
        EXPECT_EQ(bottomRight, at(x, h - 1)) << "bottom x " << x;
    for (int y = from; y <= toY; ++y)
        EXPECT_EQ(bottomRight, at(w - 1, y)) << "right y " << y;
}

TEST_F(AwxButtonTest, DrawsFramesByState)
{
    awxButton button(panel, 6000, wxDefaultPosition, wxSize(36, 30));
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);

    button.Draw();
    // In the normal state there is no frame: opposite corners show the plain face colour.
    EXPECT_EQ(face, PixelAt(button.GetBacking(), 0, 0));
    EXPECT_EQ(face, PixelAt(button.GetBacking(), 35, 29));

    SendMouse(&button, wxEVT_ENTER_WINDOW);
    button.Draw();
    ExpectFrame(button.GetBacking(), *wxWHITE, GREY128, true);
    EXPECT_EQ(FILL232, PixelAt(button.GetBacking(), 0, 0));
    EXPECT_EQ(FILL232, PixelAt(button.GetBacking(), 18, 15));

    button.Press();
    button.Draw();
    // Pressed swaps the two line colours, which makes the button look sunken.
    ExpectFrame(button.GetBacking(), GREY128, *wxWHITE, false);
    EXPECT_EQ(FILL232, PixelAt(button.GetBacking(), 35, 29));
    EXPECT_EQ(FILL232, PixelAt(button.GetBacking(), 18, 15));
}

TEST_F(AwxButtonTest, DrawsTheImageOfEachState)
{
    const wxColour red(255, 0, 0), blue(0, 0, 255);
    awxButton plain(panel, 1, wxDefaultPosition, wxDefaultSize, RedSquareXpm());
    wxPoint p = plain.GetImagePos();
    // Without hover and pressed images: the normal image, shifted by one when pressed.
    plain.Draw();
    EXPECT_EQ(red, PixelAt(plain.GetBacking(), p.x, 0));
    plain.Press();
    plain.Draw();
    EXPECT_NE(red, PixelAt(plain.GetBacking(), p.x, 0));
    EXPECT_EQ(red, PixelAt(plain.GetBacking(), p.x + 1, 1));
    // The image starts at x 14 and is 4 wide. Shifted by one it covers 15 to 18, so this pixel, x
    // 18 and y 4, is red only if it really moved.
    EXPECT_EQ(red, PixelAt(plain.GetBacking(), p.x + 4, 4));
    // Without a disabled image the normal one stands in.
    plain.Release();
    plain.DisableButton();
    plain.Draw();
    EXPECT_EQ(red, PixelAt(plain.GetBacking(), p.x, 0));

    // With hover and pressed images: these, unshifted and without frames.
    awxButton full(panel, 2, wxDefaultPosition, wxDefaultSize, RedSquareXpm(), BlueSquareXpm(),
                   BlueSquareXpm(), BlueSquareXpm());
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    SendMouse(&full, wxEVT_ENTER_WINDOW);
    full.Draw();
    EXPECT_EQ(blue, PixelAt(full.GetBacking(), p.x, 0));
    // A frame would show in these pixels: the hover frame paints its white top line through (1,
    // 0), and the pressed frame its grey left line through (0, 1).
    EXPECT_EQ(face, PixelAt(full.GetBacking(), 1, 0));
    full.Press();
    full.Draw();
    EXPECT_EQ(blue, PixelAt(full.GetBacking(), p.x, 0));
    EXPECT_EQ(face, PixelAt(full.GetBacking(), 0, 1));
    full.DisableButton();
    full.Draw();
    EXPECT_EQ(blue, PixelAt(full.GetBacking(), p.x, 0));
}

/// Counts the pixels of a colour in the rows below the image.
int CountInLabelRows(const wxBitmap& bitmap, const wxColour& colour)
{
    wxImage image = bitmap.ConvertToImage();
    int n = 0;
    // The label starts at row 32, just below the original button height, so the image cannot add
    // to the count. Only exact colour matches count, not blended edge pixels.
    for (int y = 32; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            n += wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) == colour;
    return n;
}

TEST_F(AwxButtonTest, DisabledLabelIsEngraved)
{
    awxButton button(panel, 6000, wxDefaultPosition, wxDefaultSize, RedSquareXpm());
    button.SetText("Quit");
    button.Draw();
    // Low limits, as the exact number of pixels depends on how the font is rendered.
    EXPECT_GT(CountInLabelRows(button.GetBacking(), *wxBLACK), 5);
    EXPECT_EQ(0, CountInLabelRows(button.GetBacking(), GREY128));
    button.DisableButton();
    button.Draw();
    EXPECT_EQ(0, CountInLabelRows(button.GetBacking(), *wxBLACK));
    EXPECT_GT(CountInLabelRows(button.GetBacking(), GREY128), 5);
    EXPECT_GT(CountInLabelRows(button.GetBacking(), *wxWHITE), 0);
}

TEST_F(AwxButtonTest, SeparatorDrawsTwoLinesWhateverItsState)
{
    awxSeparator separator(panel, wxID_ANY, wxDefaultPosition, wxSize(8, 32));
    const wxColour light = wxLIGHT_GREY_PEN->GetColour(), medium = wxMEDIUM_GREY_PEN->GetColour();
    // The first round draws the normal state, the second the state after the enter event; both
    // must look the same.
    for (int step = 0; step < 2; ++step) {
        separator.Draw();
        const wxBitmap& b = separator.GetBacking();
        for (int y = 1; y <= 29; ++y)
            EXPECT_EQ(light, PixelAt(b, 4, y)) << "y " << y;
        for (int y = 2; y <= 30; ++y)
            EXPECT_EQ(medium, PixelAt(b, 5, y)) << "y " << y;
        EXPECT_NE(light, PixelAt(b, 4, 30));
        // A hover frame would paint its white top line through this pixel.
        EXPECT_NE(*wxWHITE, PixelAt(b, 2, 0));
        SendMouse(&separator, wxEVT_ENTER_WINDOW);
    }
}

// ---- first paint -------------------------------------------------------------------

/// Counts its drawings.
class CountingButton : public awxButton {
public:
    using awxButton::awxButton;
    void Draw() override
    {
        // Counts first, then draws for real, so that the backing bitmap can be checked as well.
        ++draws;
        awxButton::Draw();
    }
    int draws = 0;
};

TEST_F(AwxButtonTest, NothingIsDrawnBeforeTheFirstPaint)
{
    auto* button = new CountingButton(panel, 6000);
    button->Press();
    button->SetText("Quit");
    SendMouse(button, wxEVT_ENTER_WINDOW);
    // Each of the three changes above would redraw a button already painted; before the first
    // paint they only update its state.
    EXPECT_EQ(0, button->draws);
    EXPECT_FALSE(button->IsDrawn());
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return button->IsDrawn(); }));
    // At least one, as the window system may ask for more than one paint.
    EXPECT_GE(button->draws, 1);
    // The state reached before the paint is what was drawn: hover frame.
    EXPECT_EQ(*wxWHITE, PixelAt(button->GetBacking(), 1, 0));
    int before = button->draws;
    SendMouse(button, wxEVT_LEAVE_WINDOW, -1, 5);
    // No events are pumped in between: once painted, the button redraws within the handling of the
    // event itself.
    EXPECT_GT(button->draws, before);
    EXPECT_NE(*wxWHITE, PixelAt(button->GetBacking(), 1, 0));
}

}  // namespace
