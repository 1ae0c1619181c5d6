/*
 * Checks how the toolbar lays out its children, draws its plain or shaded background, and lends
 * pieces of that background to its buttons. Add places a child and grows the toolbar, while
 * drawing waits until Redraw or a request for a background piece. Buttons on a gradient toolbar
 * copy the piece under them into their own backing bitmap, so several tests compare button pixels
 * with the gradient row expected at that place. Expected rows count from the nearer edge, since
 * the shading is mirrored top to bottom.
 */
#include "widgets/awx_toolbar.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "support/test_helpers.h"
#include "widget_test_util.h"
#include "widgets/awx_button.h"

namespace {

wxColour Face()
{
    return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
}

/// Fills a toolbar like the main window: buttons, separators, radio pair; labels optional.
void Fill(awxToolbar* toolbar, bool labels)
{
    // The text is set before Add, so the toolbar meets the button with its label already in place.
    auto label = [&](awxButton* b, const char* text) {
        if (labels)
            b->SetText(text);
        toolbar->Add(b);
    };
    label(new awxButton(toolbar, 6000, wxDefaultPosition, wxDefaultSize, RedSquareXpm()), "Quit");
    toolbar->Add(new awxSeparator(toolbar, wxID_ANY, wxDefaultPosition, wxSize(8, 32)));
    // The check button bypasses the helper and so has no label even when labels are asked for.
    toolbar->Add(new awxCheckButton(toolbar, 6004, wxDefaultPosition, wxDefaultSize, RedSquareXpm()));
    toolbar->Add(new awxSeparator(toolbar, wxID_ANY, wxDefaultPosition, wxSize(8, 32)));
    label(new awxButton(toolbar, 6018, wxDefaultPosition, wxDefaultSize, RedSquareXpm()), "Clear");
    label(new awxButton(toolbar, 6010, wxDefaultPosition, wxDefaultSize, RedSquareXpm()), "Save as");
    // The group is passed to the radio buttons' constructors and is not itself added to the
    // toolbar. It must exist before them, and both must exist before one is selected.
    auto* group = new awxRadioButtonBox(toolbar, 6011);
    label(new awxRadioButton(toolbar, 6012, wxDefaultPosition, wxSize(40, 32), group, RedSquareXpm()), "Hex");
    label(new awxRadioButton(toolbar, 6013, wxDefaultPosition, wxSize(40, 32), group, RedSquareXpm()), "Ascii");
    group->Select(6013);
    toolbar->Redraw();
}

/// A toolbar that counts how often it draws its background.
class CountingToolbar : public awxToolbar {
public:
    using awxToolbar::awxToolbar;
    void Render() override
    {
        // Counts calls made from inside the base class as well, since Render is virtual. The base
        // version still has to run, or the backing would hold no background.
        ++renders;
        awxToolbar::Render();
    }
    int renders = 0;
};

TEST(AwxToolbar, FillingDrawsTheBackgroundOnceWhenFirstNeeded)
{
    TestFrame frame;
    auto* toolbar = new CountingToolbar(frame.get(), wxID_ANY);
    toolbar->SetGradient(true);
    Fill(toolbar, true); // ends with Redraw, as the main window's toolbar does
    // Growing with each button drew nothing; the redraw at the end drew it once.
    EXPECT_EQ(1, toolbar->renders);
    EXPECT_EQ(toolbar->GetSize(), toolbar->GetBacking().GetSize());

    // Grown again before any paint: drawn when the background is asked for, at the new size.
    auto* more = new CountingToolbar(frame.get(), wxID_ANY);
    more->SetGradient(true);
    auto* button = new awxButton(more, 6000);
    more->Add(button);
    more->Add(new awxButton(more, 6001));
    // Setting the gradient and adding two buttons must not draw anything yet.
    EXPECT_EQ(0, more->renders);
    const wxBitmap piece = more->GetBackgroundPiece(button);
    EXPECT_EQ(1, more->renders);
    ASSERT_TRUE(piece.IsOk());
    EXPECT_EQ(more->GetSize(), more->GetBacking().GetSize());
    // The button lies one pixel below the toolbar's top edge, so the piece starts with gradient
    // row 1 and not row 0.
    EXPECT_EQ(awxToolbar::GradientColour(1), PixelAt(piece, 0, 0));
    EXPECT_EQ(1, more->renders); // the drawn background is kept
}

TEST(AwxToolbar, NeitherTheToolbarNorItsButtonsTakeTheKeyboard)
{
    // The tools take clicks only (each has a menu item or key, and an accessible action):
    // Tab passes over the row, and a click leaves the keyboard where it was.
    TestFrame frame;
    auto* toolbar = new awxToolbar(frame.get(), wxID_ANY);
    Fill(toolbar, true);
    frame->Show();
    std::vector<wxWindow*> windows = {toolbar};
    for (wxWindow* child : toolbar->GetChildren())
        if (dynamic_cast<awxButton*>(child))
            windows.push_back(child);
    // Nine is the toolbar, its six buttons and the two separators, which pass the cast to
    // awxButton as well. The count guards against a loop that checks nothing.
    ASSERT_EQ(windows.size(), 9u);
    for (wxWindow* window : windows) {
        EXPECT_FALSE(window->AcceptsFocus()) << window->GetId();
        EXPECT_FALSE(window->CanAcceptFocusFromKeyboard()) << window->GetId();
        EXPECT_FALSE(gtk_widget_get_can_focus(static_cast<GtkWidget*>(window->GetHandle())))
            << window->GetId();
    }
}

TEST(AwxToolbar, NewToolbarIsSmallAndPlain)
{
    TestFrame frame;
    awxToolbar toolbar(frame.get(), wxID_ANY);
    EXPECT_EQ(wxSize(20, 20), toolbar.GetSize());
    EXPECT_EQ("panel", toolbar.GetName());
    EXPECT_FALSE(toolbar.GetGradient());
    EXPECT_FALSE(toolbar.IsBackgroundValid());
    toolbar.Redraw();
    EXPECT_EQ(Face(), PixelAt(toolbar.GetBacking(), 0, 0));
    EXPECT_EQ(Face(), PixelAt(toolbar.GetBacking(), 19, 10));
    toolbar.SetGradient(true);
    toolbar.Redraw();
    EXPECT_EQ(awxToolbar::GradientColour(0), PixelAt(toolbar.GetBacking(), 0, 0));
}

TEST(AwxToolbar, GrowsToFitFiveButtonsAndTwoSeparators)
{
    TestFrame frame;
    auto* toolbar = new awxToolbar(frame.get(), wxID_ANY);
    // Positive numbers are button ids and -1 marks a separator.
    int ids[] = {1, -1, 2, 3, -1, 4, 5};
    for (int id : ids) {
        if (id < 0)
            toolbar->Add(new awxSeparator(toolbar, wxID_ANY, wxDefaultPosition, wxSize(8, 32)));
        else
            toolbar->Add(new awxButton(toolbar, id));
    }
    // Five buttons of 32 and two separators of 8 give 5 * 32 + 2 * 8 = 176. The minimum width adds
    // 2 pixels at either end for 180, and the height is 32 plus one pixel above and below. The
    // actual width has only a lower bound here, while the minimum size is exact.
    EXPECT_EQ(176, toolbar->GetButtonsWidth());
    EXPECT_EQ(34, toolbar->GetSize().y);
    EXPECT_GE(toolbar->GetSize().x, 180);
    EXPECT_EQ(wxSize(180, 34), toolbar->GetMinSize());
    // Laid out in order from x = 2, vertically centred.
    int x = 2;
    // The children are listed in the order they were created, which here is also the order they
    // were added, so the expected x can simply accumulate: 2, 34, 42, 74 and so on.
    for (wxWindow* child : toolbar->GetChildren()) {
        EXPECT_EQ(wxPoint(x, 1), child->GetPosition());
        x += child->GetSize().x;
    }
}

TEST(AwxToolbar, BorderSurroundsEachButtonAndWidensTheToolbar)
{
    TestFrame frame;
    auto* toolbar = new awxToolbar(frame.get(), wxID_ANY);
    toolbar->SetBorder(2);
    std::vector<awxButton*> buttons;
    for (int i = 0; i < 6; ++i) {
        buttons.push_back(new awxButton(toolbar, 100 + i));
        toolbar->Add(buttons.back());
    }
    // Each button keeps its size and lies inside the toolbar, 4 pixels from its neighbours.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(wxSize(32, 32), buttons[i]->GetSize()) << "button " << i;
        // A border of 2 on both sides makes each button take 2 + 32 + 2 = 36 pixels. The first
        // starts at the 2 pixel margin plus its border, at 4. The last starts at 184 and ends at
        // 216, which leaves border and margin up to the full width of 220.
        EXPECT_EQ(wxPoint(4 + 36 * i, 1), buttons[i]->GetPosition()) << "button " << i;
    }
    EXPECT_EQ(wxSize(6 * 36 + 4, 34), toolbar->GetSize());
    EXPECT_EQ(toolbar->GetSize(), toolbar->GetMinSize());
}

