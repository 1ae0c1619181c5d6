// The colour rule page: controls filled from the five rule words and written back bit-exactly.
#include <gtest/gtest.h>

#include <cstdint>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "settings/colour_page.h"
#include "support/test_helpers.h"

namespace {

/// Controls of rule k (1 to 4); k = 5 is "Rest" (no spin controls).
struct RuleControls {
    wxCheckBox* check;
    wxSpinCtrl* first;
    wxSpinCtrl* last;
    wxChoice* colour;
};

class ColourPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "colour page", wxPoint(0, 0), wxSize(600, 400));
        page = new colors(frame, wxID_ANY);
        frame->Show();
        PumpEvents();
    }
    void TearDown() override
    {
        frame->Destroy();
        PumpEvents();
    }

    RuleControls Rule(int k) const
    {
        if (k == 5)
            return {dynamic_cast<wxCheckBox*>(page->FindWindow(10017)), nullptr, nullptr,
                    dynamic_cast<wxChoice*>(page->FindWindow(10018))};
        int base = 10001 + 4 * (k - 1);
        return {dynamic_cast<wxCheckBox*>(page->FindWindow(base)),
                dynamic_cast<wxSpinCtrl*>(page->FindWindow(base + 1)),
                dynamic_cast<wxSpinCtrl*>(page->FindWindow(base + 2)),
                dynamic_cast<wxChoice*>(page->FindWindow(base + 3))};
    }

    wxFrame* frame = nullptr;
    colors* page = nullptr;
};

} // namespace

TEST_F(ColourPageTest, ControlsHaveTheirIdsKindsAndChoices)
{
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        RuleControls c = Rule(k);
        ASSERT_NE(c.check, nullptr);
        ASSERT_NE(c.colour, nullptr);
        EXPECT_EQ(c.check->GetLabel(), k == 5 ? wxString("Rest") : wxString::Format("%d", k));
        ASSERT_EQ(c.colour->GetCount(), 8u);
        for (unsigned i = 0; i < 8; ++i)
            EXPECT_EQ(c.colour->GetString(i), RulePalette[i].name);
        if (k < 5) {
            ASSERT_NE(c.first, nullptr);
            ASSERT_NE(c.last, nullptr);
            EXPECT_EQ(c.first->GetMin(), 0);
            EXPECT_EQ(c.first->GetMax(), 255);
            EXPECT_EQ(c.last->GetMax(), 255);
        }
    }
}

TEST_F(ColourPageTest, DefaultRulesShowEverythingClearAndRed)
{
    ColourRule rules[5] = {0, 0, 0, 0, 0xFF00};
    EXPECT_TRUE(page->ColoursToPage(rules));
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        RuleControls c = Rule(k);
        EXPECT_FALSE(c.check->GetValue());
        EXPECT_EQ(c.colour->GetSelection(), 0);
        if (c.first) {
            EXPECT_EQ(c.first->GetValue(), 0);
            EXPECT_EQ(c.last->GetValue(), 0);
        }
    }
}

TEST_F(ColourPageTest, WordsGoToTheirControls)
{
    ColourRule rules[5] = {
        MakeColourRule(0x30, 0x39, 3, true),
        MakeColourRule(200, 100, 5, false),
        MakeColourRule(0x41, 0x41, 7, true),
        MakeColourRule(255, 255, 1, false),
        MakeColourRule(0x10, 0x20, 6, true),
    };
    page->ColoursToPage(rules);
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        RuleControls c = Rule(k);
        ColourRule rule = rules[k - 1];
        EXPECT_EQ(c.check->GetValue(), RuleEnabled(rule));
        EXPECT_EQ(c.colour->GetSelection(), RuleColourIndex(rule));
        if (c.first) {
            EXPECT_EQ(c.first->GetValue(), RuleFirst(rule));
            EXPECT_EQ(c.last->GetValue(), RuleLast(rule));
        }
    }
}

