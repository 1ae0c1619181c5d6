/*
 * Draws picture buttons into a backing bitmap and turns mouse input into menu command events sent
 * through the parent. A state change goes through Redraw, which renders the bitmap and has the
 * paint handler copy it to the screen. A mouse release and the accessible action both end in
 * Activate, which settles the new state before SendClick runs the handlers. Those handlers may
 * destroy the button, so after a false result no member may be touched. Check buttons add a
 * checked flag, and radio buttons release their group first. The label font and the measured label
 * sizes are shared, and freed at toolkit shutdown.
 */
#include "widgets/awx_button.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/module.h>
#include <wx/pen.h>
#include <wx/settings.h>
#include <wx/weakref.h>

#include "widgets/accessible.h"
#include "widgets/awx_toolbar.h"
#include "widgets/xpm_image.h"

namespace {

const wxColour FRAME_FILL(232, 232, 232);
const wxColour SHADOW(128, 128, 128);
/// Blank pixels at least between a label and the button's edges.
constexpr int LABEL_MARGIN = 4;

/// One-pixel horizontal or vertical line, both end points included (exact on every DC).
void DrawSpan(wxDC& dc, int x1, int y1, int x2, int y2, const wxColour& colour)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    // The fill alone gives the line, hence the plus one: x from 1 to 30 is 30 pixels wide, and
    // equal y values give a height of 1.
    dc.DrawRectangle(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1,
                     std::abs(y2 - y1) + 1);
}

/// What the buttons share: their label font and the sizes of the labels measured in it.
struct LabelFont {
    wxFont font{8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD};
    // A memory DC needs a bitmap selected before it can measure text; nothing is drawn on it, so
    // one pixel will do.
    wxBitmap canvas{1, 1};
    wxMemoryDC dc;
    // Keyed by text alone, which holds only as long as the font in dc never changes.
    std::map<wxString, wxSize> extents;

    LabelFont()
    {
        dc.SelectObject(canvas);
        dc.SetFont(font);
    }
    // Deselects the canvas first, since a bitmap must not be destroyed while a DC still holds it.
    ~LabelFont() { dc.SelectObject(wxNullBitmap); }
};

/// The shared label font; made on first use, gone before the toolkit.
LabelFont*& SharedLabelFont()
{
    // A plain pointer, so that its end is set by LabelFontModule::OnExit and not by static
    // destruction, which comes after the toolkit has gone.
    static LabelFont* shared = nullptr;
    return shared;
}

LabelFont& Labels()
{
    LabelFont*& shared = SharedLabelFont();
    if (!shared)
        shared = new LabelFont;
    return *shared;
}

/// Lets the shared label font go before the toolkit does.
class LabelFontModule : public wxModule {
public:
    bool OnInit() override { return true; }
    void OnExit() override
    {
        delete SharedLabelFont();
        // Labels tests this pointer, so it must not be left pointing at the deleted object.
        SharedLabelFont() = nullptr;
    }

private:
    wxDECLARE_DYNAMIC_CLASS(LabelFontModule);
};

// Enters the class in the toolkit's runtime class table, from which modules are found and started;
// nothing else here refers to it.
wxIMPLEMENT_DYNAMIC_CLASS(LabelFontModule, wxModule);

/// Size of a label in the button font, measured once per text by one device context
/// (a window's own measure builds a layout and asks the theme for its font each time).
wxSize LabelExtent(const wxString& text)
{
    LabelFont& labels = Labels();
    auto found = labels.extents.find(text);
    if (found != labels.extents.end())
        return found->second;
    const wxSize size = labels.dc.GetTextExtent(text);
    labels.extents.emplace(text, size);
    return size;
}

}  // namespace

// ---- awxButton ---------------------------------------------------------------

