#pragma once
/// Helpers shared by the widget tests: a shown frame and pixel classification.

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/image.h>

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

/// A top-level frame that exists for the duration of one test.
class TestFrame {
public:
    TestFrame() : frame(new wxFrame(nullptr, wxID_ANY, "test", wxPoint(0, 0), wxSize(640, 300))) {}
    ~TestFrame() { frame->Destroy(); }
    wxFrame* operator->() const { return frame; }
    wxFrame* get() const { return frame; }

private:
    wxFrame* frame;
};
