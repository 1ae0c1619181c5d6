/*
 * Builds a settings page for five colour rules, each packed into one integer word, and moves them
 * between those words and the controls. ColoursToPage unpacks the words into the controls;
 * ColoursFromPage writes the controls back into the caller's words, field by field, so whatever
 * cannot be read keeps its former bits. Both find the controls by computed window ids, which must
 * match the numbering used in the constructor. ParseRuleByte decides what counts as a byte for the
 * live check, the reformatting on leaving a field and the final read alike.
 */
#include "settings/colour_page.h"

#include <algorithm>
#include <cctype>

#include <wx/checkbox.h>
#include <wx/dcscreen.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Layout of a rule word: bits 0-7 hold the first byte, 8-15 the last byte, 16-23 the palette
// index, and bit 24 the on/off state. Bits above 24 belong to no mask, so they survive editing.
const ColourRule kEnabledBit = 1u << 24;
const ColourRule kFirstBits = 0xFFu;
const ColourRule kLastBits = 0xFFu << 8;
const ColourRule kColourBits = 0xFFu << 16;

// Replaces only the bits under the mask. With rule 0x01020D0A, mask 0xFF00 and value 0x2000 the
// result is 0x0102200A: the last byte changes from 0x0D to 0x20 and the rest stays.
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
    // Entry positions double as palette indices in ShowColour and TakeColour, so the list must
    // stay unsorted and complete.
    auto* choice = new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, names, 0);
    wxSize best = choice->GetBestSize();
    choice->SetInitialSize(wxSize(std::max(best.x, 100), -1));
    return choice;
}

/// A byte field, wide enough for "0xFF" and a little more; a good byte is shown in
/// hexadecimal again once the field is left, so that the base it is in shows.
wxTextCtrl* MakeByteField(wxWindow* parent, int id)
{
    auto* field = new wxTextCtrl(parent, id, RuleByteText(0), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "byte");
    const wxSize four = field->GetSizeFromTextSize(field->GetTextExtent("0xFFF").x);
    field->SetInitialSize(wxSize(std::max({four.x, field->GetBestSize().x, 50}), -1));
    field->SetToolTip("A byte from 0 to 255: decimal (48) or hexadecimal (0x30 or 30h); shown "
                      "in hexadecimal");
    // Text that does not parse is left as typed, so the user can correct it. ChangeValue sends no
    // text event, so this rewrite does not run CheckInput again; the byte stays the same anyway.
    field->Bind(wxEVT_KILL_FOCUS, [field](wxFocusEvent& event) {
        int value = 0;
        if (ParseRuleByte(field->GetValue().ToStdString(), &value, nullptr))
            field->ChangeValue(RuleByteText(value));
        // The native control needs the focus event too, so it is passed on.
        event.Skip();
    });
    return field;
}

/// Writes a byte field's byte into a rule's field at `shift`; a field without a byte keeps it.
ColourRule TakeByte(const wxTextCtrl* field, ColourRule rule, ColourRule mask, int shift)
{
    int value = 0;
    if (!ParseRuleByte(field->GetValue().ToStdString(), &value, nullptr))
        return rule;
    return SetBits(rule, mask, Byte(value, shift));
}

/// Shows a rule's colour index; an index the palette does not have leaves no selection.
void ShowColour(wxChoice* choice, ColourRule rule)
{
    // The mask drops the enabled bit, which the shift leaves just above the index: 0x01020D0A >>
    // 16 is 0x102, and the index is 2.
    unsigned index = (rule >> 16) & 0xFF;
    choice->SetSelection(index < choice->GetCount() ? int(index) : wxNOT_FOUND);
}

/// Writes the choice's colour into a rule; without a selection the stored index stays.
ColourRule TakeColour(const wxChoice* choice, ColourRule rule)
{
    int selection = choice->GetSelection();
    // This is the state ShowColour leaves for an index outside the palette, so such a rule passes
    // through the page unchanged unless the user picks a colour.
    if (selection == wxNOT_FOUND)
        return rule;
    return SetBits(rule, kColourBits, Byte(selection, 16));
}

