// The page dialog: adding pages, switching them from the bar, and its buttons and layout.
#include <gtest/gtest.h>

#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include "settings/outbar.h"
#include "settings/outbar_dialog.h"
#include "settings/settings_test_util.h"
#include "support/test_helpers.h"

namespace {

/// A page that counts the dialog's Apply and Help presses and holds one choice (id 10001).
class CountingPage : public wxOutbarPanel {
public:
    explicit CountingPage(wxWindow* parent) : wxOutbarPanel(parent, wxID_ANY)
    {
        const wxString entries[] = {"one", "two", "three"};
        choice = new wxChoice(this, 10001, wxPoint(5, 5), wxDefaultSize, 3, entries);
        // Smaller than the 400 by 280 page area that Make asks for, so these pages fit without
        // enlarging it.
        SetSize(200, 100);
    }
    void OnApply(wxCommandEvent&) override { ++applied; }
    void OnHelp(wxCommandEvent&) override { ++helped; }

    wxChoice* choice;
    int applied = 0;
    int helped = 0;
};

// Make builds the dialog and its pages, the tests then click bar items or call the dialog, and
// ExpectShown compares the outcome. The dialog owns the pages through its panel; the pages vector
// only borrows them, so its pointers are dead once the dialog is destroyed.
class OutbarDialogTest : public testing::Test {
protected:
    void Make(long buttons, int pages)
    {
        dialog = new wxOutbarDialog(nullptr, wxID_ANY, "pages", wxSize(400, 280), buttons);
        for (int i = 0; i < pages; ++i) {
            auto* page = new CountingPage(dialog->GetPanel());
            // The parameter hides the member of the same name, hence the this->.
            this->pages.push_back(page);
            // Page 1 gets an empty headline so that the fallback to its label is covered; the
            // others get "Head" and their number.
            EXPECT_TRUE(dialog->AddPage(icon.get(), wxString::Format("Page %d", i), page,
                                        i == 1 ? wxString() : wxString::Format("Head %d", i)));
        }
    }
    void TearDown() override
    {
        // Null when a test has already destroyed its dialog. Destroying a top-level window is
        // deferred, so the events are pumped afterwards to let the deletion happen before the
        // fixture goes.
        if (dialog)
            dialog->Destroy();
        PumpEvents();
    }
    wxOutBarItem* Item(int index) const
    {
        // Bar items carry the id 6000 plus the page index, so page 2 is found as 6002; an index
        // without an item gives null.
        return dynamic_cast<wxOutBarItem*>(dialog->GetBar()->FindWindow(6000 + index));
    }
    /// The one shown page, and the bar and headline agree with it.
    void ExpectShown(int index, const wxString& headline)
    {
        // IsShown reports a window's own flag and ignores hidden parents, so the check below also
        // works in tests that do not show the dialog.
        EXPECT_EQ(dialog->GetCurrentPage(), index);
        for (int i = 0; i < int(pages.size()); ++i)
            EXPECT_EQ(pages[i]->IsShown(), i == index) << "page " << i;
        EXPECT_EQ(dialog->GetHeadline()->GetLabel(), headline);
    }

    SolidXpm icon{"#0000FF"};
    wxOutbarDialog* dialog = nullptr;
    std::vector<CountingPage*> pages;
};

} // namespace

TEST_F(OutbarDialogTest, AddingShowsTheNewPageButKeepsTheHeadline)
{
    Make(0, 3);
    EXPECT_EQ(dialog->GetPageCount(), 3);
    // Page 2 was given "Head 2", yet the initial text stays: adding shows the page without
    // touching the headline.
    ExpectShown(2, "Headline");
    EXPECT_EQ(dialog->GetBar()->GetSelected(), Item(2));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog->GetPage(i), pages[i]);
    EXPECT_EQ(dialog->GetPage(3), nullptr);
    EXPECT_EQ(dialog->GetPage(-1), nullptr);
}

TEST_F(OutbarDialogTest, ASeventeenthPageIsRefused)
{
    Make(0, 16);
    // Sixteen pages, indices 0 to 15, are the limit. The refused page is still a child of the
    // panel and is deleted with it.
    auto* extra = new CountingPage(dialog->GetPanel());
    EXPECT_FALSE(dialog->AddPage(icon.get(), "Page 16", extra));
    EXPECT_EQ(dialog->GetPageCount(), 16);
    EXPECT_EQ(dialog->GetBar()->GetCount(), 16);
    // The refusal must leave no half-added item behind, neither under the next id, 6000 + 16, nor
    // under its label.
    EXPECT_EQ(dialog->GetBar()->FindWindow(6016), nullptr);
    EXPECT_EQ(dialog->GetBar()->FindWindow("Page 16"), nullptr);
    EXPECT_EQ(dialog->GetPage(16), nullptr);
    EXPECT_EQ(dialog->GetCurrentPage(), 15);
    EXPECT_EQ(dialog->GetBar()->GetSelected(), Item(15));
}

TEST_F(OutbarDialogTest, AClickOnTheBarSwitchesPageAndHeadline)
{
    Make(0, 3);
    PressLeft(Item(0));
    ExpectShown(0, "Head 0");
    PressLeft(Item(1));
    ExpectShown(1, "Page 1"); // no headline given: the label
    PressLeft(Item(1));       // the selected item: nothing
    ExpectShown(1, "Page 1");
}

