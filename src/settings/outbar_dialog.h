#pragma once
/// A dialog with a bar of page icons on the left, a headline and one page shown at a time.

#include <wx/dialog.h>

#include "settings/outbar_panel.h"

class wxBoxSizer;
class wxOutBar;
class wxStaticText;

/// Flags of the dialog's optional buttons; "OK" and "Cancel" are always there.
enum OutbarDialogButtons {
    OUTBAR_APPLY = 1, ///< an "Apply" button, handled by the shown page
    OUTBAR_HELP = 2,  ///< a "Help" button, handled by the shown page
};

/// Holds up to 16 pages; the bar item of page i has the window id 6000 + i.
class wxOutbarDialog : public wxDialog {
public:
    /// Most pages a dialog takes.
    static constexpr int kMaxPages = 16;
    /// Window id of the bar item of page 0.
    static constexpr int kFirstItemId = 6000;

    /// pageSize is the room the page area offers; buttons is a set of OutbarDialogButtons.
    wxOutbarDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                   const wxSize& pageSize, long buttons);
    ~wxOutbarDialog() override;

    /// Appends a page (created with GetPanel() as parent) with a 48 x 48 XPM icon and its bar
    /// label; the headline is the label when empty. The new page is shown. False when full.
    bool AddPage(const char* const* icon, const wxString& label, wxOutbarPanel* page,
                 const wxString& headline = wxString());
    /// The page area, the parent of every page.
    wxOutbarPanel* GetPanel() const { return m_panel; }
    /// The page at the index, or null when there is none.
    wxOutbarPanel* GetPage(int index) const;
    /// Shows the page at the index (below GetPageCount()) and its headline.
    void SelectPage(int index);
    /// Selects the page whose bar item has that name (its label); nothing when none has.
    void SelectPageByName(const wxString& name);

    int GetPageCount() const { return m_count; }
    int GetCurrentPage() const { return m_current; }
    wxOutBar* GetBar() const { return m_bar; }
    wxStaticText* GetHeadline() const { return m_headline; }

private:
    void OnApply(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    /// A bar item was chosen; choices of the pages' own controls carry ids outside the bar's.
    void OnChoice(wxCommandEvent& event);

    wxBoxSizer* m_column = nullptr;
    wxOutbarPanel* m_panel = nullptr;
    wxOutbarPanel* m_pages[kMaxPages] = {};
    wxStaticText* m_headline = nullptr;
    wxString m_headlines[kMaxPages];
    wxOutBar* m_bar = nullptr;
    int m_count = 0;
    int m_current = 0;

    wxDECLARE_EVENT_TABLE();
};
