#pragma once
/// The base of every settings page: a borderless panel that hears the dialog's Apply and Help.

#include <wx/panel.h>
#include <wx/sizer.h>

#include "widgets/window_ids.h"

/// A page of a wxOutbarDialog. Kept inline so that pages of other areas (the colour page of
/// the views) can derive from it without linking the dialog.
class wxOutbarPanel : public wxPanel {
public:
    wxOutbarPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize)
        : wxPanel(parent, id, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel")
    {
    }

    /// The dialog's "Apply" button was pressed while this page is shown.
    virtual void OnApply(wxCommandEvent& event) {}
    /// The dialog's "Help" button was pressed while this page is shown.
    virtual void OnHelp(wxCommandEvent& event) {}
};

/// Window id of every static label inside a page.
constexpr int kPageLabelId = 10000;
/// Window id of a page's first control; the others follow.
constexpr int kPageFirstControlId = ID_PAGE_CONTROLS_FIRST;

/// The last step of building a page's controls: installs `top` on `parent` when `setSizer`,
/// and fits `parent` to it when `fit` as well; returns `top`.
inline wxSizer* InstallPageSizer(wxWindow* parent, wxSizer* top, bool fit, bool setSizer)
{
    if (setSizer) {
        parent->SetAutoLayout(true);
        parent->SetSizer(top);
        if (fit) {
            top->Fit(parent);
            top->SetSizeHints(parent);
        }
    }
    return top;
}
