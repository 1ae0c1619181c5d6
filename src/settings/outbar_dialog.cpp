/*
 * Lays out a dialog with an icon bar, a headline and a page area, and keeps the three in step.
 * Page i, its headline and bar item 6000 + i share one index, so AddPage fills them in together. A
 * click on the bar arrives in OnChoice, which turns the item id back into an index for SelectPage;
 * selecting by name goes through the bar first and ends in SelectPage too. Apply and Help are
 * passed on to the current page.
 */
#include "settings/outbar_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "settings/outbar.h"

// OK and Cancel have no entry because wxDialog itself handles those ids. Choice events are taken
// from any id, since command events climb from child windows to the dialog, and OnChoice filters
// them.
wxBEGIN_EVENT_TABLE(wxOutbarDialog, wxDialog)
    EVT_BUTTON(wxID_APPLY, wxOutbarDialog::OnApply)
    EVT_BUTTON(wxID_HELP, wxOutbarDialog::OnHelp)
    EVT_CHOICE(wxID_ANY, wxOutbarDialog::OnChoice)
wxEND_EVENT_TABLE()

wxOutbarDialog::wxOutbarDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxSize& pageSize, long buttons)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "dialog")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 1, wxEXPAND | wxALL, 8);

    m_bar = new wxOutBar(this, wxID_ANY);
    row->Add(m_bar, 0, wxEXPAND | wxALL, 0);

    m_column = new wxBoxSizer(wxVERTICAL);
    row->Add(m_column, 1, wxEXPAND | wxALL, 0);
    m_headline = new wxStaticText(this, wxID_ANY, "Headline", wxDefaultPosition,
                                  wxDefaultSize, wxNO_BORDER);
    m_headline->SetFont(wxFont(14, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                               wxFONTWEIGHT_NORMAL, false));
    m_column->Add(m_headline, 0, wxEXPAND | wxALL, 4);
    m_column->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxLI_HORIZONTAL),
                  0, wxEXPAND | wxALL, 4);
    m_panel = new wxOutbarPanel(this, wxID_ANY, wxDefaultPosition, pageSize);
    // This minimum is the room that AddPage later compares a new page with.
    m_panel->SetMinSize(pageSize);
    m_column->Add(m_panel, 1, wxEXPAND | wxALL, 4);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttonRow, 0, wxEXPAND | wxALL, 8);
    if (buttons & OUTBAR_HELP)
        buttonRow->Add(new wxButton(this, wxID_HELP, wxGetTranslation("Help")), 0, 0, 0);
    buttonRow->AddStretchSpacer(1);
    // The buttons keep a little room between them, as the toolkit's own dialogs do.
    const int gap = 6;
    if (buttons & OUTBAR_APPLY)
        buttonRow->Add(new wxButton(this, wxID_APPLY, wxGetTranslation("Apply")), 0,
                       wxLEFT, gap);
    auto* ok = new wxButton(this, wxID_OK, wxGetTranslation("OK"));
    buttonRow->Add(ok, 0, wxLEFT, gap);
    buttonRow->Add(new wxButton(this, wxID_CANCEL, wxGetTranslation("Cancel")), 0,
                   wxLEFT, gap);
    ok->SetDefault();

    SetSizerAndFit(top);
}

wxOutbarDialog::~wxOutbarDialog() = default;

bool wxOutbarDialog::AddPage(const char* const* icon, const wxString& label,
                             wxOutbarPanel* page, const wxString& headline)
{
    // A full dialog is refused before anything is created or hidden, so a false return leaves the
    // bar and the shown page as they were.
    if (m_count > kMaxPages - 1)
        return false;
    if (m_count != 0)
        m_pages[m_count - 1]->Show(false);
    auto* item = new wxOutBarItem(m_bar, kFirstItemId + m_count, wxDefaultPosition,
                                  wxDefaultSize, icon, label);
    m_bar->AddItem(item);
    m_pages[m_count] = page;
    m_current = m_count;
    m_headlines[m_count] = headline.empty() ? label : headline;
    ++m_count;

    // A page larger than the room offered widens the page area rather than being clipped.
    wxSize need = page->GetSize();
    wxSize room = m_panel->GetMinSize();
    if (need.x > room.x || need.y > room.y) {
        // Each axis grows on its own: a 500 x 300 page in a 400 x 350 room makes the room 500 x
        // 350.
        m_panel->SetMinSize(wxSize(std::max(need.x, room.x), std::max(need.y, room.y)));
        GetSizer()->SetSizeHints(this);
    }
    return true;
}

wxOutbarPanel* wxOutbarDialog::GetPage(int index) const
{
    // As unsigned, a negative index becomes a huge number, so one comparison rejects both ends.
    // With no pages, index 0 gives null as well.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(m_count))
        return nullptr;
    return m_pages[index];
}

void wxOutbarDialog::SelectPage(int index)
{
    // Needs at least one page, as the current one is used unchecked. Hiding first means that
    // selecting the current page again leaves it shown.
    m_pages[m_current]->Show(false);
    m_current = index;
    m_pages[m_current]->Show(true);
    m_headline->SetLabel(m_headlines[m_current]);
}

void wxOutbarDialog::SelectPageByName(const wxString& name)
{
    // The bar selects its item without sending an event, so OnChoice does not run and the page has
    // to be switched here.
    if (!m_bar->SelectItemByName(name))
        return;
    int index = m_bar->GetSelected()->GetId() - kFirstItemId;
    if (static_cast<unsigned>(index) < static_cast<unsigned>(kMaxPages))
        SelectPage(index);
}

void wxOutbarDialog::OnApply(wxCommandEvent& event)
{
    if (wxOutbarPanel* page = GetPage(m_current))
        page->OnApply(event);
}

void wxOutbarDialog::OnHelp(wxCommandEvent& event)
{
    if (wxOutbarPanel* page = GetPage(m_current))
        page->OnHelp(event);
}

void wxOutbarDialog::OnChoice(wxCommandEvent& event)
{
    // Only ids of items that exist: a stray id in the bar's range must not show a missing page.
    unsigned index = static_cast<unsigned>(event.GetId() - kFirstItemId);
    // An id below 6000 wraps to a huge unsigned value and fails like one that is too high: with 3
    // pages only 6000 to 6002 pass.
    if (m_count != 0 && index < static_cast<unsigned>(kMaxPages) &&
        index < static_cast<unsigned>(m_count))
        SelectPage(static_cast<int>(index));
}