TEST(AwxToolbar, GradientShadesBothEdgesTowardsTheMiddle)
{
    TestFrame frame;
    awxToolbar toolbar(frame.get(), wxID_ANY);
    toolbar.SetGradient(true);
    toolbar.SetSize(120, 40);
    // Waits for the resize to reach the backing bitmap. The size is asserted after the redraw,
    // because the pixel reads below depend on it.
    PumpUntil([&] { return toolbar.GetBacking().GetSize() == wxSize(120, 40); }, 1000);
    toolbar.Redraw();
    ASSERT_EQ(wxSize(120, 40), toolbar.GetBacking().GetSize());
    EXPECT_TRUE(toolbar.IsBackgroundValid());
    EXPECT_EQ(wxColour(243, 247, 249), awxToolbar::GradientColour(0));
    EXPECT_EQ(wxColour(217, 226, 234), awxToolbar::GradientColour(13));
    for (int i = 0; i < awxToolbar::GRADIENT_ROWS; ++i) {
        // Left edge, middle and right edge are sampled to show that a row has one colour across
        // the full width.
        for (int x : {0, 60, 119}) {
            EXPECT_EQ(awxToolbar::GradientColour(i), PixelAt(toolbar.GetBacking(), x, i)) << "row " << i;
            EXPECT_EQ(awxToolbar::GradientColour(i), PixelAt(toolbar.GetBacking(), x, 39 - i))
                << "row " << 39 - i;
        }
    }
    // Rows 14 to 25 are at least 14 rows away from both edges of the 40, so they all have the
    // innermost colour.
    for (int y = 14; y < 26; ++y)
        EXPECT_EQ(awxToolbar::GradientColour(13), PixelAt(toolbar.GetBacking(), 50, y)) << "row " << y;
}

