// Text runs on GTK: drawn with Pango straight onto the cairo context of the device context.
#include "views/text_painter.h"

#include <wx/dc.h>
#include <wx/graphics.h>

#if defined(__WXGTK__)
#include <pango/pangocairo.h>

#include <wx/fontutil.h>
#endif

struct TextPainter::Layout {
#if defined(__WXGTK__)
    PangoLayout* layout = nullptr;
    ~Layout()
    {
        if (layout)
            g_object_unref(layout);
    }
#endif
};

TextPainter::TextPainter(const wxFont& font) : font(font), layout(std::make_unique<Layout>()) {}

TextPainter::~TextPainter() = default;

void TextPainter::Draw(wxDC& dc, const char* text, size_t n, const wxColour& colour, int x, int y)
{
#if defined(__WXGTK__)
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    cairo_t* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    const wxNativeFontInfo* info = font.GetNativeFontInfo();
    if (cr && info && info->description) {
        Layout& l = *layout;
        if (!l.layout) {
            l.layout = pango_cairo_create_layout(cr);
            pango_layout_set_font_description(l.layout, info->description);
        } else {
            pango_cairo_update_layout(cr, l.layout); // the context's options may differ
        }
        pango_layout_set_text(l.layout, text, static_cast<int>(n));
        cairo_save(cr);
        cairo_set_source_rgba(cr, colour.Red() / 255.0, colour.Green() / 255.0,
                              colour.Blue() / 255.0, colour.Alpha() / 255.0);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, l.layout);
        cairo_restore(cr);
        return;
    }
#endif
    dc.SetTextForeground(colour);
    dc.DrawText(wxString::FromAscii(text, n), x, y);
}
