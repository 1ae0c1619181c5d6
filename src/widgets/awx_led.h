#pragma once
/// Small self-drawn lamp (off, on or blinking) and its blink timer.

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/timer.h>
#include <wx/window.h>

class awxLed;

/// Lamp states of awxLed::SetState; n/a is a lamp of something the connection does not have
/// (drawn faded, described as "n/a").
enum awxLedState { awxLED_OFF = 0, awxLED_ON = 1, awxLED_BLINK = 2, awxLED_NA = 3 };

/// Colour types of the lit lamp; any other value gives red.
enum awxLedColour { awxLED_RED = 1, awxLED_GREEN = 2, awxLED_YELLOW = 3 };

/// The LED's own timer: each tick toggles the LED's blink phase.
class BlinkTimer : public wxTimer {
public:
    explicit BlinkTimer(awxLed* led) : led(led) {}
    /// Toggles the LED.
    void Notify() override;

private:
    awxLed* led;
};

/// A 16 x 16 lamp: grey when off, red, green or yellow when on, blinking once a second.
class awxLed : public wxWindow {
public:
    /// Blink period: the lamp is lit and dark for this many milliseconds each.
    static constexpr int BLINK_MS = 500;

    awxLed(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
           const wxSize& size = wxSize(16, 16), int colour = awxLED_RED);
    ~awxLed() override;

    /// Replaces the lit image by the one of the colour type; does not redraw.
    void SetColour(int colour);
    /// 0 off, 1 on, 2 blinking, 3 n/a; starts or stops the blink timer and redraws.
    void SetState(int state);
    /// Current state (0 off, 1 on, 2 blinking, 3 n/a).
    int GetState() const { return state; }
    /// Blink phase: 0 shows the dark lamp, 1 the lit lamp.
    int GetPhase() const { return phase; }
    /// Flips the blink phase and redraws (called by the timer).
    void Toggle();
    /// Draws the lamp into the backing bitmap.
    virtual void Render();
    /// Renders and shows the result at once.
    void Redraw();

    /// The drawn picture.
    const wxBitmap& GetBacking() const { return backing; }
    /// Where the lamp image is drawn.
    wxPoint GetImagePos() const { return imagePos; }
    /// The blink timer (runs only while blinking).
    const BlinkTimer& GetTimer() const { return timer; }
    /// A lamp only shows a state: neither Tab nor a click gives it the keyboard.
    bool AcceptsFocus() const override { return false; }

protected:
#if wxUSE_TOOLTIPS
    /// The tooltip names the lamp for assistive tools.
    void DoSetToolTip(wxToolTip* tip) override;
#endif

private:
    /// Tells assistive tools what the lamp shows ("off", "red", "blinking green", ...).
    void DescribeState();
    void OnEraseBackground(wxEraseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void PlaceImage(const wxSize& size);

    wxBitmap backing;
    wxIcon offImage;
    wxIcon onImage;
    wxBitmap naImage; ///< the dark lamp faded, made when first needed
    int colour = awxLED_RED;
    int state = awxLED_OFF;
    int phase = 0;
    wxPoint imagePos;
    BlinkTimer timer;

    wxDECLARE_EVENT_TABLE();
};
