#include "widgets/awx_toolbar.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "widgets/awx_button.h"

namespace {

const unsigned char GRADIENT[awxToolbar::GRADIENT_ROWS][3] = {
    {243, 247, 249}, {243, 247, 249}, {238, 243, 247}, {238, 243, 247}, {234, 240, 244},
    {234, 240, 244}, {230, 236, 241}, {230, 236, 241}, {226, 233, 239}, {226, 233, 239},
    {221, 229, 236}, {221, 229, 236}, {217, 226, 234}, {217, 226, 234},
};

}  // namespace

wxBEGIN_EVENT_TABLE(awxToolbar, wxWindow)
    EVT_PAINT(awxToolbar::OnPaint)
    EVT_SIZE(awxToolbar::OnSize)
    EVT_ERASE_BACKGROUND(awxToolbar::OnEraseBackground)
wxEND_EVENT_TABLE()

awxToolbar::awxToolbar(wxWindow* parent, wxWindowID id)
    : sizer(new wxBoxSizer(wxHORIZONTAL))
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, wxDefaultPosition, wxSize(width, height), 0, "panel");
    backing.Create(width, height);
    sizer->SetDimension(2, 1, width - 4, height - 2);
}

awxToolbar::~awxToolbar()
{
    // The sizer goes first; it only refers to the buttons, which go with the window.
    sizer.reset();
}

wxColour awxToolbar::GradientColour(int index)
{
    index = std::max(0, std::min(GRADIENT_ROWS - 1, index));
    return wxColour(GRADIENT[index][0], GRADIENT[index][1], GRADIENT[index][2]);
}

void awxToolbar::ResizeTo(int w, int h)
{
    SetSize(w, h);
    // Take the new size at once, whether or not the size event has come yet.
    GetSize(&width, &height);
}

void awxToolbar::Add(awxButton* button)
{
    wxSize size = button->GetSize();
    buttonsWidth += size.x;
    sizer->Add(button, 0, wxALIGN_CENTER | wxALL, border);
    // Room for every button together with its borders, else the sizer squeezes them.
    int needed = std::max(buttonsWidth, sizer->CalcMin().x);
    if (height < size.y)
        ResizeTo(width, size.y + 2);
    if (width < needed)
        ResizeTo(needed + 4, height);
    // The borders above and below a button may reach past the toolbar's edges: a button is
    // centred at its full height instead of being squeezed by them.
    sizer->SetDimension(2, -border, width - 4, height + 2 * border);
    sizer->Layout();
    // A parent's sizer keeps the toolbar at least this large.
    SetMinSize(wxSize(needed + 4, height));
}

const wxBitmap& awxToolbar::GetBacking() const
{
    if (stale)
        const_cast<awxToolbar*>(this)->Render();
    return backing;
}

wxBitmap awxToolbar::GetBackgroundPiece(wxWindowID id) const
{
    for (const wxWindow* child : GetChildren()) {
        if (child->GetId() == id)
            return GetBackgroundPiece(child);
    }
    return wxBitmap();
}

wxBitmap awxToolbar::GetBackgroundPiece(const wxWindow* child) const
{
    if (stale)
        const_cast<awxToolbar*>(this)->Render();
    if (!backgroundValid || !child || child->GetParent() != this)
        return wxBitmap();
    wxRect piece(child->GetPosition(), child->GetSize());
    piece.Intersect(wxRect(0, 0, backing.GetWidth(), backing.GetHeight()));
    if (piece.IsEmpty())
        return wxBitmap();
    return backing.GetSubBitmap(piece);
}

void awxToolbar::Render()
{
    stale = false;
    if (backing.GetWidth() != width || backing.GetHeight() != height) {
        backing.Create(std::max(width, 1), std::max(height, 1));
        backgroundValid = true;
    }
    wxMemoryDC dc(backing);
    if (gradient) {
        dc.SetBackground(wxBrush(GradientColour(GRADIENT_ROWS - 1)));
        dc.Clear();
        // Row by row as one-pixel rectangles: exact on every device context.
        dc.SetPen(*wxTRANSPARENT_PEN);
        for (int i = 0; i < GRADIENT_ROWS; ++i) {
            dc.SetBrush(wxBrush(GradientColour(i)));
            dc.DrawRectangle(0, i, width, 1);
            dc.DrawRectangle(0, height - i - 1, width, 1);
        }
    } else {
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.Clear();
    }
    dc.SelectObject(wxNullBitmap);
}

void awxToolbar::Redraw()
{
    // A client DC outside a paint handler does not reach the screen on GTK 3:
    // render into the backing bitmap and let the paint handler copy it now.
    Render();
    RedrawButtons();
    Refresh(false);
    Update();
}

void awxToolbar::RedrawButtons()
{
    // Drawn buttons show pieces of the background: draw them again on the new one.
    // The repaint is left to the paint cycle (this also runs inside size events).
    for (wxWindow* child : GetChildren()) {
        auto* button = dynamic_cast<awxButton*>(child);
        if (button && button->IsDrawn()) {
            button->Draw();
            button->Refresh(false);
        }
    }
}

bool awxToolbar::AnyButtonDrawn() const
{
    for (const wxWindow* child : GetChildren()) {
        auto* button = dynamic_cast<const awxButton*>(child);
        if (button && button->IsDrawn())
            return true;
    }
    return false;
}

void awxToolbar::OnPaint(wxPaintEvent&)
{
    if (stale)
        Render();
    wxPaintDC dc(this);
    dc.DrawBitmap(backing, 0, 0);
}

void awxToolbar::OnSize(wxSizeEvent& event)
{
    width = event.GetSize().x;
    height = event.GetSize().y;
    const bool resized = backing.GetWidth() != width || backing.GetHeight() != height;
    if (!resized && !stale) {
        Render();
        return;
    }
    // While the toolbar is being filled it grows with each button: nothing shows it yet,
    // so the background waits for the first paint or the first button that asks for it.
    if (!AnyButtonDrawn()) {
        stale = true;
        return;
    }
    Render();
    RedrawButtons();
}

void awxToolbar::OnEraseBackground(wxEraseEvent&)
{
    // Erasing happens inside a paint cycle: bring the background up to date only.
    GetClientSize(&width, &height);
    Render();
}
