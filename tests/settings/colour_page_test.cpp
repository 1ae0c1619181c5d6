// The colour rule page: controls filled from the five rule words and written back bit-exactly.
#include <gtest/gtest.h>

#include <cstdint>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "settings/colour_page.h"
#include "support/test_frame.h"
#include "support/test_helpers.h"

namespace {

/// Controls of rule k (1 to 4); k = 5 is "Rest" (no byte fields).
struct RuleControls {
    wxCheckBox* check;
    wxTextCtrl* first;
    wxTextCtrl* last;
    // The selected position is the palette index stored in the rule word, and wxNOT_FOUND means
    // that the word's index has no entry in the list.
    wxChoice* colour;
};

/// What a byte field shows.
std::string Shown(const wxTextCtrl* field)
{
    return field->GetValue().ToStdString();
}

// Builds a fresh page in a shown frame for each test. Tests fill it with ColoursToPage, change
// controls through Rule(), and read the result back with ColoursFromPage or GetProblem.
class ColourPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        page = new colors(frame.get(), wxID_ANY);
        frame->Show();
        PumpEvents();
    }

    // Looks the controls up by window id at each call and returns pointers to the live controls,
    // so a change made through them is a change on the page. A missing id or a control of another
    // kind comes back as null. The first test asserts against that, and the other tests use the
    // pointers without checking.
    RuleControls Rule(int k) const
    {
        if (k == 5)
            return {dynamic_cast<wxCheckBox*>(page->FindWindow(10017)), nullptr, nullptr,
                    dynamic_cast<wxChoice*>(page->FindWindow(10018))};
        // Each numbered rule owns four consecutive ids in the order check box, first, last,
        // colour: rule 1 has 10001 to 10004 and rule 4 has 10013 to 10016. Rest follows with 10017
        // and 10018, so inserting a control id shifts every later lookup.
        int base = 10001 + 4 * (k - 1);
        return {dynamic_cast<wxCheckBox*>(page->FindWindow(base)),
                dynamic_cast<wxTextCtrl*>(page->FindWindow(base + 1)),
                dynamic_cast<wxTextCtrl*>(page->FindWindow(base + 2)),
                dynamic_cast<wxChoice*>(page->FindWindow(base + 3))};
    }

    // Not deleted here: the frame is its wxWidgets parent and destroys it.
    colors* page = nullptr;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"colour page", wxPoint(0, 0), wxSize(600, 400)};
};

} // namespace

TEST_F(ColourPageTest, ControlsHaveTheirIdsKindsAndChoices)
{
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        RuleControls c = Rule(k);
        // ASSERT rather than EXPECT, because the lines below dereference the pointers and a null
        // one has to end the test.
        ASSERT_NE(c.check, nullptr);
        ASSERT_NE(c.colour, nullptr);
        EXPECT_EQ(c.check->GetLabel(), k == 5 ? wxString("Rest") : wxString::Format("%d", k));
        // The list must match RulePalette in length and order, since a position in the list is
        // stored as the colour index.
        ASSERT_EQ(c.colour->GetCount(), 8u);
        for (unsigned i = 0; i < 8; ++i)
            EXPECT_EQ(c.colour->GetString(i), RulePalette[i].name);
        if (k < 5) {
            ASSERT_NE(c.first, nullptr);
            ASSERT_NE(c.last, nullptr);
            // The fields say which bases they take.
            EXPECT_NE(c.first->GetToolTipText().Find("0x30 or 30h"), wxNOT_FOUND);
            EXPECT_NE(c.last->GetToolTipText().Find("0x30 or 30h"), wxNOT_FOUND);
        }
    }
}

TEST_F(ColourPageTest, DefaultRulesShowEverythingClearAndRed)
{
    // In a rule word the first byte sits in bits 0 to 7, the last byte in bits 8 to 15, the colour
    // index from bit 16 and the enabled flag in bit 24. So 0xFF00 is a disabled Rest rule with
    // range 0 to 255 and colour 0.
    ColourRule rules[5] = {0, 0, 0, 0, 0xFF00};
    EXPECT_TRUE(page->ColoursToPage(rules));
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        RuleControls c = Rule(k);
        EXPECT_FALSE(c.check->GetValue());
        EXPECT_EQ(c.colour->GetSelection(), 0);
        // Null for Rest, whose range is on no control.
        if (c.first) {
            EXPECT_EQ(Shown(c.first), "0x00");
            EXPECT_EQ(Shown(c.last), "0x00");
        }
    }
}

