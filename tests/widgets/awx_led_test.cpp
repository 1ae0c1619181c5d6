/*
 * Checks the LED widget by sampling one pixel of its backing bitmap and sorting it into a hue, so
 * the lamp is judged without reading the screen. SetState chooses between off, on and blinking,
 * and blinking adds a timer and a phase of 0 (grey) or 1 (lit). Most of the tests run
 * synchronously, while those that depend on the timer or on a resize pump the event loop until the
 * expected value appears.
 */
#include "widgets/awx_led.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <wx/panel.h>
#include <wx/settings.h>

#include "support/test_helpers.h"
#include "widget_test_util.h"

namespace {

/// Hue of the lamp's centre in the LED's backing bitmap.
Hue LampHue(const awxLed& led)
{
    // The image is 16x16, so 8 pixels right and down from its top left corner is the middle of the
    // lamp, wherever the image sits in the window.
    wxPoint p = led.GetImagePos();
    return HueOf(PixelAt(led.GetBacking(), p.x + 8, p.y + 8));
}

TEST(AwxLed, StartsOffWithStoppedTimer)
{
    TestFrame frame;
    awxLed led(frame.get(), wxID_ANY);
    led.Redraw();
    EXPECT_EQ(awxLED_OFF, led.GetState());
    EXPECT_FALSE(led.GetTimer().IsRunning());
    EXPECT_EQ(wxSize(16, 16), led.GetSize());
    EXPECT_EQ(Hue::Grey, LampHue(led));
}

TEST(AwxLed, TakesNoFocus)
{
    // A lamp shows a state and takes no input: it is no Tab stop (for wxWidgets' keyboard
    // navigation or GTK's focus chain) and a click does not give it the keyboard either.
    // Tab itself is pressed through the real window in the end-to-end tests.
    TestFrame frame;
    auto* panel = new wxPanel(frame.get());
    awxLed led(panel, wxID_ANY);
    frame->Show();
    EXPECT_FALSE(led.AcceptsFocus());
    EXPECT_FALSE(led.CanAcceptFocusFromKeyboard());
    EXPECT_FALSE(gtk_widget_get_can_focus(static_cast<GtkWidget*>(led.GetHandle())));
}

TEST(AwxLed, ColourTypesGiveTheirLitLamp)
{
    struct Case { int colour; Hue hue; };
    // Colour types 0 and 7 lie outside the range 1 to 3 and are expected to fall back to red.
    const Case cases[] = {{1, Hue::Red}, {2, Hue::Green}, {3, Hue::Yellow}, {0, Hue::Red}, {7, Hue::Red}};
    TestFrame frame;
    for (const Case& c : cases) {
        awxLed led(frame.get(), wxID_ANY, wxDefaultPosition, wxSize(16, 16), c.colour);
        led.SetState(awxLED_ON);
        EXPECT_EQ(c.hue, LampHue(led)) << "colour type " << c.colour;
        led.SetState(awxLED_OFF);
        EXPECT_EQ(Hue::Grey, LampHue(led)) << "colour type " << c.colour;
    }
}

TEST(AwxLed, BlinkingTwiceKeepsOneRepeatingTimer)
{
    TestFrame frame;
    awxLed led(frame.get(), wxID_ANY);
    led.SetState(awxLED_BLINK);
    led.SetState(awxLED_BLINK);
    EXPECT_TRUE(led.GetTimer().IsRunning());
    // The second SetState must leave the timer as the first one set it: running, repeating, and at
    // 500 ms.
    EXPECT_EQ(500, led.GetTimer().GetInterval());
    EXPECT_FALSE(led.GetTimer().IsOneShot());
}

TEST(AwxLed, TogglePhaseAlternatesTheLampWhileBlinking)
{
    TestFrame frame;
    awxLed led(frame.get(), wxID_ANY);
    led.SetState(awxLED_BLINK);
    ASSERT_EQ(0, led.GetPhase());
    EXPECT_EQ(Hue::Grey, LampHue(led));
    // Calling Notify by hand stands for one timer tick, so the test need not wait 500 ms. The cast
    // is needed because GetTimer hands out a const reference.
    const_cast<BlinkTimer&>(led.GetTimer()).Notify();
    EXPECT_EQ(1, led.GetPhase());
    EXPECT_EQ(Hue::Red, LampHue(led));
    led.Toggle();
    EXPECT_EQ(0, led.GetPhase());
    EXPECT_EQ(Hue::Grey, LampHue(led));
}

TEST(AwxLed, RunningTimerTogglesThePhase)
{
    TestFrame frame;
    awxLed led(frame.get(), wxID_ANY);
    frame->Show();
    led.SetState(awxLED_BLINK);
    // The timer fires only while events are processed, so the phase can change only inside
    // PumpUntil.
    EXPECT_TRUE(PumpUntil([&] { return led.GetPhase() == 1; }));
    EXPECT_EQ(Hue::Red, LampHue(led));
    EXPECT_TRUE(PumpUntil([&] { return led.GetPhase() == 0; }));
    EXPECT_EQ(Hue::Grey, LampHue(led));
}

TEST(AwxLed, SteadyStateStopsBlinkingAndKeepsPhase)
{
    TestFrame frame;
    awxLed led(frame.get(), wxID_ANY);
    led.SetState(awxLED_BLINK);
    // Moves the phase to 1 before blinking stops, so that a phase kept at 1 can be told from one
    // reset to 0.
    led.Toggle();
    led.SetState(awxLED_ON);
    EXPECT_FALSE(led.GetTimer().IsRunning());
    EXPECT_EQ(Hue::Red, LampHue(led));
    led.SetState(awxLED_OFF);
    EXPECT_FALSE(led.GetTimer().IsRunning());
    EXPECT_EQ(Hue::Grey, LampHue(led));
    // Blinking resumes in the phase where it stopped: lit.
    led.SetState(awxLED_BLINK);
    EXPECT_EQ(1, led.GetPhase());
    EXPECT_EQ(Hue::Red, LampHue(led));
}

TEST(AwxLed, SetColourShowsOnlyAfterTheNextRedraw)
{
    TestFrame frame;
    awxLed led(frame.get(), wxID_ANY);
    led.SetState(awxLED_ON);
    led.SetColour(awxLED_GREEN);
    EXPECT_EQ(Hue::Red, LampHue(led));
    led.Redraw();
    EXPECT_EQ(Hue::Green, LampHue(led));
}

TEST(AwxLed, ImageIsCentredOrPinnedTopLeft)
{
    struct Case { wxSize size; wxPoint pos; };
    // The offset is half the spare room, rounded down, and 0 when there is none. A width of 31
    // gives (31 - 16) / 2 = 7, and a height of 12 gives 0.
    const Case cases[] = {{{16, 16}, {0, 0}}, {{50, 20}, {17, 2}}, {{31, 40}, {7, 12}},
                          {{10, 8}, {0, 0}}, {{30, 12}, {7, 0}}};
    TestFrame frame;
    awxLed led(frame.get(), wxID_ANY);
    led.SetState(awxLED_ON);
    for (const Case& c : cases) {
        led.SetSize(c.size);
        // The result is not checked here, because the comparison that follows reports a position
        // that never arrived.
        PumpUntil([&] { return led.GetImagePos() == c.pos; }, 1000);
        EXPECT_EQ(c.pos, led.GetImagePos()) << c.size.x << "x" << c.size.y;
        led.Redraw();
        EXPECT_EQ(c.size, led.GetBacking().GetSize());
        wxPoint centre = c.pos + wxPoint(8, 8);
        // At 10x8 the lamp's centre (8, 8) is below the last row, so there is no pixel to read.
        if (centre.x < c.size.x && centre.y < c.size.y) {
            EXPECT_EQ(Hue::Red, LampHue(led)) << c.size.x << "x" << c.size.y;
        }
        // The corner outside the lamp shows the button face.
        if (c.size.x >= 16) {
            // At 16x16 this pixel belongs to the image itself, so the image's own corner must show
            // the face too. Narrower windows are left out, as their last column cuts through the
            // lamp.
            EXPECT_EQ(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE),
                      PixelAt(led.GetBacking(), c.size.x - 1, 0));
        }
    }
}

}  // namespace