wxBEGIN_EVENT_TABLE(awxButton, wxWindow)
    EVT_PAINT(awxButton::OnPaint)
    EVT_ERASE_BACKGROUND(awxButton::OnEraseBackground)
    EVT_SIZE(awxButton::OnSize)
    EVT_MOUSE_EVENTS(awxButton::OnMouse)
wxEND_EVENT_TABLE()

awxButton::awxButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                     const char* const* normal, const char* const* hover,
                     const char* const* pressed, const char* const* disabled)
    : width(size.x > 0 ? size.x : 32),
      height(size.y > 0 ? size.y : 32),
      font(Labels().font),
      pictures{normal, hover, pressed, disabled ? disabled : normal}
{
    // The toolkit no longer clears the window, so OnPaint has to cover all of it, which the
    // full-size backing bitmap does.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, wxSize(width, height), 0, "panel");
    // The pictures are decoded when they are first drawn: a button seldom shows all four.
    if (auto* toolbar = dynamic_cast<awxToolbar*>(parent))
        onToolbarBackground = toolbar->GetGradient();
    PlaceImages();
    SetSize(width, height);
    SetMinSize(wxSize(width, height));
    backing.Create(width, height);
    // Before anything else asks for the accessible object: it is made able to carry this.
    SetAccessibleAction(this, "click", [this] { Click(); });
    SetAccessibleRole(this, AccessibleRole::push_button);
}

#if wxUSE_TOOLTIPS
void awxButton::DoSetToolTip(wxToolTip* tip)
{
    wxWindow::DoSetToolTip(tip);
    // The tooltip is the last resort for the accessible name, so a new one may change what is
    // announced.
    UpdateAccessibleName();
}
#endif

void awxButton::SetSpokenName(const wxString& name)
{
    spokenName = name;
    UpdateAccessibleName();
}

void awxButton::UpdateAccessibleName()
{
    // The visible label wins, then the spoken name, then the tooltip: a button with only the
    // tooltip "Save" is announced as "Save" until one of the others is set.
    SetAccessibleName(this, !label.empty()        ? label
                            : !spokenName.empty() ? spokenName
                                                  : GetToolTipText());
}

void awxButton::PlaceImages()
{
    const int imageWidth = XpmSize(pictures[NORMAL]).x;
    // Centred by the normal picture's width for every state: 24 pixels in a 32 pixel button start
    // at 4. A picture wider than the button starts at 0.
    imagePos = wxPoint(std::max(0, (width - imageWidth) / 2), 0);
}

const wxBitmap& awxButton::Image(int which)
{
    // The flag, not the bitmap's validity, marks the work as done, so a picture that gives no
    // valid bitmap is not decoded again at each drawing.
    if (!decoded[which]) {
        images[which] = XpmBitmap(pictures[which]);
        decoded[which] = true;
    }
    return images[which];
}

// Does not call the base class, so the toolkit's own enabled state stays as it was and the mouse
// handlers must test the enabled member themselves. Returns true even when nothing changed.
bool awxButton::Enable(bool enable)
{
    if (enable)
        EnableButton();
    else
        DisableButton();
    return true;
}

void awxButton::EnableButton()
{
    if (enabled)
        return;
    // Also brings in any Press or Release made while the button was disabled, as those change
    // savedState only.
    state = savedState;
    enabled = true;
    Redraw();
}

void awxButton::DisableButton()
{
    // A second call would otherwise save DISABLED over the state that EnableButton has to bring
    // back.
    if (!enabled)
        return;
    savedState = state;
    enabled = false;
    state = DISABLED;
    Redraw();
}

bool awxButton::IsPressed() const
{
    return state == PRESSED;
}

bool awxButton::Press()
{
    if (!enabled) {
        // Keep the disabled look; enabling shows the pressed state.
        if (savedState == PRESSED)
            return false;
        // True although nothing is redrawn: the result reports a change of the pressed state, and
        // awxCheckButton::Press sets its checked flag by it.
        savedState = PRESSED;
        return true;
    }
    if (state == PRESSED)
        return false;
    state = PRESSED;
    Redraw();
    return true;
}

