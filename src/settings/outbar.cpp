/*
 * Draws a vertical bar of icon items, one of them selected, and reports choices as wxEVT_CHOICE
 * events. A click, the accessible action or an arrow key sends the event with the item's id; it
 * rises from the item to the bar, where OnChoice moves the selection and lets it travel on to the
 * bar's parents. Items do not change their own selection. Each item paints from its own bitmap,
 * which SetSelected marks stale and the next paint renders again, so a state change needs a
 * Refresh to become visible.
 */
#include "settings/outbar.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/icon.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "widgets/accessible.h"

namespace {
/// Size every item is created with.
const int kItemWidth = 120;
// Also the row height that AddItem and OnKeyDown use for scrolling, so items of another height
// would break both.
const int kItemHeight = 70;
/// Width the icon and the label are centred in.
const int kContentWidth = 104;
/// Top of the label band and its height.
const int kLabelTop = 50;
// Together with the label's top this fills the item exactly: 50 + 20 = 70.
const int kLabelBand = 20;
/// Background of the selected item.
const wxColour kSelectedColour(169, 209, 255);
} // namespace

wxBEGIN_EVENT_TABLE(wxOutBarItem, wxWindow)
    EVT_ERASE_BACKGROUND(wxOutBarItem::OnEraseBackground)
    EVT_LEFT_DOWN(wxOutBarItem::OnLeftDown)
    EVT_PAINT(wxOutBarItem::OnPaint)
wxEND_EVENT_TABLE()

wxOutBarItem::wxOutBarItem(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size, const char* const* icon, const wxString& label)
    : wxWindow(parent, id, pos, wxSize(kItemWidth, kItemHeight), 0, "panel"), m_label(label),
      m_bitmap(kItemWidth, kItemHeight, wxBITMAP_SCREEN_DEPTH), m_icon(icon),
      m_font(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false)
{
    // SelectItemByName compares this window name, so labels in one bar should differ: the first
    // match wins.
    SetName(label);
    SetAccessibleAction(this, "click", [this] { Choose(); });
    SetAccessibleRole(this, AccessibleRole::page_tab);
    SetAccessibleName(this, label);
    // The toolkit asked before this class existed: items never take the focus, the bar does.
    SetCanFocus(false);
    SetMinSize(wxSize(kItemWidth, kItemHeight));
}

// Marks the bitmap stale even when the state is unchanged; OnFocus relies on this to have the
// focus frame drawn or removed.
void wxOutBarItem::SetSelected(bool selected)
{
    m_selected = selected ? 1 : 0;
    m_stale = true;
}

void wxOutBarItem::Render()
{
    wxSize client = GetClientSize();
    // A bitmap needs a positive size, but the client area can be empty before layout.
    client.x = std::max(client.x, 1);
    client.y = std::max(client.y, 1);
    if (m_bitmap.GetWidth() != client.x || m_bitmap.GetHeight() != client.y) {
        m_bitmap = wxBitmap(client.x, client.y, wxBITMAP_SCREEN_DEPTH);
    }
    wxMemoryDC dc(m_bitmap);
    wxBrush selected(kSelectedColour, wxBRUSHSTYLE_SOLID);
    dc.SetBackground(m_selected ? selected : *wxWHITE_BRUSH);
    dc.Clear();
    DrawContent(dc);
    // The keyboard's place: the selected item of a focused bar carries the focus frame.
    if (m_selected && GetParent() && GetParent()->HasFocus())
        wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(client).Deflate(2));
    // Releases the bitmap from the memory DC before the callers draw it through another one.
    dc.SelectObject(wxNullBitmap);
    m_stale = false;
}

void wxOutBarItem::DrawContent(wxDC& dc)
{
    dc.DrawIcon(m_icon, 28, 2);
    dc.SetFont(m_font);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(m_label, &w, &h);
    // A label 60 wide starts at (104 - 60) / 2 = 22; one wider than 104 starts at 0 and runs on to
    // the right. In the same way, a text 16 high gets y = 50 + 2 = 52.
    int x = std::max(0, (kContentWidth - w) / 2);
    int y = kLabelTop + std::max(0, (kLabelBand - h) / 2);
    dc.DrawText(m_label, x, y);
}

void wxOutBarItem::Redraw()
{
    wxClientDC dc(this);
    Render();
    dc.DrawBitmap(m_bitmap, 0, 0, false);
}

void wxOutBarItem::OnEraseBackground(wxEraseEvent& event)
{
    Redraw();
    event.Skip();
}

void wxOutBarItem::OnLeftDown(wxMouseEvent&)
{
    Choose();
}

// Only announces the choice; the selection changes when the event reaches the bar. Choosing the
// selected item again sends nothing.
void wxOutBarItem::Choose()
{
    if (m_selected)
        return;
    wxCommandEvent choice(wxEVT_CHOICE, GetId());
    GetEventHandler()->ProcessEvent(choice);
}

void wxOutBarItem::OnPaint(wxPaintEvent& event)
{
    // A paint handler must create a wxPaintDC, even when there is little to draw.
    wxPaintDC dc(this);
    // GTK 3 paints without an erase event first: render here when the state changed since.
    if (m_stale || m_bitmap.GetWidth() != GetClientSize().x ||
        m_bitmap.GetHeight() != GetClientSize().y)
        Render();
    dc.DrawBitmap(m_bitmap, 0, 0, false);
}