TEST(AwxToolbar, BackgroundPieceIsTheBackingUnderTheChild)
{
    TestFrame frame;
    auto* toolbar = new awxToolbar(frame.get(), wxID_ANY);
    toolbar->SetGradient(true);
    auto* button = new awxButton(toolbar, 6000);
    // Before the toolbar was ever resized there is no background to hand out.
    EXPECT_FALSE(toolbar->GetBackgroundPiece(6000).IsOk());
    toolbar->Add(button);
    toolbar->Redraw();
    // An id that no child has yields an invalid bitmap, not a piece from some other place.
    EXPECT_FALSE(toolbar->GetBackgroundPiece(4711).IsOk());
    wxBitmap piece = toolbar->GetBackgroundPiece(6000);
    ASSERT_TRUE(piece.IsOk());
    EXPECT_EQ(wxSize(32, 32), piece.GetSize());
    // The button sits at y = 1: its top row is gradient row 1, its bottom row the toolbar's row 32.
    EXPECT_EQ(awxToolbar::GradientColour(1), PixelAt(piece, 0, 0));
    // Row 31 of the button is row 32 of a toolbar 34 high, and 33 - 32 = 1 is its distance from
    // the bottom edge.
    EXPECT_EQ(awxToolbar::GradientColour(1), PixelAt(piece, 0, 31));
    EXPECT_EQ(awxToolbar::GradientColour(13), PixelAt(piece, 0, 16));
}

