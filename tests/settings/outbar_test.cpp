// The page selector bar: selection, the one event of a click, scroll range and drawing.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/sizer.h>

#include "settings/outbar.h"
#include "settings/settings_test_util.h"
#include "support/atk_probe.h"
#include "support/test_frame.h"
#include "support/test_helpers.h"

namespace {

// Checks the selector bar with three items on a frame too short for them. Clicks, keys, names and
// accessibility actions go in; the selection, the events that reach the frame and the pixels of
// the rendered item bitmaps are checked on the way out. A recorder on the frame collects the ids
// of choice events, so a test can tell a user's choice, which sends one, from a selection made by
// code, which sends none. Rendering and accessibility actions finish in the event loop, so those
// tests pump events until the result appears.
const wxColour kLightBlue(169, 209, 255), kWhite(255, 255, 255), kRed(255, 0, 0);

class OutBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Shorter than three items, so that the bar must scroll.
        bar = new wxOutBar(frame.get(), wxID_ANY);
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(bar, 0, wxEXPAND);
        frame->SetSizer(sizer);
        // Created before the items are added, so an event sent by AddItem would be caught as well.
        recorder = std::make_unique<ChoiceRecorder>(frame.get());
        for (int i = 0; i < 3; ++i) {
            items[i] = new wxOutBarItem(bar, 6000 + i, wxDefaultPosition, wxDefaultSize,
                                        red.get(), wxString::Format("Item %d", i));
            bar->AddItem(items[i]);
        }
        frame->Show();
        PumpEvents();
    }
    /// Background colour of an item as last rendered (left of the icon, clear of the label).
    static wxColour Background(wxOutBarItem* item) { return PixelOf(item->GetBitmap(), 8, 30); }
    // Checks the bar's own answer and the flag of each item, so two items selected at once would
    // fail.
    void ExpectSelected(int index)
    {
        EXPECT_EQ(bar->GetSelected(), items[index]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(items[i]->IsSelected(), i == index) << "item " << i;
    }

    SolidXpm red{"#FF0000"};
    wxOutBar* bar = nullptr;
    wxOutBarItem* items[3] = {};
    std::unique_ptr<ChoiceRecorder> recorder;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"bar", wxPoint(0, 0), wxSize(300, 150)};
};

} // namespace

TEST_F(OutBarTest, TheLastItemAddedIsSelectedAndTheRangeHoldsAllItems)
{
    ExpectSelected(2);
    EXPECT_EQ(bar->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i]->GetName(), wxString::Format("Item %d", i));
        EXPECT_EQ(items[i]->GetSize().y, 70);
        // Child positions are relative to the scrolled view, so the logical place 70 * i is
        // converted first. With the bar scrolled down by 60, item 2 would sit at 140 - 60 = 80.
        EXPECT_EQ(items[i]->GetPosition().y, bar->CalcScrolledPosition(wxPoint(0, 70 * i)).y);
    }
    EXPECT_EQ(bar->GetSize().x, 120);
    int ux = -1, uy = -1;
    bar->GetScrollPixelsPerUnit(&ux, &uy);
    // Zero means no horizontal scrolling, and the vertical step is a single pixel. The range of
    // 210 below is three items of 70.
    EXPECT_EQ(ux, 0);
    EXPECT_EQ(uy, 1);
    EXPECT_EQ(bar->GetVirtualSize().y, 210);
    EXPECT_TRUE(recorder->ids.empty());
}

TEST_F(OutBarTest, ItemsAreRenderedBeforeTheirFirstPaintIsCopied)
{
    // The bitmaps were never rendered by the test: showing the frame must have done it.
    EXPECT_TRUE(PumpUntil([&] { return Background(items[2]) == kLightBlue; }));
    EXPECT_EQ(Background(items[0]), kWhite);
    EXPECT_EQ(Background(items[1]), kWhite);
    // The icon's top left corner is at (28, 2); adding 24 both ways lands in the middle of its 48
    // by 48 pixels.
    EXPECT_EQ(PixelOf(items[0]->GetBitmap(), 28 + 24, 2 + 24), kRed); // the icon
}

TEST_F(OutBarTest, AClickSelectsTheItemAndSendsOneEvent)
{
    PressLeft(items[1]);
    ExpectSelected(1);
    ASSERT_EQ(recorder->ids.size(), 1u);
    EXPECT_EQ(recorder->ids[0], 6001);
    EXPECT_TRUE(PumpUntil([&] {
        return Background(items[1]) == kLightBlue && Background(items[2]) == kWhite;
    }));

    // The selected item ignores its clicks.
    PressLeft(items[1]);
    ExpectSelected(1);
    EXPECT_EQ(recorder->ids.size(), 1u);

    PressLeft(items[0]);
    ExpectSelected(0);
    ASSERT_EQ(recorder->ids.size(), 2u);
    EXPECT_EQ(recorder->ids[1], 6000);
}

TEST_F(OutBarTest, AnEventForNoItemIsSwallowed)
{
    // The items have the ids 6000 to 6002, so 6100 belongs to none. The bar must neither change
    // its selection nor pass the event on to the frame.
    wxCommandEvent stray(wxEVT_CHOICE, 6100);
    bar->GetEventHandler()->ProcessEvent(stray);
    ExpectSelected(2);
    EXPECT_TRUE(recorder->ids.empty());
}