wxBEGIN_EVENT_TABLE(wxOutBar, wxScrolledWindow)
    EVT_CHOICE(wxID_ANY, wxOutBar::OnChoice)
    EVT_KEY_DOWN(wxOutBar::OnKeyDown)
    EVT_SET_FOCUS(wxOutBar::OnFocus)
    EVT_KILL_FOCUS(wxOutBar::OnFocus)
wxEND_EVENT_TABLE()

wxOutBar::wxOutBar(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxScrolledWindow(parent, id, pos, wxSize(kItemWidth, -1), wxVSCROLL | wxSUNKEN_BORDER,
                       "panel")
{
    SetBackgroundColour(*wxWHITE);
    SetAccessibleRole(this, AccessibleRole::page_tab_list);
    m_sizer = new wxBoxSizer(wxVERTICAL);
    SetAutoLayout(true);
    SetSizer(m_sizer);
}

wxOutBar::~wxOutBar() = default;

// The item must have been created as a child of this bar, because the name search and the arrow
// keys go through GetChildren. The newest item becomes the selected one, without an event.
void wxOutBar::AddItem(wxOutBarItem* item)
{
    if (m_selectedItem)
        m_selectedItem->SetSelected(false);
    m_sizer->Add(item, 0, wxEXPAND | wxALL, 0);
    m_sizer->Layout();
    ++m_count;
    // One scroll unit is one pixel, so three items give a range of 210 units; there is no
    // horizontal scrolling.
    SetScrollbars(0, 1, 1, kItemHeight * m_count, 0, 0, true);
    m_selectedItem = item;
    item->SetSelected(true);
    // The panel decided whether to take the focus while the item could still take it.
    SetCanFocus(true);
}

// Needs a non-null item and sends no event. Clearing comes before setting, so passing the item
// already selected leaves it selected.
void wxOutBar::MoveSelection(wxOutBarItem* item)
{
    if (m_selectedItem) {
        m_selectedItem->SetSelected(false);
        m_selectedItem->Refresh(true);
    }
    item->SetSelected(true);
    item->Refresh(true);
    m_selectedItem = item;
}

// Sends no wxEVT_CHOICE, so a caller that also shows pages must switch them itself. An unknown
// name leaves the selection as it was.
bool wxOutBar::SelectItemByName(const wxString& name)
{
    for (wxWindow* child : GetChildren()) {
        auto* item = dynamic_cast<wxOutBarItem*>(child);
        if (item && item->GetName() == name) {
            MoveSelection(item);
            return true;
        }
    }
    return false;
}

void wxOutBar::OnChoice(wxCommandEvent& event)
{
    auto* item = dynamic_cast<wxOutBarItem*>(FindWindow(event.GetId()));
    if (!item)
        return;
    MoveSelection(item);
    // Without Skip the event would end here and the parents would not learn of the choice.
    event.Skip();
}

void wxOutBar::OnKeyDown(wxKeyEvent& event)
{
    int step = 0;
    switch (event.GetKeyCode()) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
        step = -1;
        break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        step = 1;
        break;
    default:
        // Other keys, such as Tab, keep their normal handling.
        event.Skip();
        return;
    }
    std::vector<wxOutBarItem*> items;
    for (wxWindow* child : GetChildren())
        if (auto* item = dynamic_cast<wxOutBarItem*>(child))
            items.push_back(item);
    auto at = std::find(items.begin(), items.end(), m_selectedItem);
    if (at == items.end())
        return;
    long next = (at - items.begin()) + step;
    // The selection stops at both ends and does not wrap round.
    if (next < 0 || next >= long(items.size()))
        return;
    // Chosen as with the mouse: the event goes up through the bar to the dialog.
    wxCommandEvent choice(wxEVT_CHOICE, items[next]->GetId());
    // Handled before the call returns, so the selection has already moved when the scrolling below
    // starts.
    items[next]->GetEventHandler()->ProcessEvent(choice);
    int unit = 0;
    GetScrollPixelsPerUnit(nullptr, &unit);
    // The unit is a divisor below, and it is 0 while no scrollbars are set.
    if (unit > 0) {
        wxPoint top = CalcUnscrolledPosition(items[next]->GetPosition());
        int first = 0;
        GetViewStart(nullptr, &first);
        int visible = GetClientSize().y;
        // Scrolls just far enough to show the whole item. With a view 200 high at position 0, an
        // item at 210 ends at 280, so the view moves to 280 - 200 = 80.
        if (top.y < first * unit)
            Scroll(-1, top.y / unit);
        else if (top.y + kItemHeight > first * unit + visible)
            Scroll(-1, (top.y + kItemHeight - visible) / unit);
    }
}

// Serves both gaining and losing focus: Render asks HasFocus when the item is painted, so the
// frame follows the state at that time.
void wxOutBar::OnFocus(wxFocusEvent& event)
{
    if (m_selectedItem) {
        m_selectedItem->SetSelected(true); // marks it for rendering with or without the frame
        m_selectedItem->Refresh(true);
    }
    event.Skip();
}
