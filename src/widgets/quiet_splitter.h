#pragma once
/// The splitter of the main window: the view above it is drawn many times a second, and
/// each of those drawings paints the splitter beneath it too.

#include <wx/splitter.h>

#include "widgets/cached_attributes.h"

/// A splitter that draws its sash (and border) only when they lie in the area being painted, and
/// asks the toolkit for its default colours and font once.
class QuietSplitter : public CachedAttributes<wxSplitterWindow> {
public:
    using CachedAttributes<wxSplitterWindow>::CachedAttributes;

private:
    void OnPaint(wxPaintEvent& event);

    wxDECLARE_EVENT_TABLE();
};
