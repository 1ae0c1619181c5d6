// Text runs on GTK: drawn straight onto the cairo context of the device context. Printable
// ASCII in the page's font goes out as glyphs looked up once (shaping each run with Pango
// again at every drawing was most of a drawing's cost); anything else goes through Pango.
#include "views/text_painter.h"

#include <vector>

#include <wx/dc.h>
#include <wx/graphics.h>

#if defined(__WXGTK__)
#include <pango/pangocairo.h>

#include <wx/fontutil.h>
#endif

namespace {
constexpr char first_glyph = 0x20;
constexpr char last_glyph = 0x7E;
constexpr int glyph_count = last_glyph - first_glyph + 1;
} // namespace

struct TextPainter::Layout {
#if defined(__WXGTK__)
    PangoLayout* layout = nullptr;
    /// The glyphs of the printable characters, for the surface options and scale they were
    /// made for.
    bool glyphsMade = false;
    unsigned long optionsHash = 0;
    cairo_matrix_t matrix{};
    cairo_scaled_font_t* scaled = nullptr; ///< null: some character needs Pango
    PangoGlyph glyph[glyph_count] = {};
    double width[glyph_count] = {};
    double xOffset[glyph_count] = {};
    double yOffset[glyph_count] = {};
    double baseline = 0;
    std::vector<cairo_glyph_t> run;

    ~Layout()
    {
        if (scaled)
            cairo_scaled_font_destroy(scaled);
        if (layout)
            g_object_unref(layout);
    }

    /// Hash of the font options of the context's surface and the context's scaling: what
    /// the glyphs depend on beside the font.
    static void TargetOf(cairo_t* cr, unsigned long* hash, cairo_matrix_t* m)
    {
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_surface_get_font_options(cairo_get_target(cr), options);
        *hash = cairo_font_options_hash(options);
        cairo_font_options_destroy(options);
        cairo_get_matrix(cr, m);
    }

    /// True when the glyphs were made for a context like this one.
    bool GlyphsFit(cairo_t* cr) const
    {
        if (!glyphsMade)
            return false;
        unsigned long hash;
        cairo_matrix_t m;
        TargetOf(cr, &hash, &m);
        return hash == optionsHash && m.xx == matrix.xx && m.yx == matrix.yx &&
               m.xy == matrix.xy && m.yy == matrix.yy;
    }

    /// Shapes each printable character alone; keeps them when all come from one font.
    void MakeGlyphs(cairo_t* cr)
    {
        glyphsMade = true;
        TargetOf(cr, &optionsHash, &matrix);
        if (scaled)
            cairo_scaled_font_destroy(scaled);
        scaled = nullptr;
        PangoFont* font = nullptr;
        for (int i = 0; i < glyph_count; ++i) {
            const char c = static_cast<char>(first_glyph + i);
            pango_layout_set_text(layout, &c, 1);
            PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
            if (!line || !line->runs || line->runs->next)
                return;
            const PangoGlyphItem* item = static_cast<PangoGlyphItem*>(line->runs->data);
            if (!item->glyphs || item->glyphs->num_glyphs != 1 ||
                (font && item->item->analysis.font != font))
                return;
            font = item->item->analysis.font;
            const PangoGlyphInfo& info = item->glyphs->glyphs[0];
            if (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG)
                return;
            glyph[i] = info.glyph;
            width[i] = static_cast<double>(info.geometry.width) / PANGO_SCALE;
            xOffset[i] = static_cast<double>(info.geometry.x_offset) / PANGO_SCALE;
            yOffset[i] = static_cast<double>(info.geometry.y_offset) / PANGO_SCALE;
        }
        if (!font || !PANGO_IS_CAIRO_FONT(font))
            return;
        cairo_scaled_font_t* s = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
        if (!s || cairo_scaled_font_status(s) != CAIRO_STATUS_SUCCESS)
            return;
        baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
        scaled = cairo_scaled_font_reference(s);
    }

    /// Draws the run as looked-up glyphs; false when a character is not among them.
    bool DrawGlyphs(cairo_t* cr, const char* text, size_t n, double x, double y)
    {
        if (!scaled)
            return false;
        run.clear();
        for (size_t i = 0; i < n; ++i) {
            const char c = text[i];
            if (c < first_glyph || c > last_glyph)
                return false;
            const int g = c - first_glyph;
            if (c != ' ') // a blank leaves no ink
                run.push_back({glyph[g], x + xOffset[g], y + baseline + yOffset[g]});
            x += width[g];
        }
        if (!run.empty()) {
            cairo_set_scaled_font(cr, scaled);
            cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
        }
        return true;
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
        bool updated = true;
        if (!l.layout) {
            l.layout = pango_cairo_create_layout(cr);
            pango_layout_set_font_description(l.layout, info->description);
            l.MakeGlyphs(cr);
        } else if (!l.GlyphsFit(cr)) {
            pango_cairo_update_layout(cr, l.layout); // the context's options differ
            l.MakeGlyphs(cr);
        } else {
            updated = false;
        }
        cairo_save(cr);
        cairo_set_source_rgba(cr, colour.Red() / 255.0, colour.Green() / 255.0,
                              colour.Blue() / 255.0, colour.Alpha() / 255.0);
        if (!l.DrawGlyphs(cr, text, n, x, y)) {
            if (!updated)
                pango_cairo_update_layout(cr, l.layout);
            pango_layout_set_text(l.layout, text, static_cast<int>(n));
            cairo_move_to(cr, x, y);
            pango_cairo_show_layout(cr, l.layout);
        }
        cairo_restore(cr);
        return;
    }
#endif
    dc.SetTextForeground(colour);
    dc.DrawText(wxString::FromAscii(text, n), x, y);
}