TEST_F(OutBarTest, SelectItemByNameSelectsWithoutAnEvent)
{
    EXPECT_TRUE(bar->SelectItemByName("Item 0"));
    ExpectSelected(0);
    EXPECT_FALSE(bar->SelectItemByName("Connection"));
    // Names are compared with regard to case, and a failed search leaves the current selection
    // alone.
    EXPECT_FALSE(bar->SelectItemByName("item 0"));
    ExpectSelected(0);
    EXPECT_TRUE(recorder->ids.empty());
    EXPECT_TRUE(PumpUntil([&] {
        return Background(items[0]) == kLightBlue && Background(items[2]) == kWhite;
    }));
}

TEST_F(OutBarTest, UpAndDownKeysChooseTheNeighbourLikeAClick)
{
    // The steps build on each other: each starts from the selection the previous one left, and
    // events is the running total. A key that cannot move the selection adds no event.
    struct Step { int key; int selected; size_t events; };
    const Step steps[] = {
        {WXK_DOWN, 2, 0}, // already the last one
        {WXK_UP, 1, 1},
        {WXK_UP, 0, 2},
        {WXK_UP, 0, 2},   // already the first one
        {WXK_DOWN, 1, 3},
        {'A', 1, 3},
    };
    for (const Step& step : steps) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        // The constructor takes only the event type, so the key code is set directly. Handing the
        // event to the bar makes the test independent of keyboard focus.
        key.m_keyCode = step.key;
        key.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(key);
        ExpectSelected(step.selected);
        EXPECT_EQ(recorder->ids.size(), step.events);
    }
    // The last event came from the step down from item 0 to item 1.
    EXPECT_EQ(recorder->ids.back(), 6001);
}

TEST(OutBarItemTest, ContentKeepsItsPlaceInAWiderItemAndALongLabelStartsAtTheEdge)
{
    SolidXpm red("#FF0000");
    TestFrame frame("item", wxPoint(0, 0), wxSize(300, 200));
    auto* item = new wxOutBarItem(frame.get(), 6000, wxDefaultPosition, wxDefaultSize, red.get(),
                                  "A label far wider than the item can show");
    // Rendered by a direct call, so this test needs neither a shown frame nor the event loop.
    item->SetSize(200, 70);
    item->Render();
    const wxBitmap& bitmap = item->GetBitmap();
    EXPECT_EQ(bitmap.GetWidth(), 200);
    EXPECT_EQ(PixelOf(bitmap, 28, 2), kRed);
    // The icon covers columns 28 to 75 and rows 2 to 49; the pixels just outside, at 27 and 76,
    // must be background even though the item is now 200 wide.
    EXPECT_EQ(PixelOf(bitmap, 75, 49), kRed);
    EXPECT_EQ(PixelOf(bitmap, 76, 20), kWhite);
    EXPECT_EQ(PixelOf(bitmap, 27, 20), kWhite);
    EXPECT_EQ(PixelOf(bitmap, 190, 20), kWhite);
    // The label starts at x 0: ink in the first columns of the label band.
    wxImage image = bitmap.ConvertToImage();
    // The label band lies below the icon's last row, 49. On the white background a red value under
    // 128 can only come from the dark text.
    bool ink = false;
    for (int y = 50; y < 70; ++y)
        for (int x = 0; x < 4; ++x)
            ink = ink || image.GetRed(x, y) < 128;
    EXPECT_TRUE(ink);

    item->SetSelected(true);
    // The bitmap shows the new state only after another render.
    item->Render();
    EXPECT_EQ(PixelOf(item->GetBitmap(), 190, 20), kLightBlue);
}

TEST_F(OutBarTest, AssistiveToolsSeeTabsNamedByTheirLabels)
{
    EXPECT_EQ(ATK_ROLE_PAGE_TAB_LIST, AtkRoleOf(bar));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ATK_ROLE_PAGE_TAB, AtkRoleOf(items[i])) << i;
        EXPECT_EQ(wxString::Format("Item %d", i).ToStdString(), AtkName(items[i]));
    }
}

TEST_F(OutBarTest, AssistiveToolsChooseAPageThroughTheClickAction)
{
    const std::vector<std::string> click = {"click"};
    // Exactly one action is expected, and its name is what assistive tools see.
    ASSERT_EQ(click, AtkActionNames(items[0]));
    ASSERT_TRUE(DoAtkAction(items[0]));
    EXPECT_TRUE(recorder->ids.empty()); // after the tool's call, as a click would
    ASSERT_TRUE(PumpUntil([&] { return !recorder->ids.empty(); }));
    ExpectSelected(0);
    ASSERT_EQ(recorder->ids.size(), 1u);
    EXPECT_EQ(recorder->ids[0], 6000);
    // The chosen page is chosen already.
    DoAtkAction(items[0]);
    // Nothing is expected to arrive, so there is no condition to wait for; the events are pumped
    // to give a wrong second one the chance to show up.
    PumpEvents();
    EXPECT_EQ(recorder->ids.size(), 1u);
}