TEST_F(ColourPageTest, WordsGoToTheirControls)
{
    // The words cover an ordinary range, a reversed one (200 to 100), a single byte, the top byte
    // value and a Rest word whose range the page can't show.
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
            EXPECT_EQ(Shown(c.first), RuleByteText(RuleFirst(rule)).ToStdString());
            EXPECT_EQ(Shown(c.last), RuleByteText(RuleLast(rule)).ToStdString());
        }
    }
    // In hexadecimal, so that the base shows.
    EXPECT_EQ(Shown(Rule(1).first), "0x30");
    // 200 was given in decimal and is still shown in hexadecimal: 12 * 16 + 8 is 0xC8.
    EXPECT_EQ(Shown(Rule(2).first), "0xC8");
    EXPECT_EQ(Shown(Rule(4).last), "0xFF");
}

TEST_F(ColourPageTest, StoringChangesOnlyTheBitsThePageShows)
{
    // One round trip: the page is filled from shown and then written into target. The two arrays
    // differ in some cases to tell bits that come from the page from bits that were already in the
    // target.
    struct Case {
        const char* name;
        ColourRule shown[5];  ///< words the page is filled from
        ColourRule target[5]; ///< words the page is written into
        // Words 1 to 4 take range, colour and enabled flag from the page, while word 5 takes only
        // colour and flag. In the Rest case 0x0104FF00 is shown and the target holds 0x9F80, which
        // gives 0x01049F80: colour 4 and the flag are new, the range 0x80 to 0x9F stays.
        ColourRule expect[5];
    };
    // Bit 24 is clear in this value, so an enabled flag in the result can only have come from the
    // page.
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
        // Working copies, because the cases are const and ColoursFromPage writes into the array it
        // gets.
        ColourRule shown[5], target[5];
        std::copy(std::begin(c.shown), std::end(c.shown), shown);
        std::copy(std::begin(c.target), std::end(c.target), target);
        // Refills all the controls, so nothing from the previous case is left on the page that the
        // cases share.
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
    // Rule 4 is left out on purpose of the edits below: its word has to come back as 0.
    RuleControls one = Rule(1), two = Rule(2), three = Rule(3), rest = Rule(5);
    one.check->SetValue(true);
    one.first->SetValue("0x41");
    // The same byte as the first field in the other notation, giving a range of exactly one byte.
    one.last->SetValue("41h");
    one.colour->SetSelection(3); // Green
    two.check->SetValue(true);
    two.first->SetValue("200");  // first above last: entered so, kept so
    // Blanks around the number are accepted, and the pair is stored as 200 to 100 without being
    // swapped.
    two.last->SetValue(" 100 ");
    two.colour->SetSelection(4);
    three.check->SetValue(true);
    // No prefix or suffix means decimal, so this is 0x40. With 0x5A as the last byte, rule 3 also
    // covers rule 1's 0x41.
    three.first->SetValue("64");
    three.last->SetValue("0X5a");
    three.colour->SetSelection(1); // Orange
    rest.check->SetValue(true);
    rest.colour->SetSelection(6);  // Grey

    // The array that filled the page is also the target here, so word 5 still holds 0xFF00 and
    // keeps its range of 0 to 255 beside the new colour and flag.
    page->ColoursFromPage(rules);
    EXPECT_EQ(rules[0], MakeColourRule(0x41, 0x41, 3, true));
    EXPECT_EQ(rules[1], MakeColourRule(200, 100, 4, true));
    EXPECT_EQ(rules[2], MakeColourRule(0x40, 0x5A, 1, true));
    EXPECT_EQ(rules[3], 0u);
    EXPECT_EQ(rules[4], MakeColourRule(0, 255, 6, true));

    // What the view then draws: rule 1 wins on the overlap, rule 2 colours nothing.
    EXPECT_EQ(RuleColourFor(rules, 0x41), 3);
    // 0x42 is just past rule 1's single byte and inside rule 3's 0x40 to 0x5A, hence colour 1.
    EXPECT_EQ(RuleColourFor(rules, 0x42), 1);
    // 150 lies between 100 and 200, but no byte is both at least 200 and at most 100, so the
    // reversed rule 2 matches nothing and Rest decides.
    EXPECT_EQ(RuleColourFor(rules, 150), 6);
    // Rule 4 is all zeros and so has the range 0 to 0, but it is disabled and must not claim this
    // byte.
    EXPECT_EQ(RuleColourFor(rules, 0x00), 6);
}