// Gives null when no window has the id or it is of another type; callers test the result before
// use.
template <typename T>
T* Find(wxWindow* page, int id)
{
    return dynamic_cast<T*>(page->FindWindow(id));
}


} // namespace

// Accepts spaces and tabs around the number, but no sign and no inner blanks. `value` must be
// valid and is written only on success; `why` may be null and is written only on failure.
bool ParseRuleByte(const std::string& text, int* value, std::string* why)
{
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    std::string digits = text.substr(begin, end - begin);
    int base = 10;
    // The prefix is tested first, so "0x30h" keeps its "h" and fails the digit test. Hex digits
    // without either mark, such as "1F", are taken as decimal and refused.
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.erase(0, 2);
        base = 16;
    } else if (!digits.empty() && (digits.back() == 'h' || digits.back() == 'H')) {
        digits.pop_back();
        base = 16;
    }
    // The empty test matters after a mark is stripped: "0x" or "h" alone leaves no digits.
    const bool number =
        !digits.empty() && std::all_of(digits.begin(), digits.end(), [base](char c) {
            const unsigned char u = static_cast<unsigned char>(c);
            return base == 16 ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
        });
    long value_read = 0;
    // Stopping once the value passes 255 keeps a very long number from overflowing. "30h" gives 3,
    // then 3 * 16 + 0 = 48; "256" gives 2, 25, 256 and is refused below.
    for (size_t i = 0; number && i < digits.size() && value_read <= 255; ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(digits[i])));
        value_read = value_read * base + (c >= 'a' ? c - 'a' + 10 : c - '0');
    }
    if (number && value_read <= 255) {
        *value = static_cast<int>(value_read);
        return true;
    }
    if (why)
        *why = !number ? "type a byte as decimal (48) or hexadecimal (0x30 or 30h)"
                       : "a byte lies between 0 and 255 (0x00 and 0xFF)";
    return false;
}

// Pads to two digits, so 10 becomes "0x0A", a form ParseRuleByte reads back to the same byte.
wxString RuleByteText(int value)
{
    return wxString::Format("0x%02X", value & 0xFF);
}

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
        // Each rule takes four consecutive ids: check box, first byte, last byte, colour. Rule 2
        // therefore starts at ID_COLOUR_RULE1 + 4, with its choice at + 7.
        int base = ID_COLOUR_RULE1 + 4 * (k - 1);
        grid->Add(new wxCheckBox(this, base, wxString::Format("%d", k)), 0,
                  wxEXPAND | wxALIGN_CENTER_VERTICAL);
        grid->Add(MakeByteField(this, base + 1), 0, wxALIGN_CENTER);
        grid->Add(MakeByteField(this, base + 2), 0, wxALIGN_CENTER);
        grid->Add(MakeColourChoice(this, base + 3), 0, wxALIGN_CENTER);
    }
    grid->Add(new wxCheckBox(this, ID_COLOUR_REST_CHECK, "Rest"), 0, wxALIGN_CENTER);
    // Two spacers fill the byte columns, which this row lacks, so that its choice lands under the
    // other colour choices.
    grid->Add(20, 20, 0, wxALIGN_CENTER);
    grid->Add(20, 20, 0, wxALIGN_CENTER);
    grid->Add(MakeColourChoice(this, ID_COLOUR_REST_CHOICE), 0, wxALIGN_CENTER);

    top->Add(grid, 0, wxALIGN_CENTER | wxALL, 5);
    // Why a typed byte cannot be stored; its line is kept free while all is well.
    problem = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxST_NO_AUTORESIZE, "problem");
    problem->SetForegroundColour(wxColour(0xB0, 0x00, 0x00)); // dark red: readable on white
    problem->SetMinSize(wxSize(-1, 2 * problem->GetCharHeight()));
    top->Add(problem, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    for (int k = 1; k <= 4; ++k)
        for (int field = 1; field <= 2; ++field)
            if (auto* text = Find<wxTextCtrl>(this, ID_COLOUR_RULE1 + 4 * (k - 1) + field))
                text->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
                    CheckInput();
                    event.Skip();
                });
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    // Zero words give the page a defined start: bytes 0x00 and the first palette colour. This
    // comes last because ColoursToPage ends in CheckInput, which uses the problem label.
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
        if (auto* first = Find<wxTextCtrl>(this, base + 1))
            first->ChangeValue(RuleByteText(RuleFirst(rule)));
        if (auto* last = Find<wxTextCtrl>(this, base + 2))
            last->ChangeValue(RuleByteText(RuleLast(rule)));
        if (auto* colour = Find<wxChoice>(this, base + 3))
            ShowColour(colour, rule);
    }
    ColourRule rest = rules[4];
    if (auto* check = Find<wxCheckBox>(this, ID_COLOUR_REST_CHECK))
        check->SetValue(RuleEnabled(rest));
    if (auto* colour = Find<wxChoice>(this, ID_COLOUR_REST_CHOICE))
        ShowColour(colour, rest);
    // ChangeValue raised no text events above, so a message left from earlier input has to be
    // cleared here.
    CheckInput();
    return true;
}

