#pragma once
/// The page selector bar of the settings dialog: a white scrolling column of large icons.

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/icon.h>
#include <wx/scrolwin.h>
#include <wx/window.h>

class wxBoxSizer;
class wxDC;

/// One entry of the bar: a 48 x 48 icon over a bold label, light blue while selected.
/// A click on an unselected item (or its accessible "click" action) sends a wxEVT_CHOICE
/// command event with the item's id.
class wxOutBarItem : public wxWindow {
public:
    /// The size argument is not used: an item is always created 120 x 70.
    wxOutBarItem(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                 const char* const* icon, const wxString& label);

    /// Sets the selected flag; the item is repainted by whoever changes it.
    void SetSelected(bool selected);
    bool IsSelected() const { return m_selected != 0; }
    const wxString& GetLabelText() const { return m_label; }
    /// Draws the whole item into its backing bitmap.
    void Render();
    /// Draws the icon and the label.
    void DrawContent(wxDC& dc);
    /// Renders and copies the bitmap to the window at once.
    void Redraw();
    /// What a click does: an unselected item sends its choice event.
    void Choose();
    /// The backing bitmap as last rendered.
    const wxBitmap& GetBitmap() const { return m_bitmap; }
    /// Items are chosen with the mouse or through the bar's keys, never focused themselves.
    bool AcceptsFocus() const override { return false; }

private:
    void OnEraseBackground(wxEraseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);

    int m_selected = 0;
    wxString m_label;
    wxBitmap m_bitmap;
    wxIcon m_icon;
    wxFont m_font;
    bool m_stale = true; ///< the bitmap does not show the current state yet

    wxDECLARE_EVENT_TABLE();
};

/// The column of items; keeps exactly one selected once an item was added.
class wxOutBar : public wxScrolledWindow {
public:
    /// The size argument is not used: the bar is 120 pixels wide.
    wxOutBar(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);
    ~wxOutBar() override;

    /// Appends an item created with the bar as parent and makes it the selected one.
    void AddItem(wxOutBarItem* item);
    /// Selects the item whose name (its label) is the text, without an event; false if none.
    bool SelectItemByName(const wxString& name);
    wxOutBarItem* GetSelected() const { return m_selectedItem; }
    int GetCount() const { return m_count; }
    /// The bar is a tab stop: Up and Down choose the neighbouring item as a click would.
    bool AcceptsFocus() const override { return m_count > 0; }
    bool AcceptsFocusFromKeyboard() const override { return m_count > 0; }

private:
    /// Moves the highlight to the item and repaints both.
    void MoveSelection(wxOutBarItem* item);
    void OnChoice(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);

    wxOutBarItem* m_selectedItem = nullptr;
    wxBoxSizer* m_sizer = nullptr;
    int m_count = 0;

    wxDECLARE_EVENT_TABLE();
};
