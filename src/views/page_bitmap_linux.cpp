// On GTK a bitmap keeps its pixels in a cairo image surface: the rows are moved in memory.
#include "views/page_bitmap.h"

#include <cstring>

#include <cairo.h>
#include <wx/bitmap.h>
#include <wx/colour.h>

bool MoveRowsToTop(wxBitmap& bitmap, int from, int height, const wxColour& background)
{
    // The source rows must lie inside the bitmap. A height of 0 passes and leaves the whole bitmap
    // in the background colour.
    if (!bitmap.IsOk() || from < 0 || height < 0 || from + height > bitmap.GetHeight())
        return false;
    cairo_t* cr = bitmap.CairoCreate();
    if (!cr)
        return false;
    cairo_surface_t* surface = cairo_get_target(cr);
    bool moved = false;
    // Equal heights mean one surface row per bitmap row, which the row numbers below rely on.
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_image_surface_get_height(surface) == bitmap.GetHeight()) {
        // Cairo wants pending drawing flushed before its pixels are touched directly, and
        // mark_dirty afterwards, before it draws again.
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        if (data) {
            // Source and target overlap when height exceeds from, hence memmove. With 600 rows,
            // from 20 and height 580, rows 20..599 land on 0..579 and 580..599 are filled.
            if (from > 0 && height > 0)
                std::memmove(data, data + static_cast<size_t>(from) * stride,
                             static_cast<size_t>(height) * stride);
            cairo_surface_mark_dirty(surface);
            const int width = cairo_image_surface_get_width(surface);
            cairo_rectangle(cr, 0, height, width, cairo_image_surface_get_height(surface) - height);
            cairo_set_source_rgb(cr, background.Red() / 255.0, background.Green() / 255.0,
                                 background.Blue() / 255.0);
            cairo_fill(cr);
            moved = true;
        }
    }
    cairo_destroy(cr);
    return moved;
}