bool awxButton::Release()
{
    if (!enabled) {
        if (savedState != PRESSED)
            return false;
        savedState = NORMAL;
        return true;
    }
    // A hover or normal look is left alone, so releasing a whole group redraws only the buttons
    // that were down.
    if (state != PRESSED)
        return false;
    state = NORMAL;
    Redraw();
    return true;
}

void awxButton::SetText(const wxString& text)
{
    label = text;
    // A few pixels on each side, so that neighbouring labels do not read as one word.
    width = std::max(width, LabelExtent(label).x + 2 * LABEL_MARGIN);
    height += font.GetPointSize() + 2;
    SetMinSize(wxSize(width, height));
    SetSize(width, height);
    // A wider button moves the picture's centre: a label 50 pixels wide needs 50 + 2 * 4 = 58, and
    // a 24 pixel picture then starts at 17 instead of 4.
    PlaceImages();
    // The bitmap must have the new size before Redraw draws into it.
    backing.Create(width, height);
    UpdateAccessibleName();
    Redraw();
}

void awxButton::Redraw()
{
    // Before the first paint there is nothing on screen to update; OnPaint then draws whatever
    // state is current.
    if (!drawn)
        return;
    // A client DC outside a paint handler does not reach the screen on GTK 3:
    // draw into the backing bitmap and let the paint handler copy it now.
    Draw();
    Refresh(false);
    // Paints now rather than at the next turn of the event loop, so that the pressed look shows
    // even on a quick click.
    Update();
}

void awxButton::DrawBackground(wxDC& dc)
{
    if (onToolbarBackground) {
        if (auto* toolbar = dynamic_cast<awxToolbar*>(GetParent())) {
            wxBitmap piece = toolbar->GetBackgroundPiece(this);
            if (piece.IsOk()) {
                dc.DrawBitmap(piece, 0, 0);
                return;
            }
        }
    }
    // No toolbar background (yet): the plain button face rather than undefined pixels.
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
}

void awxButton::DrawFrame(wxDC& dc, bool raised)
{
    // On a toolbar the background piece stays visible inside the frame; elsewhere the face is
    // filled.
    if (!onToolbarBackground) {
        dc.SetBrush(wxBrush(FRAME_FILL));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(0, 0, width, height);
    }
    // Light edges at the top left and dark ones at the bottom right look raised; swapping them
    // looks sunken.
    const wxColour& topLeft = raised ? *wxWHITE : SHADOW;
    const wxColour& bottomRight = raised ? SHADOW : *wxWHITE;
    // The end pixels are left out to soften the corners: at a width of 32 this line runs from 1 to
    // 30, while the raised bottom line runs from 0 to 31.
    DrawSpan(dc, 1, 0, width - 2, 0, topLeft);
    DrawSpan(dc, 0, 1, 0, height - 2, topLeft);
    if (raised) {
        DrawSpan(dc, 0, height - 1, width - 1, height - 1, bottomRight);
        DrawSpan(dc, width - 1, 0, width - 1, height - 1, bottomRight);
    } else {
        DrawSpan(dc, 1, height - 1, width - 2, height - 1, bottomRight);
        DrawSpan(dc, width - 1, 1, width - 1, height - 2, bottomRight);
    }
}

