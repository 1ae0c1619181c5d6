#include "widgets/quiet_splitter.h"

#include <wx/dcclient.h>

wxBEGIN_EVENT_TABLE(QuietSplitter, wxSplitterWindow)
    EVT_PAINT(QuietSplitter::OnPaint)
wxEND_EVENT_TABLE()

void QuietSplitter::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (!IsSplit() || HasFlag(wxSP_3DBORDER)) {
        DrawSash(dc);
        return;
    }
    const wxSize size = GetClientSize();
    const int at = GetSashPosition(), width = GetSashSize();
    const wxRect sash = GetSplitMode() == wxSPLIT_VERTICAL ? wxRect(at, 0, width, size.y)
                                                           : wxRect(0, at, size.x, width);
    if (GetUpdateRegion().Contains(sash) != wxOutRegion)
        DrawSash(dc);
}
