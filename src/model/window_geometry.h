#pragma once
/// Keeps a stored window rectangle usable on the screens there are now.

#include <vector>

#include <wx/gdicmn.h>

/// The stored rectangle made to fit: at least `minimum`, at most the work area of the screen
/// it is on (or of the first screen when it is on none), and moved onto that screen.
wxRect FitWindowRect(const wxRect& stored, const std::vector<wxRect>& work_areas,
                     const wxSize& minimum);
