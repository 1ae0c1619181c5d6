#include "views/data_view.h"

#include <wx/scrolbar.h>
#include <wx/sizer.h>

#include "views/data_win.h"
#include "views/page_layout.h"

wxBEGIN_EVENT_TABLE(wxDView, wxPanel)
    EVT_SCROLL(wxDView::OnScroll)
wxEND_EVENT_TABLE()

wxDView::wxDView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                 const ColourRule* rules, long style)
    : wxPanel(parent, id, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      buffer(new DataBuffer)
{
    buffer->Reset(65536, 0);
    dataWin = new wxDataWin(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, buffer.get(),
                            rules, style);
    scrollBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxSB_VERTICAL, wxDefaultValidator, "scrollBar");
    scrollBar->SetScrollbar(0, 1, 1, 1);
    scrollBar->Enable(!dataWin->GetAutoScroll());
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(dataWin, 1, wxEXPAND | wxALL, 0);
    sizer->Add(scrollBar, 0, wxEXPAND | wxTOP | wxBOTTOM, 0);
    SetSizer(sizer);
    SetAutoLayout(true);
}

wxDView::~wxDView()
{
    // The data window points into the store: let it go first.
    DestroyChildren();
}

void wxDView::AppendData(const void* bytes, size_t count)
{
    buffer->Append(bytes, count);
}

void wxDView::ClearData()
{
    buffer->Reset(buffer->GetInitialSize(), buffer->GetGrowStep());
    dataWin->ResetTop();
    RefreshView();
}

void wxDView::RefreshView()
{
    dataWin->Redraw();
    UpdateScrollBar();
}

void wxDView::SetViewMode(int mode)
{
    dataWin->SetMode(mode);
}

void wxDView::SetAutoScroll(bool on)
{
    scrollBar->Enable(!on);
    dataWin->SetAutoScroll(on);
}

void wxDView::UpdateScrollBar()
{
    ScrollBarSetting s = ComputeScrollBar(dataWin->GetMode(), buffer->GetLength(),
                                          GetLineCount(), dataWin->GetColumns(),
                                          dataWin->GetRows(), dataWin->GetAutoScroll(),
                                          scrollBar->GetThumbPosition());
    scrollBar->SetScrollbar(s.position, s.thumbSize, s.range, s.pageSize, true);
}

void wxDView::OnScroll(wxScrollEvent& event)
{
    dataWin->ScrollToLine(static_cast<uint64_t>(event.GetPosition()) * dataWin->BytesPerLine());
}
