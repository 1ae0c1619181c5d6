#pragma once
/// What a serial panel shows and how its user ticks a box, for the tests of the panel and of
/// the windows that hold one.

#include <string>

#include <gtest/gtest.h>
#include <wx/event.h>
#include <wx/image.h>

#include "panels/module_rs232.h"
#include "widgets/window_ids.h"
#include "widgets/awx_led.h"

/// The serial panel's line lamps, in the order of its lamp row.
enum SerialLamp { RTS, DTR, CTS, DSR, DCD, RI };

/// What a lamp shows: 'o' off, 'r' lit red (active), 'g' lit green (inactive), read from its
/// picture.
inline char Lamp(awxLed* led)
{
    if (led->GetState() == 0)
        return 'o';
    wxImage img = led->GetBacking().ConvertToImage();
    int x = img.GetWidth() / 2, y = img.GetHeight() / 2;
    int r = img.GetRed(x, y), g = img.GetGreen(x, y);
    return r > g + 40 ? 'r' : g > r + 40 ? 'g' : '?';
}

/// The panel's line lamps, RTS to RI, as Lamp() reads them.
inline std::string Lamps(wxModuleRS232* panel)
{
    std::string s;
    for (int i = RTS; i <= RI; ++i)
        s += Lamp(panel->GetLed(i));
    return s;
}

/// Ticks or unticks the panel's "Reconnect" box as a click does: the box changes and its
/// handlers hear of it.
inline void TickReconnect(wxModuleRS232* panel, bool on)
{
    panel->SetReconnect(on);
    wxWindow* box = panel->FindWindow(ID_RECONNECT);
    ASSERT_NE(box, nullptr);
    wxCommandEvent click(wxEVT_CHECKBOX, ID_RECONNECT);
    click.SetInt(on ? 1 : 0);
    click.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(click);
}
