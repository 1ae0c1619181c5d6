#include "app/font_setup.h"

#if defined(__WXGTK__)
#include <pango/pangocairo.h>
#endif

void StartFontSetup()
{
#if defined(__WXGTK__)
    // Pango reads the font configuration (every font folder and its cache) on a thread of
    // its own, started when the first font map is made, and the first text measured waits
    // for it. Made here, that reading overlaps the toolkit's start instead of holding up
    // the first label. The default font map belongs to this thread: it is the one GTK uses.
    pango_cairo_font_map_get_default();
#endif
}
