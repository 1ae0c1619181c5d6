// Stored window rectangles are made to fit the screens there are now.
#include <ostream>

#include <gtest/gtest.h>

#include "model/window_geometry.h"

// Shows rectangles readably when a case fails.
void PrintTo(const wxRect& r, std::ostream* os)
{
    *os << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
}

namespace {

// Checks position and size together, since a size correction changes how far the rectangle must
// move to fit.
TEST(WindowGeometry, StoredRectangleIsKeptOnAScreenAndWithinItsWorkArea)
{
    const wxSize minimum(600, 300);
    const std::vector<wxRect> one = {wxRect(0, 0, 1280, 1000)};
    const std::vector<wxRect> two = {wxRect(0, 0, 1280, 1000), wxRect(1280, 0, 1920, 1080)};
    struct Case {
        const char* what;
        std::vector<wxRect> areas;
        wxRect stored;
        wxRect expected;
    };
    // For the rectangle hanging over the edge, x becomes 1280 - 800 = 480 and y becomes 1000 - 600
    // = 400, with the size kept. On the second screen a width of 3000 is cut to 1920, which forces
    // x back to 1280. The minimum wins over the work area: a 500x200 screen still yields 600x300.
    // Without any screen only the minimum size is applied and the position stays.
    const Case cases[] = {
        {"fits: unchanged", one, wxRect(100, 50, 800, 600), wxRect(100, 50, 800, 600)},
        {"far too wide and tall", one, wxRect(0, 0, 100000, 90000), wxRect(0, 0, 1280, 1000)},
        {"too small", one, wxRect(10, 10, 1, 1), wxRect(10, 10, 600, 300)},
        {"zero (first start)", one, wxRect(0, 0, 0, 0), wxRect(0, 0, 600, 300)},
        {"off every screen", one, wxRect(5000, -4000, 800, 600), wxRect(480, 0, 800, 600)},
        {"hangs over the edge", one, wxRect(1000, 900, 800, 600), wxRect(480, 400, 800, 600)},
        {"on the second screen", two, wxRect(1500, 100, 1600, 900), wxRect(1500, 100, 1600, 900)},
        {"wider than the second screen", two, wxRect(1400, 0, 3000, 900),
         wxRect(1280, 0, 1920, 900)},
        {"screen smaller than the minimum", {wxRect(0, 0, 500, 200)}, wxRect(0, 0, 800, 600),
         wxRect(0, 0, 600, 300)},
        {"no screen known", {}, wxRect(20, 30, 100, 100), wxRect(20, 30, 600, 300)},
    };
    // EXPECT_EQ lets the remaining cases run after a mismatch, and the case's text tells which one
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(FitWindowRect(c.stored, c.areas, minimum), c.expected) << c.what;
}

} // namespace
