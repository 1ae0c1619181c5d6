// The page's text runs look exactly as the device context's own text drawing makes them.
#include <gtest/gtest.h>

#include <string>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "views/text_painter.h"

namespace {

struct TextRun {
    const char* text;
    wxColour colour;
    int x, y;
};

/// The run drawn on white into a fresh bitmap, by the painter or by DrawText.
wxImage Drawn(const wxFont& font, const TextRun& run, bool painter)
{
    wxBitmap bitmap(420, 40);
    wxMemoryDC dc(bitmap);
    dc.SetFont(font);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (painter) {
        TextPainter p(font);
        // Twice on one layout: what the first run leaves behind must not change the second.
        p.Draw(dc, "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 35, *wxRED, 0, 0);
        dc.Clear();
        p.Draw(dc, run.text, std::char_traits<char>::length(run.text), run.colour, run.x, run.y);
    } else {
        dc.SetTextForeground(run.colour);
        dc.DrawText(wxString::FromAscii(run.text), run.x, run.y);
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

TEST(TextPainter, DrawsTheSamePixelsAsTheDeviceContext)
{
    const wxFont font(12, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                      wxEmptyString);
    const TextRun runs[] = {
        {"0001234 +1.234567E-01 V abcdefghij", *wxBLACK, 4, 0},
        {"41 42 43       0D 0A", wxColour(0, 128, 255), 17, 11},
        {"12:34:56.789 ", wxColour(110, 110, 110), 4, 3},
        {".~}|{`_^]\\[@?>=<;:/.-,+*)('&%$#\"! ", *wxBLUE, 0, 20},
        {"DEL \x7f is drawn the long way", *wxBLACK, 2, 5},
    };
    for (const TextRun& run : runs) {
        const wxImage want = Drawn(font, run, false), got = Drawn(font, run, true);
        ASSERT_EQ(want.GetSize(), got.GetSize());
        const size_t bytes = size_t(want.GetWidth()) * want.GetHeight() * 3;
        size_t differ = 0, inked = 0;
        for (size_t i = 0; i < bytes; ++i) {
            differ += want.GetData()[i] != got.GetData()[i];
            inked += want.GetData()[i] != 255;
        }
        EXPECT_GT(inked, 100u) << run.text << ": the run left no ink";
        EXPECT_EQ(differ, 0u) << run.text;
    }
}

} // namespace
