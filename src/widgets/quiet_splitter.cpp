#include "widgets/quiet_splitter.h"

#include <wx/dcclient.h>

wxBEGIN_EVENT_TABLE(QuietSplitter, wxSplitterWindow)
    EVT_PAINT(QuietSplitter::OnPaint)
wxEND_EVENT_TABLE()

void QuietSplitter::OnPaint(wxPaintEvent&)
{
    const wxRegion& update = GetUpdateRegion();
    const wxSize size = GetClientSize();
    // A border (none under GTK, where it has no width) lies along the edges: it is drawn when
    // the area painted reaches past the inside.
    const int border = HasFlag(wxSP_3DBORDER) ? GetBorderSize() : 0;
    bool draw = false;
    if (border > 0) {
        wxRegion outside(update);
        outside.Subtract(wxRect(border, border, size.x - 2 * border, size.y - 2 * border));
        draw = !outside.IsEmpty();
    }
    if (IsSplit()) {
        const int at = GetSashPosition(), width = GetSashSize();
        const wxRect sash = GetSplitMode() == wxSPLIT_VERTICAL ? wxRect(at, 0, width, size.y)
                                                               : wxRect(0, at, size.x, width);
        draw = draw || update.Contains(sash) != wxOutRegion;
    }
    // Under GTK a paint handler need not make a paint DC: it is made only to draw.
    if (draw) {
        wxPaintDC dc(this);
        DrawSash(dc);
    }
}
