#include "settings/colour_page.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/dcscreen.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace {

const ColourRule kEnabledBit = 1u << 24;
const ColourRule kFirstBits = 0xFFu;
const ColourRule kLastBits = 0xFFu << 8;
const ColourRule kColourBits = 0xFFu << 16;

ColourRule SetBits(ColourRule word, ColourRule mask, ColourRule value)
{
    return (word & ~mask) | (value & mask);
}

/// The low 8 bits of a control's value, moved to a field's place.
ColourRule Byte(int value, int shift)
{
    return (static_cast<ColourRule>(value) & 0xFFu) << shift;
}

/// The colour choice: the palette's names in index order, at least 100 pixels wide.
wxChoice* MakeColourChoice(wxWindow* parent, int id)
{
    wxArrayString names;
    for (const PaletteColour& colour : RulePalette)
        names.Add(colour.name);
    auto* choice = new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, names, 0);
    wxSize best = choice->GetBestSize();
    choice->SetInitialSize(wxSize(std::max(best.x, 100), -1));
    return choice;
}

/// A byte spin control, wide enough for three digits and the toolkit's buttons.
wxSpinCtrl* MakeByteSpin(wxWindow* parent, int id)
{
    auto* spin = new wxSpinCtrl(parent, id, "0", wxDefaultPosition, wxDefaultSize, 0, 0, 255, 0);
    wxSize three = spin->GetSizeFromTextSize(spin->GetTextExtent("888").x);
    spin->SetInitialSize(wxSize(std::max(three.x, 50), -1));
    return spin;
}

/// Shows a rule's colour index; an index the palette does not have leaves no selection.
void ShowColour(wxChoice* choice, ColourRule rule)
{
    unsigned index = (rule >> 16) & 0xFF;
    choice->SetSelection(index < choice->GetCount() ? int(index) : wxNOT_FOUND);
}

/// Writes the choice's colour into a rule; without a selection the stored index stays.
ColourRule TakeColour(const wxChoice* choice, ColourRule rule)
{
    int selection = choice->GetSelection();
    if (selection == wxNOT_FOUND)
        return rule;
    return SetBits(rule, kColourBits, Byte(selection, 16));
}

template <typename T>
T* Find(wxWindow* page, int id)
{
    return dynamic_cast<T*>(page->FindWindow(id));
}


} // namespace

colors::colors(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxOutbarPanel(parent, id, pos, size)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(4, 4, 8);

    wxFont heading(13, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    const char* const headings[] = {"Rule", "From first", "To last", "with color"};
    for (int i = 0; i < 4; ++i) {
        auto* label = new wxStaticText(this, kPageLabelId, headings[i], wxDefaultPosition,
                                       wxDefaultSize, i == 0 ? wxALIGN_CENTRE_HORIZONTAL : 0);
        label->SetFont(heading);
        // Room for the larger font, measured apart from the label: a label whose window is
        // not realised yet may still report the size of the default font.
        wxScreenDC screen;
        screen.SetFont(heading);
        wxSize text = screen.GetTextExtent(headings[i]);
        label->SetMinSize(wxSize(text.x + 2, text.y));
        grid->Add(label, 0, wxALIGN_CENTER);
    }
    for (int k = 1; k <= 4; ++k) {
        int base = ID_COLOUR_RULE1 + 4 * (k - 1);
        grid->Add(new wxCheckBox(this, base, wxString::Format("%d", k)), 0,
                  wxEXPAND | wxALIGN_CENTER_VERTICAL);
        grid->Add(MakeByteSpin(this, base + 1), 0, wxALIGN_CENTER);
        grid->Add(MakeByteSpin(this, base + 2), 0, wxALIGN_CENTER);
        grid->Add(MakeColourChoice(this, base + 3), 0, wxALIGN_CENTER);
    }
    grid->Add(new wxCheckBox(this, ID_COLOUR_REST_CHECK, "Rest"), 0, wxALIGN_CENTER);
    grid->Add(20, 20, 0, wxALIGN_CENTER);
    grid->Add(20, 20, 0, wxALIGN_CENTER);
    grid->Add(MakeColourChoice(this, ID_COLOUR_REST_CHOICE), 0, wxALIGN_CENTER);

    top->Add(grid, 0, wxALIGN_CENTER | wxALL, 5);
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    ColourRule none[kColourRuleCount] = {};
    ColoursToPage(none);
}

bool colors::ColoursToPage(const ColourRule (&rules)[kColourRuleCount])
{
    for (int k = 1; k <= 4; ++k) {
        int base = ID_COLOUR_RULE1 + 4 * (k - 1);
        ColourRule rule = rules[k - 1];
        if (auto* check = Find<wxCheckBox>(this, base))
            check->SetValue(RuleEnabled(rule));
        if (auto* first = Find<wxSpinCtrl>(this, base + 1))
            first->SetValue(RuleFirst(rule));
        if (auto* last = Find<wxSpinCtrl>(this, base + 2))
            last->SetValue(RuleLast(rule));
        if (auto* colour = Find<wxChoice>(this, base + 3))
            ShowColour(colour, rule);
    }
    ColourRule rest = rules[4];
    if (auto* check = Find<wxCheckBox>(this, ID_COLOUR_REST_CHECK))
        check->SetValue(RuleEnabled(rest));
    if (auto* colour = Find<wxChoice>(this, ID_COLOUR_REST_CHOICE))
        ShowColour(colour, rest);
    return true;
}

bool colors::ColoursFromPage(ColourRule (&rules)[kColourRuleCount])
{
    for (int k = 1; k <= 4; ++k) {
        int base = ID_COLOUR_RULE1 + 4 * (k - 1);
        ColourRule& rule = rules[k - 1];
        if (auto* check = Find<wxCheckBox>(this, base))
            rule = SetBits(rule, kEnabledBit, check->GetValue() ? kEnabledBit : 0);
        if (auto* first = Find<wxSpinCtrl>(this, base + 1))
            rule = SetBits(rule, kFirstBits, Byte(first->GetValue(), 0));
        if (auto* last = Find<wxSpinCtrl>(this, base + 2))
            rule = SetBits(rule, kLastBits, Byte(last->GetValue(), 8));
        if (auto* colour = Find<wxChoice>(this, base + 3))
            rule = TakeColour(colour, rule);
    }
    ColourRule& rest = rules[4];
    if (auto* check = Find<wxCheckBox>(this, ID_COLOUR_REST_CHECK))
        rest = SetBits(rest, kEnabledBit, check->GetValue() ? kEnabledBit : 0);
    if (auto* colour = Find<wxChoice>(this, ID_COLOUR_REST_CHOICE))
        rest = TakeColour(colour, rest);
    return true;
}
