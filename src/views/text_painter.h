#pragma once
/// Draws short runs of ASCII text in one font, printable characters as glyphs looked up once: the
/// page is drawn row by row many times a second, and the device context's own text drawing
/// measures and lays out every run twice.

#include <cstddef>
#include <memory>

#include <wx/colour.h>
#include <wx/font.h>

class wxDC;

class TextPainter {
public:
    explicit TextPainter(const wxFont& font);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    /// Draws `n` characters of `text` with their top left corner at (x, y), in `colour`.
    void Draw(wxDC& dc, const char* text, size_t n, const wxColour& colour, int x, int y);

private:
    struct Layout;
    wxFont font;
    std::unique_ptr<Layout> layout;
};