TEST_F(ColourPageTest, AColourOutsideThePaletteIsKeptWhenNotChosenAgain)
{
    // The palette has indexes 0 to 7. Rule 1 carries 9 and Rest carries 0xFF, so neither has an
    // entry to select.
    ColourRule rules[5] = {MakeColourRule(1, 2, 9, true), 0, 0, 0, 0x00FFFF00u};
    page->ColoursToPage(rules);
    EXPECT_EQ(Rule(1).colour->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(Rule(5).colour->GetSelection(), wxNOT_FOUND);
    ColourRule target[5] = {rules[0], rules[1], rules[2], rules[3], rules[4]};
    // With nothing selected, the colour bits already in the target stay. Writing the selection
    // itself would put wxNOT_FOUND, which is -1, into the word.
    page->ColoursFromPage(target);
    EXPECT_EQ(target[0], rules[0]);
    EXPECT_EQ(target[4], rules[4]);

    // An explicit choice does replace the unknown index: 9 becomes 2, while range and flag stay.
    Rule(1).colour->SetSelection(2);
    page->ColoursFromPage(target);
    EXPECT_EQ(target[0], MakeColourRule(1, 2, 2, true));
}

TEST_F(ColourPageTest, GridCellsDoNotOverlapAndFitThePage)
{
    wxSize page_size = page->GetSize();
    std::vector<wxRect> cells;
    for (wxWindow* child : page->GetChildren()) {
        if (child->GetName() == "problem")
            continue; // the empty line kept for a reason, checked below
        wxRect r = child->GetRect();
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        // GetRight and GetBottom name the last pixel inside the rectangle, hence the limit of size
        // minus one.
        EXPECT_LE(r.GetRight(), page_size.x - 1) << child->GetLabel();
        EXPECT_LE(r.GetBottom(), page_size.y - 1) << child->GetLabel();
        EXPECT_GE(r.width, child->GetBestSize().x) << "clipped: " << child->GetLabel();
        if (dynamic_cast<wxStaticText*>(child)) {
            EXPECT_GE(r.width, child->GetTextExtent(child->GetLabel()).x)
                << "clipped: " << child->GetLabel();
        }
        // Comparing with the rectangles gathered so far tests each pair of children once.
        for (const wxRect& other : cells)
            EXPECT_FALSE(r.Intersects(other)) << child->GetLabel();
        cells.push_back(r);
    }
    // Each rule's controls share a row; the columns line up from row to row.
    for (int k = 2; k <= 4; ++k) {
        EXPECT_EQ(Rule(k).first->GetPosition().x, Rule(1).first->GetPosition().x);
        EXPECT_EQ(Rule(k).colour->GetPosition().x, Rule(1).colour->GetPosition().x);
    }
    // Rest has no byte fields, so the colour column is the one compared for it.
    EXPECT_EQ(Rule(5).colour->GetPosition().x, Rule(1).colour->GetPosition().x);
}

TEST(RuleByte, TypedBytesAreReadInTheirBase)
{
    // Accepted are plain decimal, a 0x prefix or an h suffix, but not both marks together. The
    // number of digits is no limit: many leading zeros still give 12, and a value too big for 64
    // bits must get the range reason instead of wrapping around into a byte.
    struct Case {
        const char* text;
        int value;        ///< -1 when refused
        const char* why;  ///< the reason given then
    } const cases[] = {
        {"48", 48, ""},
        {"0x30", 0x30, ""},
        {"0X30", 0x30, ""},
        {"30h", 0x30, ""},
        {"30H", 0x30, ""},
        {"ffh", 255, ""},
        {"0xff", 255, ""},
        {"0", 0, ""},
        {"0x0", 0, ""},
        {"255", 255, ""},
        {" 7 ", 7, ""},
        {"0x000041", 0x41, ""},
        {"00000000000000000000012", 12, ""},
        {"256", -1, "a byte lies between 0 and 255 (0x00 and 0xFF)"},
        {"0x100", -1, "a byte lies between 0 and 255 (0x00 and 0xFF)"},
        {"100h", -1, "a byte lies between 0 and 255 (0x00 and 0xFF)"},
        {"99999999999999999999", -1, "a byte lies between 0 and 255 (0x00 and 0xFF)"},
        {"", -1, "type a byte as decimal (48) or hexadecimal (0x30 or 30h)"},
        {"ff", -1, "type a byte as decimal (48) or hexadecimal (0x30 or 30h)"},
        {"0x", -1, "type a byte as decimal (48) or hexadecimal (0x30 or 30h)"},
        {"h", -1, "type a byte as decimal (48) or hexadecimal (0x30 or 30h)"},
        {"0x30h", -1, "type a byte as decimal (48) or hexadecimal (0x30 or 30h)"},
        {"-1", -1, "type a byte as decimal (48) or hexadecimal (0x30 or 30h)"},
        {"3 0", -1, "type a byte as decimal (48) or hexadecimal (0x30 or 30h)"},
        {"0x3g", -1, "type a byte as decimal (48) or hexadecimal (0x30 or 30h)"},
        {"'0'", -1, "type a byte as decimal (48) or hexadecimal (0x30 or 30h)"},
    };
    for (const Case& c : cases) {
        // Neither a byte nor the table's -1, so any write shows. A refused text must leave value
        // alone, and an accepted one must leave why alone: "256" returns false, keeps -7 and sets
        // the reason, while "48" sets 48 and keeps "untouched".
        int value = -7;
        std::string why = "untouched";
        EXPECT_EQ(ParseRuleByte(c.text, &value, &why), c.value >= 0) << c.text;
        EXPECT_EQ(value, c.value >= 0 ? c.value : -7) << c.text;
        EXPECT_EQ(why, c.value >= 0 ? "untouched" : c.why) << c.text;
    }
    // Without the prefix a shown 30 would be read back as decimal 30 rather than 0x30.
    for (int v : {0, 9, 0x30, 200, 255})
        EXPECT_EQ(RuleByteText(v).ToStdString().substr(0, 2), "0x") << v;
    EXPECT_EQ(RuleByteText(0x3A), "0x3A");
}

TEST_F(ColourPageTest, BadBytesAreNamedOnThePageAndKeepTheirValueInTheWord)
{
    ColourRule rules[5] = {MakeColourRule(0x30, 0x39, 3, true), MakeColourRule(1, 2, 4, true), 0,
                           0, 0xFF00};
    page->ColoursToPage(rules);
    EXPECT_TRUE(page->CheckInput());
    EXPECT_EQ(page->GetProblem(), "");
    // SetValue sends a text event as typing does; ChangeValue would not, and the check would not
    // run.
    Rule(2).last->SetValue("0x1FF"); // as typed: the page checks while typing
    PumpEvents();
    EXPECT_EQ(page->GetProblem(), "Rule 2, to last: a byte lies between 0 and 255 (0x00 and 0xFF)");
    EXPECT_FALSE(page->CheckInput());
    // The trailing blank is still valid, so the first bad field is rule 1's last byte. Rule 2 is
    // still bad too, and the message has to move to the earlier field.
    Rule(1).first->SetValue("0x30 ");
    Rule(1).last->SetValue("forty");
    PumpEvents();
    // The first bad field is named.
    EXPECT_EQ(page->GetProblem(),
              "Rule 1, to last: type a byte as decimal (48) or hexadecimal (0x30 or 30h)");
    wxWindow* line = page->FindWindow("problem");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->IsShown());
    wxString label = line->GetLabel();
    label.Replace("\n", " "); // wrapped to the page
    EXPECT_EQ(label, page->GetProblem());
    // What can be stored is; a bad field keeps the word's value.
    Rule(1).colour->SetSelection(5);
    ColourRule target[5] = {rules[0], rules[1], rules[2], rules[3], rules[4]};
    // Each field is stored on its own: rule 1 takes the new colour 5 but keeps 0x39 where "forty"
    // stands, and rule 2 keeps its last byte 2 in place of 0x1FF.
    page->ColoursFromPage(target);
    EXPECT_EQ(target[0], MakeColourRule(0x30, 0x39, 5, true));
    EXPECT_EQ(target[1], rules[1]);
    // Mended, the reason goes.
    Rule(1).last->SetValue("57");
    // Both corrections spell the values the words already had, 57 being 0x39 and 2h being 2, so
    // the words below equal those stored while the fields were bad.
    Rule(2).last->SetValue("2h");
    PumpEvents();
    EXPECT_TRUE(page->CheckInput());
    EXPECT_EQ(page->GetProblem(), "");
    page->ColoursFromPage(target);
    EXPECT_EQ(target[0], MakeColourRule(0x30, 57, 5, true));
    EXPECT_EQ(target[1], MakeColourRule(1, 2, 4, true));
}