void awxButton::Draw()
{
    wxMemoryDC dc(backing);
    DrawBackground(dc);
    dc.SetFont(font);
    // Moves the label one pixel right and down while pressed.
    int off = 0;
    switch (state) {
    case NORMAL:
    case DISABLED:
        if (Image(state).IsOk())
            dc.DrawBitmap(Image(state), imagePos, true);
        break;
    case HOVER:
        // Without a hover picture, a raised frame with the normal picture on it stands in.
        if (Image(HOVER).IsOk()) {
            dc.DrawBitmap(Image(HOVER), imagePos, true);
        } else {
            DrawFrame(dc, true);
            if (Image(NORMAL).IsOk())
                dc.DrawBitmap(Image(NORMAL), imagePos, true);
        }
        break;
    case PRESSED:
        off = 1;
        // The normal picture is shifted by a pixel only when it stands in for a missing pressed
        // picture, to go along with the label.
        if (Image(PRESSED).IsOk()) {
            dc.DrawBitmap(Image(PRESSED), imagePos, true);
        } else {
            DrawFrame(dc, false);
            if (Image(NORMAL).IsOk())
                dc.DrawBitmap(Image(NORMAL), imagePos + wxPoint(1, 1), true);
        }
        break;
    default:
        dc.SelectObject(wxNullBitmap);
        return;
    }
    if (!label.empty()) {
        const wxSize extent = LabelExtent(label);
        const int tw = std::min(extent.x, width);
        const int th = std::min(extent.y, height);
        // With a width of 58 and a label of 50, x is 4 + 1 = 5, or 6 when pressed. The label sits
        // on the bottom edge, below the picture.
        int x = (width - tw) / 2 + 1 + off;
        int y = height - th + off;
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        if (enabled) {
            dc.SetTextForeground(*wxBLACK);
            dc.DrawText(label, x, y);
        } else {
            // A white copy with a grey one up and left of it gives the engraved look of a disabled
            // label.
            dc.SetTextForeground(*wxWHITE);
            dc.DrawText(label, x, y);
            dc.SetTextForeground(SHADOW);
            dc.DrawText(label, x - 1, y - 1);
        }
    }
    dc.SelectObject(wxNullBitmap);
}

void awxButton::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (!drawn) {
        Draw();
        // From here on Redraw, OnSize and OnEraseBackground draw too.
        drawn = true;
    }
    dc.DrawBitmap(backing, 0, 0);
}

void awxButton::OnEraseBackground(wxEraseEvent& event)
{
    // Erasing happens inside a paint cycle: bring the picture up to date only.
    if (drawn)
        Draw();
    event.Skip();
}

void awxButton::OnSize(wxSizeEvent& event)
{
    // Inside a size event the repaint is left to the paint cycle.
    if (drawn) {
        // Draws with the width and height members, not the size in the event, so the backing
        // bitmap keeps its size.
        Draw();
        Refresh(false);
    }
    event.Skip();
}

bool awxButton::IsInside(const wxPoint& point) const
{
    // The right and bottom limits are outside: at a width of 32, x may be 0 to 31.
    return point.x >= 0 && point.x < width && point.y >= 0 && point.y < height;
}

void awxButton::Click()
{
    // The rest state is NORMAL because an assistive tool's click says nothing about where the
    // pointer is.
    if (enabled && Activate(NORMAL))
        Redraw();
}

bool awxButton::Activate(int rest)
{
    // Set before the event goes out: a handler may press or disable this button, and that must not
    // be overwritten afterwards.
    state = rest;
    return SendClick(0);
}

bool awxButton::SendClick(int value)
{
    wxWindow* parent = GetParent();
    // Nobody to tell, but the button still exists, so the caller may go on.
    if (!parent)
        return true;
    // Sent as a menu event, so one handler can serve a menu item and a button with the same id.
    // The event object is the parent, not the button.
    wxCommandEvent click(wxEVT_MENU, GetId());
    click.SetEventObject(parent);
    click.SetInt(value);
    // Becomes null when the window is destroyed, which is how a handler that deletes this button
    // is noticed after ProcessEvent returns.
    wxWeakRef<wxWindow> self(this);
    parent->GetEventHandler()->ProcessEvent(click);
    return self.get() != nullptr;
}