TEST(AwxToolbar, PieceIsClippedToTheBacking)
{
    TestFrame frame;
    auto* toolbar = new awxToolbar(frame.get(), wxID_ANY);
    toolbar->Add(new awxButton(toolbar, 1));
    toolbar->Redraw();
    // These two are not passed to Add, so they keep the positions given here and the toolbar does
    // not grow around them.
    auto* overhanging = new awxButton(toolbar, 2, wxPoint(20, 10));
    auto* outside = new awxButton(toolbar, 3, wxPoint(100, 0));
    // One 32x32 button makes the toolbar 36x34. From (20, 10) that leaves 36 - 20 = 16 columns and
    // 34 - 10 = 24 rows. The other button starts at x = 100, beyond the last column, so nothing is
    // left of its piece.
    EXPECT_EQ(wxSize(16, 24), toolbar->GetBackgroundPiece(overhanging).GetSize());
    EXPECT_FALSE(toolbar->GetBackgroundPiece(outside).IsOk());
}

TEST(AwxToolbar, ButtonsOnAGradientShowItUnderImageAndFrames)
{
    TestFrame frame;
    auto* toolbar = new awxToolbar(frame.get(), wxID_ANY);
    toolbar->SetGradient(true);
    auto* button = new awxCheckButton(toolbar, 6004, wxDefaultPosition, wxDefaultSize, RedSquareXpm());
    EXPECT_TRUE(button->IsOnToolbarBackground());
    toolbar->Add(button);
    toolbar->Redraw();
    // Each pass draws and checks first and only then moves the button on, so the three passes see
    // it at rest, with the pointer over it, and pressed.
    for (int step = 0; step < 3; ++step) {
        button->Draw();
        const wxBitmap& b = button->GetBacking();
        EXPECT_EQ(awxToolbar::GradientColour(13), PixelAt(b, 16, 20)) << "state " << button->GetState();
        // Row 4 of the button is row 5 of the toolbar, as the button starts at y = 1.
        EXPECT_EQ(awxToolbar::GradientColour(5), PixelAt(b, 5, 4)) << "state " << button->GetState();
        // A pressed button shifts its image one pixel right and down, so the red corner moves from
        // (14, 0) to (15, 1) in the last pass.
        EXPECT_EQ(wxColour(255, 0, 0), PixelAt(b, 14 + (step == 2), step == 2)) << "state " << button->GetState();
        if (step == 0)
            SendMouse(button, wxEVT_ENTER_WINDOW);
        else
            button->Press();
    }
    // The sunken frame sits on the gradient too.
    EXPECT_EQ(wxColour(128, 128, 128), PixelAt(button->GetBacking(), 5, 0));
    EXPECT_EQ(awxToolbar::GradientColour(1), PixelAt(button->GetBacking(), 31, 31));
}

TEST(AwxToolbar, ButtonWithoutBackgroundPieceFallsBackToTheFace)
{
    TestFrame frame;
    auto* toolbar = new awxToolbar(frame.get(), wxID_ANY);
    toolbar->SetGradient(true);
    auto* button = new awxButton(toolbar, 6000, wxPoint(0, 0), wxSize(16, 16));
    // The button was created without Add and the toolbar was never redrawn, so there is no
    // background yet. The test depends on that state, hence the assertion.
    ASSERT_FALSE(toolbar->IsBackgroundValid());
    button->Draw();
    EXPECT_EQ(Face(), PixelAt(button->GetBacking(), 8, 8));
}