TEST_F(ColourPageTest, StoringChangesOnlyTheBitsThePageShows)
{
    struct Case {
        const char* name;
        ColourRule shown[5];  ///< words the page is filled from
        ColourRule target[5]; ///< words the page is written into
        ColourRule expect[5];
    };
    const ColourRule high = 0xAE000000u; // bits 25 to 31, on no control
    const Case cases[] = {
        {"loaded words come back unchanged",
         {MakeColourRule(1, 2, 3, true), MakeColourRule(4, 5, 6, false), 0,
          MakeColourRule(9, 9, 7, true), MakeColourRule(0x10, 0x20, 6, true)},
         {MakeColourRule(1, 2, 3, true), MakeColourRule(4, 5, 6, false), 0,
          MakeColourRule(9, 9, 7, true), MakeColourRule(0x10, 0x20, 6, true)},
         {MakeColourRule(1, 2, 3, true), MakeColourRule(4, 5, 6, false), 0,
          MakeColourRule(9, 9, 7, true), MakeColourRule(0x10, 0x20, 6, true)}},
        {"the Rest range of the target stays, whatever the page was filled from",
         {0, 0, 0, 0, MakeColourRule(0, 255, 4, true)},
         {0, 0, 0, 0, MakeColourRule(0x80, 0x9F, 0, false)},
         {0, 0, 0, 0, MakeColourRule(0x80, 0x9F, 4, true)}},
        {"bits above the enabled bit stay",
         {MakeColourRule(7, 8, 2, true), 0, 0, 0, 0xFF00},
         {high, high, high, high, high | 0xFF00},
         {high | MakeColourRule(7, 8, 2, true), high, high, high, high | 0xFF00}},
        {"a reversed range is saved as entered",
         {0, MakeColourRule(200, 100, 1, true), 0, 0, 0xFF00},
         {0, 0, 0, 0, 0xFF00},
         {0, MakeColourRule(200, 100, 1, true), 0, 0, 0xFF00}},
        {"a disabled rule keeps range and colour",
         {MakeColourRule(0x30, 0x39, 3, false), 0, 0, 0, 0xFF00},
         {0, 0, 0, 0, 0xFF00},
         {MakeColourRule(0x30, 0x39, 3, false), 0, 0, 0, 0xFF00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourRule shown[5], target[5];
        std::copy(std::begin(c.shown), std::end(c.shown), shown);
        std::copy(std::begin(c.target), std::end(c.target), target);
        page->ColoursToPage(shown);
        EXPECT_TRUE(page->ColoursFromPage(target));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(target[i], c.expect[i]) << "c" << i + 1;
    }
}

TEST_F(ColourPageTest, EditedControlsReachTheWords)
{
    ColourRule rules[5] = {0, 0, 0, 0, 0xFF00};
    page->ColoursToPage(rules);
    RuleControls one = Rule(1), two = Rule(2), three = Rule(3), rest = Rule(5);
    one.check->SetValue(true);
    one.first->SetValue(0x41);
    one.last->SetValue(0x41);
    one.colour->SetSelection(3); // Green
    two.check->SetValue(true);
    two.first->SetValue(200);    // first above last: entered so, kept so
    two.last->SetValue(100);
    two.colour->SetSelection(4);
    three.check->SetValue(true);
    three.first->SetValue(0x40);
    three.last->SetValue(0x5A);
    three.colour->SetSelection(1); // Orange
    rest.check->SetValue(true);
    rest.colour->SetSelection(6);  // Grey

    page->ColoursFromPage(rules);
    EXPECT_EQ(rules[0], MakeColourRule(0x41, 0x41, 3, true));
    EXPECT_EQ(rules[1], MakeColourRule(200, 100, 4, true));
    EXPECT_EQ(rules[2], MakeColourRule(0x40, 0x5A, 1, true));
    EXPECT_EQ(rules[3], 0u);
    EXPECT_EQ(rules[4], MakeColourRule(0, 255, 6, true));

    // What the view then draws: rule 1 wins on the overlap, rule 2 colours nothing.
    EXPECT_EQ(RuleColourFor(rules, 0x41), 3);
    EXPECT_EQ(RuleColourFor(rules, 0x42), 1);
    EXPECT_EQ(RuleColourFor(rules, 150), 6);
    EXPECT_EQ(RuleColourFor(rules, 0x00), 6);
}

TEST_F(ColourPageTest, AColourOutsideThePaletteIsKeptWhenNotChosenAgain)
{
    ColourRule rules[5] = {MakeColourRule(1, 2, 9, true), 0, 0, 0, 0x00FFFF00u};
    page->ColoursToPage(rules);
    EXPECT_EQ(Rule(1).colour->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(Rule(5).colour->GetSelection(), wxNOT_FOUND);
    ColourRule target[5] = {rules[0], rules[1], rules[2], rules[3], rules[4]};
    page->ColoursFromPage(target);
    EXPECT_EQ(target[0], rules[0]);
    EXPECT_EQ(target[4], rules[4]);

    Rule(1).colour->SetSelection(2);
    page->ColoursFromPage(target);
    EXPECT_EQ(target[0], MakeColourRule(1, 2, 2, true));
}

TEST_F(ColourPageTest, GridCellsDoNotOverlapAndFitThePage)
{
    wxSize page_size = page->GetSize();
    std::vector<wxRect> cells;
    for (wxWindow* child : page->GetChildren()) {
        wxRect r = child->GetRect();
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.GetRight(), page_size.x - 1) << child->GetLabel();
        EXPECT_LE(r.GetBottom(), page_size.y - 1) << child->GetLabel();
        EXPECT_GE(r.width, child->GetBestSize().x) << "clipped: " << child->GetLabel();
        if (dynamic_cast<wxStaticText*>(child)) {
            EXPECT_GE(r.width, child->GetTextExtent(child->GetLabel()).x)
                << "clipped: " << child->GetLabel();
        }
        for (const wxRect& other : cells)
            EXPECT_FALSE(r.Intersects(other)) << child->GetLabel();
        cells.push_back(r);
    }
    // Each rule's controls share a row; the columns line up from row to row.
    for (int k = 2; k <= 4; ++k) {
        EXPECT_EQ(Rule(k).first->GetPosition().x, Rule(1).first->GetPosition().x);
        EXPECT_EQ(Rule(k).colour->GetPosition().x, Rule(1).colour->GetPosition().x);
    }
    EXPECT_EQ(Rule(5).colour->GetPosition().x, Rule(1).colour->GetPosition().x);
}
