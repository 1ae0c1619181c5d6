#pragma once
/// Helpers shared by the settings dialog tests: icons, clicks and event counting.

#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/window.h>

/// A solid 48 x 48 XPM picture of one colour ("#RRGGBB").
class SolidXpm {
public:
    explicit SolidXpm(const char* colour)
    {
        lines.push_back("48 48 1 1");
        lines.push_back(std::string("x c ") + colour);
        for (int i = 0; i < 48; ++i)
            lines.push_back(std::string(48, 'x'));
        for (const std::string& line : lines)
            pointers.push_back(line.c_str());
    }
    const char* const* get() const { return pointers.data(); }

private:
    std::vector<std::string> lines;
    std::vector<const char*> pointers;
};

/// Colour of one pixel of a bitmap.
inline wxColour PixelOf(const wxBitmap& bitmap, int x, int y)
{
    wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

/// A left button press on a window, as the toolkit delivers it.
inline void PressLeft(wxWindow* window, int x = 60, int y = 30)
{
    wxMouseEvent event(wxEVT_LEFT_DOWN);
    event.SetPosition(wxPoint(x, y));
    event.SetEventObject(window);
    event.SetId(window->GetId());
    window->GetEventHandler()->ProcessEvent(event);
}

/// Records the ids of the choice events that reach a window.
class ChoiceRecorder {
public:
    explicit ChoiceRecorder(wxWindow* window)
    {
        window->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { ids.push_back(event.GetId()); });
    }
    std::vector<int> ids;
};
