// The bitmap buttons driven by the real pointer (X test extension) rather than
// by synthesised events.
#include "widgets/awx_button.h"

#include <gtest/gtest.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "support/test_helpers.h"
#include "widget_test_util.h"

namespace {

class PointerTest : public ::testing::Test {
protected:
    PointerTest() : panel(new wxPanel(frame.get())), recorder(frame.get())
    {
        button = new awxCheckButton(panel, 6024, wxPoint(40, 40), wxDefaultSize, RedSquareXpm());
        frame->Show();
        frame->Raise();
        PumpUntil([&] { return button->IsDrawn(); });
    }

    /// Moves the pointer to a point given in button coordinates.
    void MoveTo(int x, int y)
    {
        sim.MouseMove(button->ClientToScreen(wxPoint(x, y)));
    }

    TestFrame frame;
    wxPanel* panel;
    ClickRecorder recorder;
    awxCheckButton* button;
    wxUIActionSimulator sim;
};

TEST_F(PointerTest, ClickTogglesAndReleaseOutsideDoesNot)
{
    MoveTo(100, 100);
    PumpEvents();
    MoveTo(16, 16);
    ASSERT_TRUE(PumpUntil([&] { return button->GetState() == awxButton::HOVER; }));
    sim.MouseDown();
    ASSERT_TRUE(PumpUntil([&] { return button->GetState() == awxButton::PRESSED; }));
    sim.MouseUp();
    ASSERT_TRUE(PumpUntil([&] { return recorder.clicks.size() == 1; }));
    EXPECT_EQ(1, recorder.clicks[0].value);
    EXPECT_TRUE(button->IsChecked());

    // Press again, leave the button with the mouse button held, let go outside.
    sim.MouseDown();
    PumpEvents();
    MoveTo(16, 60);
    PumpEvents();
    sim.MouseUp();
    PumpEvents();
    MoveTo(16, 16);
    PumpEvents();
    sim.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return recorder.clicks.size() >= 2; }));
    ASSERT_EQ(2u, recorder.clicks.size());
    EXPECT_EQ(0, recorder.clicks[1].value);
    EXPECT_FALSE(button->IsChecked());
    EXPECT_EQ(awxButton::HOVER, button->GetState());
    MoveTo(100, 100);
    EXPECT_TRUE(PumpUntil([&] { return button->GetState() == awxButton::NORMAL; }));
}

}  // namespace
