#include "model/window_geometry.h"

#include <algorithm>

wxRect FitWindowRect(const wxRect& stored, const std::vector<wxRect>& work_areas,
                     const wxSize& minimum)
{
    if (work_areas.empty()) // no screen to measure against: only the minimum holds
        return wxRect(stored.GetPosition(),
                      wxSize(std::max(stored.width, minimum.x), std::max(stored.height, minimum.y)));

    // The screen that shows most of the window, or the first one.
    const wxRect* area = &work_areas.front();
    long best = 0;
    for (const wxRect& a : work_areas) {
        const wxRect common = a.Intersect(stored);
        const long shown = common.IsEmpty() ? 0 : long(common.width) * common.height;
        if (shown > best) {
            best = shown;
            area = &a;
        }
    }

    wxRect fitted;
    fitted.width = std::max(minimum.x, std::min(stored.width, area->width));
    fitted.height = std::max(minimum.y, std::min(stored.height, area->height));
    // Keep the window wholly on that screen where it fits, its top-left corner always.
    fitted.x = std::max(area->x, std::min(stored.x, area->GetRight() + 1 - fitted.width));
    fitted.y = std::max(area->y, std::min(stored.y, area->GetBottom() + 1 - fitted.height));
    return fitted;
}