// Reports the first bad field in row order, first byte before last, and returns true when there is
// none. Rules that are switched off are checked as well.
bool colors::CheckInput()
{
    static const char* const names[] = {"from first", "to last"};
    wxString reason;
    for (int k = 1; k <= 4 && reason.empty(); ++k)
        for (int field = 1; field <= 2 && reason.empty(); ++field) {
            auto* text = Find<wxTextCtrl>(this, ID_COLOUR_RULE1 + 4 * (k - 1) + field);
            int value = 0;
            std::string why;
            if (text && !ParseRuleByte(text->GetValue().ToStdString(), &value, &why))
                reason = wxString::Format("Rule %d, %s: %s", k, names[field - 1], why.c_str());
        }
    // This runs on each text change, so the label is touched only when the message differs. The
    // comparison uses problemText because Wrap puts line breaks into the label's own text.
    if (reason != problemText) {
        problemText = reason;
        problem->SetLabel(reason);
        problem->Wrap(std::max(GetClientSize().x - 10, 100));
        problem->SetToolTip(reason);
    }
    return reason.empty();
}

wxString colors::GetProblem() const
{
    return problemText;
}

// Edits the words in place, so the caller passes in the stored rules, not blank ones. The result
// is true even when a byte field does not parse and its old byte was kept; CheckInput is what
// tells the two cases apart.
bool colors::ColoursFromPage(ColourRule (&rules)[kColourRuleCount])
{
    for (int k = 1; k <= 4; ++k) {
        int base = ID_COLOUR_RULE1 + 4 * (k - 1);
        ColourRule& rule = rules[k - 1];
        if (auto* check = Find<wxCheckBox>(this, base))
            rule = SetBits(rule, kEnabledBit, check->GetValue() ? kEnabledBit : 0);
        if (auto* first = Find<wxTextCtrl>(this, base + 1))
            rule = TakeByte(first, rule, kFirstBits, 0);
        if (auto* last = Find<wxTextCtrl>(this, base + 2))
            rule = TakeByte(last, rule, kLastBits, 8);
        if (auto* colour = Find<wxChoice>(this, base + 3))
            rule = TakeColour(colour, rule);
    }
    // The fifth word has no byte fields on the page, so its low 16 bits stay as passed in.
    ColourRule& rest = rules[4];
    if (auto* check = Find<wxCheckBox>(this, ID_COLOUR_REST_CHECK))
        rest = SetBits(rest, kEnabledBit, check->GetValue() ? kEnabledBit : 0);
    if (auto* colour = Find<wxChoice>(this, ID_COLOUR_REST_CHOICE))
        rest = TakeColour(colour, rest);
    return true;
}
