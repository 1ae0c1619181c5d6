#pragma once
/// Helpers shared by the widget tests: pixel classification, pictures, clicks.

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "support/test_frame.h"

/// Colour of one pixel of a bitmap.
inline wxColour PixelAt(const wxBitmap& bitmap, int x, int y)
{
    wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

/// Rough hue classes of the lamp pictures.
enum class Hue { Grey, Red, Green, Yellow, Other };

inline Hue HueOf(const wxColour& c)
{
    int r = c.Red(), g = c.Green(), b = c.Blue();
    if (std::abs(r - g) < 16 && std::abs(g - b) < 16)
        return Hue::Grey;
    if (r > 200 && g > 170 && b < 120)
        return Hue::Yellow;
    if (r > 180 && g < 120 && b < 120)
        return Hue::Red;
    if (g > 170 && r < 150 && b < 150)
        return Hue::Green;
    return Hue::Other;
}

#include <vector>

#include <wx/event.h>
#include <wx/window.h>

/// A 4 x 4 solid red XPM picture.
inline const char* const* RedSquareXpm()
{
    static const char* const xpm[] = {"4 4 1 1", "r c #FF0000", "rrrr", "rrrr", "rrrr", "rrrr"};
    return xpm;
}

/// A 4 x 4 solid blue XPM picture.
inline const char* const* BlueSquareXpm()
{
    static const char* const xpm[] = {"4 4 1 1", "b c #0000FF", "bbbb", "bbbb", "bbbb", "bbbb"};
    return xpm;
}

/// Sends a synthesised mouse event to a window's own handler.
inline void SendMouse(wxWindow* window, wxEventType type, int x = 5, int y = 5)
{
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.SetEventObject(window);
    event.SetId(window->GetId());
    window->GetEventHandler()->ProcessEvent(event);
}

/// One command event as seen by a handler.
struct Click {
    int id;
    int value;
    wxObject* object;
};

/// Records the command (menu) events that reach a window.
class ClickRecorder {
public:
    explicit ClickRecorder(wxWindow* window)
    {
        window->Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
            clicks.push_back({event.GetId(), event.GetInt(), event.GetEventObject()});
        });
    }
    std::vector<Click> clicks;
};
