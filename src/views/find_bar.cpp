/*
 * Builds a one-row panel in which the user types a search, and passes each request on through the
 * callbacks onFind, onStop and onClose; it does no searching itself. The owner reads the text, its
 * kind and the case setting back through the getters, and reports results with SetStatus and
 * ShowProgress. A callback may be left unset, in which case its button does nothing.
 */
#include "views/find_bar.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "widgets/accessible.h"

FindBar::FindBar(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "findBar")
{
    auto* label = new wxStaticText(this, wxID_ANY, "Find:");
    text = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(220, -1),
                          wxTE_PROCESS_ENTER, wxDefaultValidator, "Find");
    text->SetHint("text or hex bytes");
    const wxString kinds[] = {"Text", "Hex bytes"};
    kind = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, kinds, 0,
                        wxDefaultValidator, "Find as");
    kind->SetSelection(0);
    matchCase = new wxCheckBox(this, wxID_ANY, "Match case", wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, "Match case");
    previous = new wxButton(this, wxID_ANY, "Previous", wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "Previous");
    next = new wxButton(this, wxID_ANY, "Next", wxDefaultPosition, wxDefaultSize, 0,
                        wxDefaultValidator, "Next");
    gauge = new wxGauge(this, wxID_ANY, 1000, wxDefaultPosition, wxSize(100, -1),
                        wxGA_HORIZONTAL, wxDefaultValidator, "Search progress");
    stop = new wxButton(this, wxID_ANY, "Stop", wxDefaultPosition, wxDefaultSize, 0,
                        wxDefaultValidator, "Stop search");
    // Without the no-autoresize style a new label would resize the control itself, against the
    // width the sizer gave it.
    status = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                              wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, "Find status");
    // Room for the short answers in full ("Not found"); a longer one is given what the
    // text field leaves and shortened, with its whole text as the tooltip.
    status->SetMinSize(wxSize(status->GetTextExtent("Not found").x + 8, -1));
    close = new wxButton(this, wxID_ANY, "Close", wxDefaultPosition, wxDefaultSize, 0,
                         wxDefaultValidator, "Close find bar");

    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    const int flags = wxALIGN_CENTER_VERTICAL | wxLEFT;
    sizer->Add(label, 0, flags, 6);
    // The text field takes most of what the window's width leaves (the status the rest),
    // and gives it up first, down to about a dozen characters.
    text->SetMinSize(wxSize(text->GetTextExtent("0123456789AB").x + 16, -1));
    sizer->Add(text, 3, flags, 4);
    sizer->Add(kind, 0, flags, 4);
    sizer->Add(matchCase, 0, flags, 6);
    sizer->Add(previous, 0, flags, 6);
    sizer->Add(next, 0, flags, 2);
    sizer->Add(gauge, 0, flags, 6);
    sizer->Add(stop, 0, flags, 2);
    sizer->Add(status, 1, flags, 6);
    sizer->Add(close, 0, flags | wxRIGHT, 4);
    SetSizer(sizer);
    // The controls without a label of their own get a name for screen readers.
    SetAccessibleName(text, "Find text or hex bytes");
    SetAccessibleName(kind, "Find as");
    SetAccessibleName(gauge, "Search progress");
    SetAccessibleName(status, "Find status");
    // Both start hidden together, because ShowProgress looks at the gauge alone to decide whether
    // the two must change.
    gauge->Hide();
    stop->Hide();

    // The handlers below each hold a copy of this lambda, as the local one ends with the
    // constructor. It reads onFind at the moment of the click, so the owner can set the callback
    // after building the bar.
    auto find = [this](bool forward) {
        if (onFind)
            onFind(forward);
    };
    next->Bind(wxEVT_BUTTON, [find](wxCommandEvent&) { find(true); });
    previous->Bind(wxEVT_BUTTON, [find](wxCommandEvent&) { find(false); });
    stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (onStop)
            onStop();
    });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (onClose)
            onClose();
    });
    text->Bind(wxEVT_KEY_DOWN, &FindBar::OnKey, this);
    // This event comes only because the field was made with wxTE_PROCESS_ENTER. Enter searches
    // forward and Shift+Enter backward.
    text->Bind(wxEVT_TEXT_ENTER, [find](wxCommandEvent&) {
        find(!wxGetKeyState(WXK_SHIFT));
    });
}

// Bound to the text field, so Escape closes the bar while that field has the keyboard. Every other
// key must be skipped on, or the field would never receive what is typed.
void FindBar::OnKey(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE && onClose) {
        onClose();
        return;
    }
    event.Skip();
}

wxString FindBar::GetText() const
{
    return text->GetValue();
}

void FindBar::SetText(const wxString& t)
{
    // ChangeValue sends no text event, unlike SetValue.
    text->ChangeValue(t);
}

bool FindBar::IsHex() const
{
    // Entry 1 is "Hex bytes" in the constructor's list; reordering that list means changing this
    // and SetHex.
    return kind->GetSelection() == 1;
}

void FindBar::SetHex(bool hex)
{
    kind->SetSelection(hex ? 1 : 0);
}

bool FindBar::MatchCase() const
{
    return matchCase->GetValue();
}

void FindBar::SetMatchCase(bool on)
{
    matchCase->SetValue(on);
}

void FindBar::SetStatus(const wxString& t)
{
    status->SetLabel(t);
    status->SetToolTip(t);
}

wxString FindBar::GetStatus() const
{
    return status->GetLabel();
}

void FindBar::ShowProgress(bool running, double fraction)
{
    // The gauge runs to 1000, so a fraction of 0.25 sets 250. The fraction is expected to lie
    // between 0 and 1.
    gauge->SetValue(static_cast<int>(fraction * 1000));
    // The layout is redone only when the controls appear or vanish, since hidden ones take no
    // room; frequent progress calls then just move the gauge.
    if (gauge->IsShown() != running) {
        gauge->Show(running);
        stop->Show(running);
        Layout();
    }
}

void FindBar::FocusText()
{
    text->SetFocus();
    // With the old text selected, typing replaces it.
    text->SelectAll();
}