void awxButton::OnMouse(wxMouseEvent& event)
{
    if (!enabled)
        return;
    // In a fast second click the toolkit may report a double click for the press, so it has to
    // count as one.
    if (event.ButtonDown() || event.ButtonDClick()) {
        state = PRESSED;
        Redraw();
    } else if (event.ButtonUp()) {
        if (IsInside(event.GetPosition())) {
            // False means the button is gone; the Redraw below would use a deleted object.
            if (!Activate(HOVER))
                return;
        } else {
            // Released outside, the pointer is no longer over the button: no hover look.
            state = NORMAL;
        }
        Redraw();
    } else if (event.Entering()) {
        state = HOVER;
        Redraw();
    } else if (event.Leaving()) {
        if (state == HOVER || state == PRESSED) {
            state = NORMAL;
            Redraw();
        }
    }
}

// ---- awxCheckButton ------------------------------------------------------------

awxCheckButton::awxCheckButton(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, const char* const* normal,
                               const char* const* hover, const char* const* pressed,
                               const char* const* disabled)
    : awxButton(parent, id, pos, size, normal, hover, pressed, disabled)
{
    // Replaces the push button role set by the base constructor.
    SetAccessibleRole(this, AccessibleRole::toggle_button);
}

bool awxCheckButton::Press()
{
    if (!awxButton::Press())
        return false;
    // Changed only when the base class reports a change, so the flag follows the pressed state,
    // also while disabled.
    checked = true;
    return true;
}

bool awxCheckButton::Release()
{
    if (!awxButton::Release())
        return false;
    checked = false;
    return true;
}

bool awxCheckButton::Activate(int rest)
{
    checked = !checked;
    // Turned on, the button stays down whatever rest says; turned off by the mouse, it takes
    // HOVER, as the pointer is still over it.
    state = checked ? PRESSED : rest;
    // The handler gets the new state in the event's integer: 1 for checked, 0 for unchecked.
    return SendClick(checked ? 1 : 0);
}

void awxCheckButton::OnMouse(wxMouseEvent& event)
{
    if (!enabled)
        return;
    if (event.ButtonDown() || event.ButtonDClick()) {
        state = PRESSED;
        Redraw();
    } else if (event.ButtonUp()) {
        if (!IsInside(event.GetPosition())) {
            // Released outside: an unchecked button must not keep looking pressed.
            if (!checked && state == PRESSED) {
                state = NORMAL;
                Redraw();
            }
            return;
        }
        if (!Activate(HOVER))
            return;
        Redraw();
    } else if (event.Entering()) {
        // A checked button has no hover look, because that would hide that it is down.
        if (!checked) {
            state = HOVER;
            Redraw();
        }
    } else if (event.Leaving()) {
        if (!checked && (state == HOVER || state == PRESSED)) {
            state = NORMAL;
            Redraw();
        }
    }
}

// ---- awxRadioButton ------------------------------------------------------------

awxRadioButton::awxRadioButton(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, awxRadioButtonBox* group,
                               const char* const* normal, const char* const* hover,
                               const char* const* pressed, const char* const* disabled)
    : awxCheckButton(parent, id, pos, size, normal, hover, pressed, disabled)
{
    // The parameter hides the member of the same name here; the member is set by the group's Add.
    // Without a group the button works alone.
    SetAccessibleRole(this, AccessibleRole::radio_button);
    if (group)
        group->Add(this);
}

awxRadioButton::~awxRadioButton()
{
    // Null when the box was destroyed first, since its destructor clears this pointer in each of
    // its buttons.
    if (group)
        group->Remove(this);
}

void awxRadioButton::OnMouse(wxMouseEvent& event)
{
    // A checked radio button ignores the mouse: only choosing another one in the group, or a call
    // from the program, lets it up.
    if (!enabled || checked)
        return;
    if (!event.ButtonUp() || !IsInside(event.GetPosition())) {
        awxCheckButton::OnMouse(event);
        return;
    }
    if (!Activate(HOVER))
        return;
    Redraw();
}