TEST_F(OutbarDialogTest, AChoiceInsideAPageDoesNotSwitchPages)
{
    Make(0, 3);
    PressLeft(Item(0));
    ExpectShown(0, "Head 0");
    wxChoice* choice = pages[0]->choice;
    // Setting the selection from code sends no event, so the one a user's pick would cause is
    // built by hand below.
    choice->SetSelection(2);
    wxCommandEvent chosen(wxEVT_CHOICE, choice->GetId());
    chosen.SetEventObject(choice);
    // Choice events travel up to the parent windows, and the bar reports clicks with the same
    // event type. The value 2 is also a valid page index, so a dialog that did not check the
    // sender could switch to page 2.
    chosen.SetInt(2);
    choice->GetEventHandler()->ProcessEvent(chosen);
    ExpectShown(0, "Head 0");
    EXPECT_EQ(dialog->GetBar()->GetSelected(), Item(0));
}

TEST_F(OutbarDialogTest, SelectPageByNameFollowsTheBarItemsName)
{
    Make(0, 3);
    dialog->SelectPageByName("Page 0");
    ExpectShown(0, "Head 0");
    EXPECT_EQ(dialog->GetBar()->GetSelected(), Item(0));
    // An unknown name changes nothing: page, headline and selection stay as they were.
    dialog->SelectPageByName("Connection");
    ExpectShown(0, "Head 0");
    dialog->SelectPage(2);
    ExpectShown(2, "Head 2");
}

TEST_F(OutbarDialogTest, ApplyAndHelpGoToTheShownPage)
{
    Make(OUTBAR_APPLY | OUTBAR_HELP, 2);
    // Adding left page 1 shown; going back to page 0 tells the shown page apart from the one added
    // last.
    PressLeft(Item(0));
    auto press = [&](int id) {
        auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(id));
        // A failed assertion leaves only this lambda, not the test, but it does keep the null
        // button from being used.
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    };
    press(wxID_APPLY);
    press(wxID_HELP);
    press(wxID_HELP);
    EXPECT_EQ(pages[0]->applied, 1);
    EXPECT_EQ(pages[0]->helped, 2);
    EXPECT_EQ(pages[1]->applied + pages[1]->helped, 0);
}

TEST_F(OutbarDialogTest, ButtonsFollowTheFlags)
{
    struct Case { long flags; bool apply, help; };
    // The flags combine as bits: 1 asks for Apply, 2 for Help, 3 for both. OK and Cancel are
    // expected in each case.
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Make(c.flags, 1);
        EXPECT_EQ(dialog->FindWindow(wxID_APPLY) != nullptr, c.apply);
        EXPECT_EQ(dialog->FindWindow(wxID_HELP) != nullptr, c.help);
        EXPECT_NE(dialog->FindWindow(wxID_OK), nullptr);
        EXPECT_NE(dialog->FindWindow(wxID_CANCEL), nullptr);
        // Return presses OK; Escape is Cancel.
        EXPECT_EQ(dialog->GetDefaultItem(), dialog->FindWindow(wxID_OK));
        EXPECT_EQ(dialog->GetAffirmativeId(), wxID_OK);
        dialog->Destroy();
        // Cleared so that TearDown does not destroy the dialog again; the page pointers go too,
        // since the next Make would otherwise append to dead ones.
        dialog = nullptr;
        pages.clear();
    }
}

TEST_F(OutbarDialogTest, AtItsDefaultSizeNothingOverlapsOrIsClipped)
{
    Make(OUTBAR_APPLY | OUTBAR_HELP, 4);
    dialog->Show();
    PumpEvents();
    wxSize client = dialog->GetClientSize();
    std::vector<wxWindow*> seen;
    for (wxWindow* child : dialog->GetChildren()) {
        if (!child->IsShown())
            continue;
        wxRect r = child->GetRect();
        EXPECT_TRUE(wxRect(client).Contains(r)) << child->GetClassInfo()->GetClassName();
        EXPECT_GE(r.width, child->GetBestSize().x) << child->GetClassInfo()->GetClassName();
        // Comparing each child with those already seen covers every pair once; hidden children
        // were skipped above and take no part.
        for (wxWindow* other : seen)
            EXPECT_FALSE(r.Intersects(other->GetRect()))
                << child->GetClassInfo()->GetClassName() << " and "
                << other->GetClassInfo()->GetClassName();
        seen.push_back(child);
    }
    EXPECT_GE(dialog->GetPanel()->GetSize().x, 400);
    EXPECT_GE(dialog->GetPanel()->GetSize().y, 280);
    // The bar sits left of the page area and reaches from its top to its bottom.
    wxRect bar = dialog->GetBar()->GetRect(), area = dialog->GetPanel()->GetRect();
    // GetRight is the last column inside the rectangle, so strictly less means that the two share
    // no column.
    EXPECT_LT(bar.GetRight(), area.GetLeft());
    EXPECT_LE(bar.GetTop(), dialog->GetHeadline()->GetRect().GetTop());
    EXPECT_GE(bar.GetBottom(), area.GetBottom());
}

TEST_F(OutbarDialogTest, ALargerPageWidensThePageAreaInsteadOfBeingClipped)
{
    Make(0, 1);
    auto* big = new CountingPage(dialog->GetPanel());
    // Sized before it is added, and larger than the 400 by 280 area in both directions, so AddPage
    // has to raise the panel's minimum to at least 520 by 300.
    big->SetSize(520, 300);
    dialog->AddPage(icon.get(), "Big", big);
    EXPECT_GE(dialog->GetPanel()->GetMinSize().x, 520);
    EXPECT_GE(dialog->GetPanel()->GetMinSize().y, 300);
    EXPECT_GE(dialog->GetPanel()->GetSize().x, 520);
}
