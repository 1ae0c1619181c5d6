/*
 * Builds the macros page and copies each macro slot's name, text and interval between its three
 * controls and a setup record. No control pointers are kept: the id of a control follows from the
 * slot index, and BuildMacrosPage, LoadSettings and StoreSettings must use the same id functions
 * to meet. Slots count from 0, while captions count from 1, so slot 0 is shown as Ctrl+1. Text
 * crosses as UTF-8 bytes, and intervals pass ClampMacroEvery in both directions.
 */
#include "settings/macros_page.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "model/setup.h"
#include "widgets/accessible.h"

namespace {
// Null when the id is absent or belongs to another kind of control; the loops then skip that field
// and go on with the slot.
wxTextCtrl* Field(const wxWindow* page, int id)
{
    return dynamic_cast<wxTextCtrl*>(page->FindWindow(id));
}

// Interval ids lie behind all name and text ids: with nine slots, the first interval is 18 after
// the first name.
wxSpinCtrl* EveryField(const wxWindow* page, int index)
{
    return dynamic_cast<wxSpinCtrl*>(page->FindWindow(MacroEveryId(index)));
}

/// Text that another program stored as other bytes than UTF-8 shows (and sends) the same bytes.
wxString FromUtf8(const std::string& text)
{
    return StoredText(text);
}

// Encodes as UTF-8 whatever the locale, and takes the length from the buffer instead of searching
// for a terminating zero.
std::string ToUtf8(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}
} // namespace

macros::macros(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxOutbarPanel(parent, id, pos, size)
{
    BuildMacrosPage(this, true, true);
}

void macros::LoadSettings(const SetupRecord& setup)
{
    for (int i = 0; i < kMacroCount; ++i) {
        // ChangeValue sends no text event, so filling the page does not count as an edit.
        if (wxTextCtrl* name = Field(this, MacroNameId(i)))
            name->ChangeValue(FromUtf8(setup.macros[i].name));
        if (wxTextCtrl* text = Field(this, MacroTextId(i)))
            text->ChangeValue(FromUtf8(setup.macros[i].text));
        // The interval is brought into range before the control sees it. Since StoreSettings
        // writes back what the control holds, an interval outside the range is replaced in the
        // record even if nobody touched the field.
        if (wxSpinCtrl* every = EveryField(this, i))
            every->SetValue(ClampMacroEvery(setup.macros[i].every));
    }
}

bool macros::StoreSettings(SetupRecord& setup)
{
    // A field that is not found leaves its part of the slot as it was in the record.
    for (int i = 0; i < kMacroCount; ++i) {
        if (wxTextCtrl* name = Field(this, MacroNameId(i)))
            setup.macros[i].name = ToUtf8(name->GetValue());
        if (wxTextCtrl* text = Field(this, MacroTextId(i)))
            setup.macros[i].text = ToUtf8(text->GetValue());
        if (wxSpinCtrl* every = EveryField(this, i))
            setup.macros[i].every = ClampMacroEvery(every->GetValue());
    }
    return true;
}

wxSizer* BuildMacrosPage(wxWindow* parent, bool fit, bool setSizer)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(parent, kPageLabelId,
                              "Ctrl+1 to Ctrl+9 send a line with the EOS.\n"
                              "$XX in the text sends the byte XX (hex), $$ a dollar sign.\n"
                              "Every: send it again and again at that interval (ms) until\n"
                              "pressed again; 0 sends it once."),
             0, wxALL, 5);

    // Four columns with gaps of 2 pixels between rows and 6 between columns. Each macro must add
    // exactly four cells, or the following rows slide sideways. Column 2, the text to send, takes
    // the spare width.
    auto* grid = new wxFlexGridSizer(4, 2, 6);
    grid->AddGrowableCol(2, 1);
    // An empty cell above the shortcut captions keeps the headings over their own columns.
    grid->Add(new wxStaticText(parent, kPageLabelId, ""));
    grid->Add(new wxStaticText(parent, kPageLabelId, "Name"));
    grid->Add(new wxStaticText(parent, kPageLabelId, "Text to send"));
    grid->Add(new wxStaticText(parent, kPageLabelId, "Every (ms)"));
    for (int i = 0; i < kMacroCount; ++i) {
        const int number = i + 1;
        grid->Add(new wxStaticText(parent, kPageLabelId, wxString::Format("Ctrl+%d", number)), 0,
                  wxALIGN_CENTER_VERTICAL);
        auto* name = new wxTextCtrl(parent, MacroNameId(i), "", wxDefaultPosition,
                                    wxSize(110, -1), 0, wxDefaultValidator, "text");
        // The column headings are separate labels, so each field gets its own name for assistive
        // tools, with the macro's number in it.
        SetAccessibleName(name, wxString::Format("Macro %d name", number));
        name->SetToolTip(wxString::Format("Name of macro %d in the Macros menu", number));
        grid->Add(name, 0, wxALIGN_CENTER_VERTICAL);
        auto* text = new wxTextCtrl(parent, MacroTextId(i), "", wxDefaultPosition,
                                    wxSize(220, -1), 0, wxDefaultValidator, "text");
        SetAccessibleName(text, wxString::Format("Macro %d text", number));
        text->SetToolTip(wxString::Format("The line macro %d sends (Ctrl+%d)", number, number));
        grid->Add(text, 1, wxEXPAND);
        auto* every = new wxSpinCtrl(parent, MacroEveryId(i), "0", wxDefaultPosition,
                                     wxDefaultSize, wxSP_ARROW_KEYS, 0, kMacroEveryMax, 0,
                                     "every");
        // Wide enough for the largest interval, its arrows beside it, in the theme's font.
        const wxSize whole = every->GetSizeFromText(wxString::Format("%d", kMacroEveryMax));
        // Takes the larger of the width for the digits and the toolkit's best width; -1 leaves the
        // height to the toolkit.
        every->SetInitialSize(wxSize(std::max(whole.x, every->GetBestSize().x), -1));
        SetAccessibleName(every, wxString::Format("Macro %d every", number));
        every->SetToolTip(wxString::Format(
            "Macro %d is sent at this interval in milliseconds until pressed again, or "
            "\"Stop polling\"; 0 sends it once",
            number));
        grid->Add(every, 0, wxALIGN_CENTER_VERTICAL);
    }
    // Proportion 1 with wxEXPAND hands the page's spare room to the grid; without it the growable
    // column would have nothing to share out.
    top->Add(grid, 1, wxEXPAND | wxALL, 5);

    return InstallPageSizer(parent, top, fit, setSizer);
}
