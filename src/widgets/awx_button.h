#pragma once
/// Self-drawn bitmap buttons: push, toggle, radio, separator, and the radio group.

#include <vector>

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/icon.h>
#include <wx/window.h>

#include "widgets/cached_attributes.h"

class wxDC;
class awxRadioButtonBox;

/// Push button drawn from up to four images (normal, hover, pressed, disabled) and a label.
/// A click sends wxEVT_MENU with the button's id through its parent. Assistive tools click it
/// through its "click" action.
class awxButton : public CachedAttributes<wxWindow> {
public:
    /// Visual states.
    enum State { NORMAL = 0, HOVER = 1, PRESSED = 2, DISABLED = 3 };

    /// Size wxDefaultSize gives 32 x 32; each image is XPM data or null.
    /// Without a disabled image the normal image is used for it.
    awxButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, const char* const* normal = nullptr,
              const char* const* hover = nullptr, const char* const* pressed = nullptr,
              const char* const* disabled = nullptr);

    /// Goes to the disabled state, remembering the current one.
    virtual void DisableButton();
    /// Leaves the disabled state for the remembered one.
    virtual void EnableButton();
    /// True in the pressed state.
    virtual bool IsPressed() const;
    /// Goes to the pressed state without an event; false when already pressed.
    virtual bool Press();
    /// Leaves the pressed state without an event; false when not pressed.
    virtual bool Release();
    /// Sets the label under the image and grows the button for it, with a margin on each side.
    virtual void SetText(const wxString& text);
    /// The name a screen reader says while no label is shown (a toolbar without text), so
    /// that the button keeps one name either way.
    void SetSpokenName(const wxString& name);
    /// Draws the button into the backing bitmap.
    virtual void Draw();

    /// true: EnableButton, false: DisableButton; the native window stays enabled.
    bool Enable(bool enable = true) override;
    /// No Tab stop, and a click leaves the keyboard where it was: a tool has a menu item or
    /// key, and its accessible action.
    bool AcceptsFocus() const override { return false; }

    /// After the first paint: draws and shows the result at once.
    void Redraw();
    /// Does what a mouse click does, with no pointer over the button afterwards (the
    /// accessible "click" action); nothing while disabled.
    void Click();

    /// Current state (NORMAL, HOVER, PRESSED or DISABLED).
    int GetState() const { return state; }
    /// False while disabled.
    bool IsButtonEnabled() const { return enabled; }
    /// The label.
    const wxString& GetText() const { return label; }
    /// Where the images are drawn.
    wxPoint GetImagePos() const { return imagePos; }
    /// The drawn picture.
    const wxBitmap& GetBacking() const { return backing; }
    /// True once the first paint has drawn the button.
    bool IsDrawn() const { return drawn; }
    /// True when the button draws its toolbar's background under itself.
    bool IsOnToolbarBackground() const { return onToolbarBackground; }

protected:
#if wxUSE_TOOLTIPS
    /// Keeps the accessible name (the label, else the tooltip) in step with the tooltip.
    void DoSetToolTip(wxToolTip* tip) override;
#endif
    /// Names the button for assistive tools: its label, else its spoken name, else its tooltip.
    void UpdateAccessibleName();
    virtual void OnPaint(wxPaintEvent& event);
    virtual void OnEraseBackground(wxEraseEvent& event);
    virtual void OnMouse(wxMouseEvent& event);
    virtual void OnSize(wxSizeEvent& event);

    /// Fills the backing with the button face or the toolbar's piece under the button.
    void DrawBackground(wxDC& dc);
    /// Raised (hover) or sunken (pressed) frame.
    void DrawFrame(wxDC& dc, bool raised);
    /// True when the point (button coordinates) lies on the button.
    bool IsInside(const wxPoint& point) const;
    /// Sends the click event; false when a handler destroyed the button.
    bool SendClick(int value);
    /// A click's work: the state it leaves and the event. `rest` is the look of a button
    /// that does not stay down (HOVER under the pointer, else NORMAL). False when a handler
    /// destroyed the button.
    virtual bool Activate(int rest);
    /// Centres the images horizontally.
    void PlaceImages();
    /// The picture of a state, decoded when it is first drawn; invalid without one.
    const wxBitmap& Image(int which);

    int width = 32;
    int height = 32;
    wxPoint imagePos;
    bool enabled = true;
    int state = NORMAL;
    int savedState = NORMAL;
    wxBitmap backing;
    wxString label;
    wxString spokenName;
    wxFont font;
    const char* const* pictures[4] = {nullptr, nullptr, nullptr, nullptr};
    wxBitmap images[4];
    bool decoded[4] = {false, false, false, false};
    bool drawn = false;
    bool onToolbarBackground = false;

    wxDECLARE_EVENT_TABLE();
};

/// Toggle button: a click checks it (stays down) or unchecks it; the event's integer is the new value.
class awxCheckButton : public awxButton {
public:
    awxCheckButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, const char* const* normal = nullptr,
                   const char* const* hover = nullptr, const char* const* pressed = nullptr,
                   const char* const* disabled = nullptr);

    /// Presses and checks, without an event.
    bool Press() override;
    /// Releases and unchecks, without an event.
    bool Release() override;
    /// True while checked.
    bool IsChecked() const { return checked; }

protected:
    /// Checks or unchecks it.
    bool Activate(int rest) override;
    void OnMouse(wxMouseEvent& event) override;

    bool checked = false;
};

/// Toggle button of which at most one of its group is checked; the mouse cannot uncheck it.
class awxRadioButton : public awxCheckButton {
public:
    /// Joins the group when one is given.
    awxRadioButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, awxRadioButtonBox* group = nullptr,
                   const char* const* normal = nullptr, const char* const* hover = nullptr,
                   const char* const* pressed = nullptr, const char* const* disabled = nullptr);
    ~awxRadioButton() override;

    /// The group, or null.
    awxRadioButtonBox* GetGroup() const { return group; }

protected:
    /// Checks it and releases the rest of the group; a checked one stays as it is.
    bool Activate(int rest) override;
    void OnMouse(wxMouseEvent& event) override;

private:
    friend class awxRadioButtonBox;
    awxRadioButtonBox* group = nullptr;
};

/// Thin etched divider between button groups.
class awxSeparator : public awxButton {
public:
    awxSeparator(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

    /// Background and two vertical lines; ignores the state.
    void Draw() override;

protected:
    void OnEraseBackground(wxEraseEvent& event) override;
};

/// Invisible group of radio buttons (not owned), in the order they were added.
class awxRadioButtonBox : public wxWindow {
public:
    awxRadioButtonBox(wxWindow* parent, wxWindowID id);
    ~awxRadioButtonBox() override;

    /// Appends a button to the group.
    void Add(awxRadioButton* button);
    /// Removes a button from the group (done by the button when it goes).
    void Remove(awxRadioButton* button);
    /// Releases all, then presses the first button with that id; no event.
    void Select(wxWindowID id);
    /// Releases every button of the group; no event.
    void ReleaseAll();
    /// The buttons of the group.
    const std::vector<awxRadioButton*>& GetButtons() const { return buttons; }

private:
    std::vector<awxRadioButton*> buttons;
};

/// Presses or releases (no event) the first bitmap button with that id below the parent;
/// false when there is none.
bool SetToolPressed(wxWindow* parent, wxWindowID id, bool pressed);