TEST(AwxToolbar, PlainToolbarButtonsDrawTheirOwnFace)
{
    TestFrame frame;
    auto* toolbar = new awxToolbar(frame.get(), wxID_ANY);
    auto* button = new awxButton(toolbar, 6000);
    EXPECT_FALSE(button->IsOnToolbarBackground());
    toolbar->Add(button);
    SendMouse(button, wxEVT_ENTER_WINDOW);
    button->Draw();
    // With the pointer over it, a button on a plain toolbar fills itself with its own flat colour
    // instead of asking the toolbar for a piece.
    EXPECT_EQ(wxColour(232, 232, 232), PixelAt(button->GetBacking(), 16, 16));
}

TEST(AwxToolbar, LabelsMakeItTallerAndRebuildingWithoutReturns)
{
    TestFrame frame;
    wxSize sizes[3];
    // Only the middle round has labels. The last one repeats the first, to show that the height
    // and width gained by labels do not carry over to a toolbar built later.
    for (int round = 0; round < 3; ++round) {
        auto* toolbar = new awxToolbar(frame.get(), wxID_ANY);
        toolbar->SetGradient(true);
        Fill(toolbar, round == 1);
        // The size must be read before Destroy, after which the pointer is no longer usable.
        sizes[round] = toolbar->GetSize();
        toolbar->Destroy();
    }
    EXPECT_EQ(34, sizes[0].y);
    EXPECT_EQ(44, sizes[1].y);
    EXPECT_GT(sizes[1].x, sizes[0].x);
    EXPECT_EQ(sizes[0], sizes[2]);
}

TEST(AwxToolbar, InAFrameSizerItKeepsItsHeightAndPaintsItsButtons)
{
    TestFrame frame;
    auto* toolbar = new awxToolbar(frame.get(), wxID_ANY);
    toolbar->SetGradient(true);
    Fill(toolbar, false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Proportion 0 keeps the toolbar at its own height while wxEXPAND stretches it to the frame's
    // width. The stretch spacer takes up the rest of the height.
    sizer->Add(toolbar, 0, wxEXPAND);
    sizer->AddStretchSpacer(1);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    auto* hex = static_cast<awxButton*>(toolbar->FindWindow(6012));
    // The buttons are drawn in response to paint events, so their backing can be read only after
    // the loop has run.
    ASSERT_TRUE(PumpUntil([&] { return hex->IsDrawn(); }));
    EXPECT_EQ(34, toolbar->GetSize().y);
    EXPECT_EQ(frame->GetClientSize().x, toolbar->GetSize().x);
    EXPECT_EQ(toolbar->GetSize(), toolbar->GetBacking().GetSize());
    // Drawn on the final background: gradient row 13 in the middle of the button.
    EXPECT_EQ(awxToolbar::GradientColour(13), PixelAt(hex->GetBacking(), 2, 16));
    // Fill selected 6013, and neither the layout nor the painting may change which of the pair is
    // checked.
    EXPECT_TRUE(static_cast<awxRadioButton*>(toolbar->FindWindow(6013))->IsChecked());
    EXPECT_FALSE(hex->IsPressed());
}

TEST(AwxToolbar, DrawnButtonsFollowANewBackground)
{
    TestFrame frame;
    // Within a panel: a frame's only child would be stretched over the whole frame.
    auto* toolbar = new awxToolbar(new wxPanel(frame.get()), wxID_ANY);
    toolbar->SetGradient(true);
    auto* button = new awxButton(toolbar, 6000);
    toolbar->Add(button);
    toolbar->Redraw();
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return button->IsDrawn(); }));
    // Bottom row of the button: second row from the toolbar's bottom edge.
    EXPECT_EQ(awxToolbar::GradientColour(1), PixelAt(button->GetBacking(), 10, 31));
    // No Draw or Redraw follows, so the resize alone has to make the button renew its copy of the
    // background.
    toolbar->SetSize(100, 60);
    PumpUntil([&] { return toolbar->GetBacking().GetHeight() == 60; }, 1000);
    // Now it lies in the middle band.
    EXPECT_EQ(awxToolbar::GradientColour(13), PixelAt(button->GetBacking(), 10, 31));
}

}  // namespace