bool awxRadioButton::Activate(int)
{
    // Choosing the checked button again succeeds without sending an event.
    if (checked)
        return true;
    checked = true;
    if (group) {
        group->ReleaseAll();
        // ReleaseAll covers this button too. After a mouse press its state is already PRESSED, so
        // its Release goes through and clears the flag set above.
        checked = true;
    }
    state = PRESSED;
    // The value is 0 even though the button is now checked, so handlers must tell the choice by
    // the id.
    return SendClick(0);
}

// ---- awxSeparator --------------------------------------------------------------

awxSeparator::awxSeparator(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : awxButton(parent, id, pos, size)
{
    // A divider does nothing when clicked.
    SetAccessibleAction(this, wxString(), nullptr);
    SetAccessibleRole(this, AccessibleRole::separator);
}

void awxSeparator::Draw()
{
    wxMemoryDC dc(backing);
    DrawBackground(dc);
    // At 32 by 32 the light line is at x 16 from y 1 to 29 and the darker one at x 17 from 2 to
    // 30, which together look like a groove.
    int x = width / 2;
    DrawSpan(dc, x, 1, x, height - 3, wxLIGHT_GREY_PEN->GetColour());
    DrawSpan(dc, x + 1, 2, x + 1, height - 2, wxMEDIUM_GREY_PEN->GetColour());
    dc.SelectObject(wxNullBitmap);
}

void awxSeparator::OnEraseBackground(wxEraseEvent&)
{
    Draw();
}

// ---- awxRadioButtonBox ---------------------------------------------------------

awxRadioButtonBox::awxRadioButtonBox(wxWindow* parent, wxWindowID id)
{
    Create(parent, id, wxDefaultPosition, wxDefaultSize, 0, "panel");
    // The box only keeps the list and is never meant to be seen; the buttons stay children of the
    // parent they were made with.
    Hide();
}

awxRadioButtonBox::~awxRadioButtonBox()
{
    // Buttons may outlive the box, and their destructors and Activate would follow a dangling
    // pointer.
    for (awxRadioButton* button : buttons)
        button->group = nullptr;
}

void awxRadioButtonBox::Add(awxRadioButton* button)
{
    buttons.push_back(button);
    button->group = this;
}

void awxRadioButtonBox::Remove(awxRadioButton* button)
{
    buttons.erase(std::remove(buttons.begin(), buttons.end(), button), buttons.end());
    // Leaves the pointer alone if the button belongs to another box by now.
    if (button->group == this)
        button->group = nullptr;
}

void awxRadioButtonBox::Select(wxWindowID id)
{
    for (awxRadioButton* button : buttons) {
        if (button->GetId() == id) {
            // Runs only once a match is found, so an unknown id leaves the current choice as it
            // is. No click event is sent.
            ReleaseAll();
            button->Press();
            return;
        }
    }
}

void awxRadioButtonBox::ReleaseAll()
{
    for (awxRadioButton* button : buttons)
        button->Release();
}

// ---- SetToolPressed ------------------------------------------------------------

namespace {

awxButton* FindButton(wxWindow* parent, wxWindowID id)
{
    // Direct children are tried before any nested window, so with a repeated id the nearer button
    // wins.
    for (wxWindow* child : parent->GetChildren()) {
        auto* button = dynamic_cast<awxButton*>(child);
        if (button && child->GetId() == id)
            return button;
    }
    for (wxWindow* child : parent->GetChildren()) {
        if (awxButton* button = FindButton(child, id))
            return button;
    }
    return nullptr;
}

}  // namespace

bool SetToolPressed(wxWindow* parent, wxWindowID id, bool pressed)
{
    awxButton* button = parent ? FindButton(parent, id) : nullptr;
    if (!button)
        return false;
    // The return value tells whether the button was found, not whether it changed; neither call
    // sends a click event.
    if (pressed)
        button->Press();
    else
        button->Release();
    return true;
}
