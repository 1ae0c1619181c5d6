/*
 * Draws a small lamp off-screen and copies it to the window when painting. State changes and timer
 * ticks both go through Redraw, which renders the backing bitmap and then forces a paint; OnPaint
 * itself only copies. Render chooses the picture from the state and, while blinking, from the
 * phase that each tick flips. Resizing centres the image again before rendering.
 */
#include "widgets/awx_led.h"

#include <algorithm>

#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "widgets/accessible.h"
#include "widgets/led_images.h"
#include "widgets/xpm_image.h"

void BlinkTimer::Notify()
{
    led->Toggle();
}

wxBEGIN_EVENT_TABLE(awxLed, wxWindow)
    EVT_ERASE_BACKGROUND(awxLed::OnEraseBackground)
    EVT_PAINT(awxLed::OnPaint)
    EVT_SIZE(awxLed::OnSize)
wxEND_EVENT_TABLE()

awxLed::awxLed(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
               int colour)
    : offImage(XpmIcon(led_off_xpm)), timer(this)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, 0, "panel");
    backing.Create(16, 16);
    SetAccessibleRole(this, AccessibleRole::lamp);
    SetColour(colour);
    PlaceImage(GetClientSize());
}

awxLed::~awxLed()
{
    // The timer holds a plain pointer to this lamp, so ticks end before the members are destroyed.
    timer.Stop();
}

#if wxUSE_TOOLTIPS
void awxLed::DoSetToolTip(wxToolTip* tip)
{
    // The base call comes first because the name is read back from the tooltip it stores.
    wxWindow::DoSetToolTip(tip);
    SetAccessibleName(this, GetToolTipText());
}
#endif

void awxLed::DescribeState()
{
    const wxString lit = colour == awxLED_GREEN    ? "green"
                         : colour == awxLED_YELLOW ? "yellow"
                                                   : "red";
    if (state == awxLED_OFF)
        SetAccessibleDescription(this, "off");
    else if (state == awxLED_NA)
        SetAccessibleDescription(this, "n/a");
    else
        SetAccessibleDescription(this, state == awxLED_BLINK ? "blinking " + lit : lit);
}

void awxLed::SetColour(int type)
{
    // Stored before DescribeState, which reads the member to word the description.
    colour = type;
    DescribeState();
    switch (colour) {
    case awxLED_GREEN:
        onImage = XpmIcon(led_green_xpm);
        break;
    case awxLED_YELLOW:
        onImage = XpmIcon(led_yellow_xpm);
        break;
    default:
        onImage = XpmIcon(led_red_xpm);
        break;
    }
}

void awxLed::SetState(int newState)
{
    state = newState;
    // Setting blink again restarts the interval. The phase is kept, so a lamp stopped at phase 1
    // starts its next blinking lit.
    if (timer.IsRunning())
        timer.Stop();
    if (state == awxLED_BLINK)
        timer.Start(BLINK_MS, wxTIMER_CONTINUOUS);
    DescribeState();
    Redraw();
}

void awxLed::Toggle()
{
    phase = 1 - phase;
    Redraw();
}

void awxLed::Render()
{
    wxSize size = GetClientSize();
    // A bitmap needs at least one pixel each way, even when the window has shrunk to nothing.
    size.IncTo(wxSize(1, 1));
    if (backing.GetWidth() != size.x || backing.GetHeight() != size.y)
        backing.Create(size.x, size.y);
    wxMemoryDC dc(backing);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    // The faded image is made once and kept; it stays valid because offImage is set only in the
    // constructor.
    if (state == awxLED_NA) {
        // Greyed out like a disabled control: there is no such line to show.
        if (!naImage.IsOk())
            naImage = wxBitmap(offImage).ConvertToDisabled();
        dc.DrawBitmap(naImage, imagePos.x, imagePos.y, true);
        dc.SelectObject(wxNullBitmap);
        return;
    }
    bool lit = state == awxLED_BLINK ? phase == 1 : state == awxLED_ON;
    dc.DrawIcon(lit ? onImage : offImage, imagePos.x, imagePos.y);
    dc.SelectObject(wxNullBitmap);
}

void awxLed::Redraw()
{
    // A client DC outside a paint handler does not reach the screen on GTK 3:
    // render into the backing bitmap and let the paint handler copy it now.
    Render();
    Refresh(false);
    Update();
}

void awxLed::OnEraseBackground(wxEraseEvent&)
{
    // Erasing happens inside a paint cycle: only bring the picture up to date.
    Render();
}

void awxLed::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.DrawBitmap(backing, 0, 0);
}

void awxLed::OnSize(wxSizeEvent& event)
{
    PlaceImage(event.GetSize());
    Render();
}

void awxLed::PlaceImage(const wxSize& size)
{
    // With a 16-pixel image, a width of 40 gives (40 - 16) / 2 = 12, while a width of 10 gives -3,
    // raised to 0 so that the left edge stays visible. The lit image uses the same position.
    imagePos.x = std::max(0, (size.x - offImage.GetWidth()) / 2);
    imagePos.y = std::max(0, (size.y - offImage.GetHeight()) / 2);
}
