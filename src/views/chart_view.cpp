/*
 * Plots the series held in `data` against time and handles the mouse that moves the window over
 * them. Received bytes go through `numbers` into lines and on into `data`; RefreshIfChanged then
 * asks for a repaint, so many AddData calls can share one drawing. Draw takes the time window from
 * GetWindow, reduces each series to pixel columns, derives the value range from them and hands one
 * PlotScale to the axes and series. While following, the window comes from the last point and
 * `span`; while paused, from view_t0 and view_t1. Zooming writes to whichever is in use, and
 * panning switches to the latter.
 */
#include "views/chart_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/settings.h>

#include "widgets/accessible.h"

wxDEFINE_EVENT(wxEVT_CHART_FOLLOWING, wxCommandEvent);

namespace {

/// Distinct series colours, repeated beyond the eighth series.
const wxColour series_colours[] = {
    wxColour(0x1F, 0x77, 0xB4), wxColour(0xD6, 0x27, 0x28), wxColour(0x2C, 0xA0, 0x2C),
    wxColour(0xFF, 0x7F, 0x0E), wxColour(0x94, 0x67, 0xBD), wxColour(0x8C, 0x56, 0x4B),
    wxColour(0xE3, 0x77, 0xC2), wxColour(0x17, 0xBE, 0xCF),
};

const wxColour& SeriesColour(size_t i)
{
    return series_colours[i % (sizeof series_colours / sizeof series_colours[0])];
}

/// Narrowest window the wheel zooms to, in ms.
constexpr int64_t narrowest_span = 20;
/// Series with at most this many points in view get a dot at each point.
constexpr size_t dotted_points = 120;

/// "hh:mm:ss", with ".mmm" when `milliseconds`, in local time.
wxString ClockText(int64_t ms, bool milliseconds)
{
    // Rounds down before the epoch too, so that the milliseconds left over stay within 0 to 999:
    // -1 ms gives second -1 and ".999", where plain division would give second 0 and -1.
    const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    if (milliseconds)
        return wxString::Format("%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                                static_cast<int>(ms - seconds * 1000));
    return wxString::Format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

/// The window's UTC offset in ms at time `ms`, so that time ticks fall on local whole units.
int64_t LocalOffsetMs(int64_t ms)
{
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_gmtoff counts seconds east of UTC: 3600 for UTC+1 becomes 3600000.
    return static_cast<int64_t>(local.tm_gmtoff) * 1000;
}

/// Widens the extremes in view a little (or to a range at all when they are equal) so that no
/// point lies on the plot's edge; [-1, 1] when nothing is in view.
void PadRange(double& lo, double& hi)
{
    // Written as a negation so that NaN lands here too, along with the infinities (lo above hi)
    // that callers start from and keep when they find no point.
    if (!(hi >= lo)) {
        lo = -1;
        hi = 1;
    } else if (hi == lo) {
        // A tenth of the value on either side: 50 gives [45, 55]. Zero has no tenth to add, so it
        // gives [-1, 1].
        const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
        lo -= pad;
        hi += pad;
    } else {
        const double pad = (hi - lo) * 0.05;
        lo -= pad;
        hi += pad;
    }
}

} // namespace

// The rough step, range / most, is rounded up to 1, 2, 5 or 10 times its power of ten, and the
// ticks are the multiples of that step within the range. For [-0.5, 10.5] and most = 5, rough is
// 2.2 and power 1, so the step is 5 and the ticks are 0, 5 and 10. An empty or non-finite range
// leaves no ticks and step 0.
void NiceTicks(double lo, double hi, int most, std::vector<double>& ticks, double& step)
{
    ticks.clear();
    step = 0;
    if (!(hi > lo) || most < 1 || !std::isfinite(hi - lo))
        return;
    const double rough = (hi - lo) / most;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Stays when rough lies above 5 * power: 7 gives a step of 10.
    step = 10 * power;
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= rough) {
            step = m * power;
            break;
        }
    // The 1e-9 of a step, here and in the loop, keeps a tick on the range's edge that rounding has
    // put just outside. Multiplying a whole k, not adding up steps, stops errors from piling up,
    // and a tick at zero is stored as plain 0.0 so that no label reads "-0".
    const double first = std::ceil(lo / step - 1e-9);
    for (double k = first; k * step <= hi + step * 1e-9 && ticks.size() < size_t(most) + 1; ++k)
        ticks.push_back(std::fabs(k) < 1e-9 ? 0.0 : k * step);
}

// Takes the first step that fits into the span at most `most` times: 60000 ms with most = 7 passes
// over 5000 (12 times) and gives 10000 (6 times).
int64_t NiceTimeStep(int64_t span, int most)
{
    static const int64_t steps[] = {
        1,      2,      5,       10,      20,      50,       100,      200,     500,
        1000,   2000,   5000,    10000,   15000,   30000,    60000,    120000,  300000,
        600000, 900000, 1800000, 3600000, 7200000, 10800000, 21600000, 43200000, 86400000,
    };
    for (int64_t s : steps)
        if (span / s <= most)
            return s;
    // Past the table the step is a number of whole days; the + 1 makes up for the division
    // rounding down. 100 days with most = 7 give 100 / 7 + 1 = 15 days.
    const int64_t day = 86400000;
    return day * (span / day / std::max(most, 1) + 1);
}

wxString TickLabel(double value, double step)
{
    // Judging by the larger of the two keeps the tick at 0 in the style its step calls for: with
    // step 0.5 it reads "0.0".
    const double size = std::max(std::fabs(value), step);
    if (size >= 1e6 || (size < 1e-4 && size > 0))
        return wxString::Format("%.3g", value);
    // As many decimals as the step needs: 0.05 gives ceil(1.30) = 2. Taking off 1e-9 stops a step
    // such as 0.01 from getting one decimal more through rounding in log10.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return wxString::Format("%.*f", std::min(decimals, 10), value);
}

wxBEGIN_EVENT_TABLE(ChartView, wxWindow)
    EVT_PAINT(ChartView::OnPaint)
    EVT_SIZE(ChartView::OnSize)
    EVT_MOUSEWHEEL(ChartView::OnWheel)
    EVT_LEFT_DOWN(ChartView::OnLeftDown)
    EVT_LEFT_UP(ChartView::OnLeftUp)
    EVT_MOTION(ChartView::OnMotion)
    EVT_LEAVE_WINDOW(ChartView::OnLeave)
    EVT_LEFT_DCLICK(ChartView::OnDoubleClick)
    EVT_MOUSE_CAPTURE_LOST(ChartView::OnCaptureLost)
wxEND_EVENT_TABLE()

ChartView::ChartView(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(320, 200), wxFULL_REPAINT_ON_RESIZE, "chart")
{
    // wxAutoBufferedPaintDC in OnPaint needs this style: the background is not erased first, and
    // Draw fills the whole window itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(200, 120));
    SetAccessibleRole(this, AccessibleRole::chart);
    SetAccessibleName(this, "Chart");
    SetToolTip("Wheel: zoom the time axis; drag: scroll back; double-click: follow the newest");
    UpdateDescription();
}

void ChartView::AddData(const char* bytes, size_t n, int64_t ms)
{
    // Feed appends, so lines left from the last call would become points a second time.
    lines.clear();
    numbers.Feed(bytes, n, ms, lines);
    for (const LineNumbers::Line& line : lines)
        data.Add(line.ms, line.values);
    // Bytes that complete no line with numbers leave the flag alone and so cause no redraw.
    if (!lines.empty())
        changed = true;
}

void ChartView::RefreshIfChanged()
{
    if (!changed)
        return;
    // Dropped even while the window is hidden, since showing it brings a paint of its own. The
    // description is renewed in both cases.
    changed = false;
    UpdateDescription();
    // Points outside a window that stays put change nothing that is seen but the legend;
    // the drawing is cheap enough to redo whole.
    if (IsShownOnScreen())
        Refresh(false);
}

// Goes back to following with all points in view, but keeps the pick. The parent is told just when
// the chart was paused, and `changed` can be dropped because the repaint is asked for here.
void ChartView::Clear()
{
    data.Clear();
    numbers.Clear();
    changed = false;
    span = 0;
    if (!following) {
        following = true;
        SayFollowing();
    }
    UpdateDescription();
    Refresh(false);
}

// Points already in `data` stay as they are, so after a change a series can hold values from both
// choices until Clear.
void ChartView::SetPick(const NumberPick& pick)
{
    numbers.SetPick(pick);
}

void ChartView::SetFollowing(bool follow)
{
    if (follow == following)
        return;
    // Has to run before `following` changes: GetWindow still works out the followed window here,
    // and would afterwards hand back the old view_t0 and view_t1.
    if (!follow) {
        // Stays on what it shows now.
        GetWindow(view_t0, view_t1);
    } else if (view_t1 > view_t0) {
        span = view_t1 - view_t0; // the width chosen goes on
    }
    following = follow;
    SayFollowing();
    Refresh(false);
}

// The handlers run before this returns, so `following` must already hold its new value when it is
// called.
void ChartView::SayFollowing()
{
    wxCommandEvent event(wxEVT_CHART_FOLLOWING, GetId());
    event.SetEventObject(this);
    event.SetInt(following ? 1 : 0);
    ProcessWindowEvent(event);
}

// With no points it returns false and leaves t0 and t1 unset, so callers must check the result.
// Following with a last point at 100000 and a span of 20000 gives [80000, 100000], even if the
// first point came later than 80000.
bool ChartView::GetWindow(int64_t& t0, int64_t& t1) const
{
    int64_t first = 0, last = 0;
    if (!data.TimeRange(first, last))
        return false;
    if (!following) {
        t0 = view_t0;
        t1 = view_t1;
    } else if (span > 0) {
        t1 = last;
        t0 = last - span;
    } else {
        t0 = first;
        t1 = last;
    }
    // The window becomes the second that ends at that instant. From here on t1 > t0 holds, which
    // the divisions by t1 - t0 in ReadOutAt and DrawAxes rely on.
    if (t1 <= t0) // one instant: a second around it
        t0 = t1 - 1000;
    return true;
}

void ChartView::ZoomAt(int64_t at, double factor)
{
    int64_t t0, t1;
    if (!GetWindow(t0, t1) || !(factor > 0))
        return;
    const int64_t width = t1 - t0;
    const int64_t new_width =
        std::max<int64_t>(narrowest_span, static_cast<int64_t>(std::llround(width * factor)));
    if (following) {
        // `at` plays no part here; the new span takes effect the next time GetWindow runs.
        span = new_width; // the right edge stays on the newest point
    } else {
        at = std::min(std::max(at, t0), t1);
        // The time under the pointer keeps its place across the plot. Window [0, 1000], at = 250
        // and factor 0.8: the share is 0.25 and the new width 800, so the window becomes [50, 850]
        // and 250 is still a quarter of the way in.
        const double share = width > 0 ? static_cast<double>(at - t0) / width : 1.0;
        view_t0 = at - static_cast<int64_t>(std::llround(share * new_width));
        view_t1 = view_t0 + new_width;
    }
    Refresh(false);
}

void ChartView::PanBy(int pixels)
{
    int64_t t0, t1;
    // A move of no pixels must not pause a chart that follows.
    if (!GetWindow(t0, t1) || pixels == 0)
        return;
    const int width = std::max(1, PlotArea().width);
    // Pixels become time at the current scale: in a window of 60000 ms on a plot 600 pixels wide,
    // 10 pixels to the right move the window 1000 ms back.
    const int64_t shift = static_cast<int64_t>(std::llround(double(t1 - t0) * pixels / width));
    if (following) {
        following = false;
        SayFollowing();
    }
    view_t0 = t0 - shift;
    view_t1 = t1 - shift;
    Refresh(false);
}

// The margins hold the value labels on the left, the legend above and the time labels below. At
// least one pixel is kept each way because other methods divide by the width.
wxRect ChartView::PlotArea() const
{
    const wxSize size = GetClientSize();
    const int left = 64, right = 10, top = 24, bottom = 22;
    return wxRect(left, top, std::max(1, size.x - left - right),
                  std::max(1, size.y - top - bottom));
}

// The inverse of the time ticks' placement in DrawAxes. An x beside the plot gives a time outside
// the window, which ZoomAt pulls back in while paused.
int64_t ChartView::TimeAt(int x) const
{
    int64_t t0, t1;
    if (!GetWindow(t0, t1))
        return 0;
    const wxRect area = PlotArea();
    return t0 + static_cast<int64_t>(std::llround(double(t1 - t0) * (x - area.x) / area.width));
}

wxString ChartView::ReadOutAt(const wxPoint& pos) const
{
    int64_t t0, t1;
    if (!GetWindow(t0, t1))
        return wxString();
    const wxRect area = PlotArea();
    if (!area.Contains(pos))
        return wxString();
    // The nearest point in time of each series, then the nearest of those on the screen.
    const int64_t at = TimeAt(pos.x);
    // The value range is built from the stored entries in view and padded as in Draw, so that
    // distances can be measured in pixels on a matching scale.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (size_t s = 0; s < data.SeriesCount(); ++s) {
        const ChartSeries& series = data.Series(s);
        for (size_t k = data.EntryFrom(s, t0); k < series.Held() && series.At(k).t_first <= t1; ++k) {
            lo = std::min(lo, series.At(k).min);
            hi = std::max(hi, series.At(k).max);
        }
    }
    if (!(hi >= lo))
        return wxString();
    PadRange(lo, hi);
    double best = std::numeric_limits<double>::infinity();
    wxString text;
    auto consider = [&](size_t s, int64_t t, double v) {
        if (t < t0 || t > t1)
            return;
        // Time and value have no common unit, so both differences are turned into pixels. The
        // squared distance is enough for comparing, and on a tie the point met first stays.
        const double dx = double(t - at) / double(t1 - t0) * area.width;
        const double y = area.GetBottom() - (v - lo) / (hi - lo) * (area.height - 1);
        const double d = dx * dx + (y - pos.y) * (y - pos.y);
        if (d < best) {
            best = d;
            text = wxString::Format("%s  Series %zu: %s", ClockText(t, true), s + 1,
                                    ChartData::FormatValue(v));
        }
    };
    for (size_t s = 0; s < data.SeriesCount(); ++s) {
        const ChartSeries& series = data.Series(s);
        const size_t k = data.EntryFrom(s, at);
        // The entry before `at` can be nearer than the one found. With k = 0, k - 1 wraps round to
        // the largest size_t, and the check against Held() skips it.
        for (size_t i : {k, k - 1}) {
            if (i >= series.Held())
                continue;
            // A stretch of older points offers its first and last value where they are, and
            // its extremes half way.
            const ChartStretch e = series.At(i);
            const int64_t middle = e.t_first + (e.t_last - e.t_first) / 2;
            consider(s, e.t_first, e.first);
            if (e.t_last != e.t_first) {
                consider(s, middle, e.min);
                consider(s, middle, e.max);
                consider(s, e.t_last, e.last);
            }
        }
    }
    return text;
}

void ChartView::UpdateDescription()
{
    const wxString now = wxString::FromUTF8(data.Describe());
    // An unchanged text is not passed on, which spares assistive tools repeated notices.
    if (now == description)
        return;
    description = now;
    SetAccessibleDescription(this, description);
}

void ChartView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

// The text alone is the key, so `dc` must already have the GUI font set, as Draw does before it
// measures anything.
wxSize ChartView::Extent(wxDC& dc, const wxString& text)
{
    auto it = extents.find(text);
    if (it != extents.end())
        return it->second;
    if (extents.size() >= 512) // time labels change as the chart moves on
        extents.clear();
    return extents.emplace(text, dc.GetTextExtent(text)).first->second;
}

void ChartView::Label(wxDC& dc, const wxString& text, const wxColour& colour, int x, int y)
{
    // Uses the same GUI font that Draw sets in the dc; otherwise the sizes from Extent would not
    // fit the drawn text.
    if (!painter)
        painter = std::make_unique<TextPainter>(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    // The buffer needs a name: data() has to stay valid until the painter is done.
    const wxScopedCharBuffer bytes = text.utf8_str();
    painter->Draw(dc, bytes.data(), bytes.length(), colour, x, y);
}

// `hi` falls on the plot's top row and `lo` on its bottom row: with top 24 and height 101 the
// bottom is 124, so lo gives 124 and hi gives 124 - 100 = 24. Needs hi > lo, which PadRange sees
// to. Holding y to a million either way keeps lround's result within an int.
int ChartView::PlotScale::Y(double v) const
{
    const double y = area.GetBottom() - (v - lo) / (hi - lo) * (area.height - 1);
    return static_cast<int>(std::lround(std::max(-1e6, std::min(1e6, y))));
}

// The order is the layering: grid and labels first, the series over them, then the legend, and the
// read-out on top. The range has to be padded before the axes, since ticks and points share the
// scale.
void ChartView::Draw(wxDC& dc)
{
    ++draw_count;
    const wxSize size = GetClientSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    PlotScale scale;
    scale.area = PlotArea();
    dc.SetPen(wxPen(wxColour(0xA0, 0xA0, 0xA0)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(wxRect(scale.area).Inflate(1));
    if (!GetWindow(scale.t0, scale.t1)) {
        const wxString empty = "No numbers received yet";
        const wxSize extent = Extent(dc, empty);
        Label(dc, empty, wxColour(0x60, 0x60, 0x60), (size.x - extent.x) / 2, (size.y - extent.y) / 2);
        return;
    }

    // The extremes in view, from the columns each series reduces to.
    scale.lo = std::numeric_limits<double>::infinity();
    // If no column lies in view, both keep their infinities and PadRange turns them into [-1, 1].
    scale.hi = -scale.lo;
    columns.resize(data.SeriesCount());
    for (size_t s = 0; s < data.SeriesCount(); ++s) {
        data.Decimate(s, scale.t0, scale.t1, scale.area.width, columns[s]);
        // Columns beside the plot do not count for the range, though DrawSeries still uses them to
        // lead the line to the edge.
        for (const ChartColumn& c : columns[s])
            if (c.x >= 0 && c.x < scale.area.width) {
                scale.lo = std::min(scale.lo, c.min);
                scale.hi = std::max(scale.hi, c.max);
            }
    }
    PadRange(scale.lo, scale.hi);
    DrawAxes(dc, scale);
    DrawSeries(dc, scale);
    DrawLegend(dc, scale.area);
    DrawReadOut(dc, scale.area);
}

void ChartView::DrawAxes(wxDC& dc, const PlotScale& scale)
{
    const wxRect& area = scale.area;
    const int64_t t0 = scale.t0, t1 = scale.t1;
    // Y ticks and grid.
    std::vector<double> ticks;
    double step = 0;
    // About one tick for each 40 pixels of height, at least 2: a height of 200 asks for 5.
    NiceTicks(scale.lo, scale.hi, std::max(2, area.height / 40), ticks, step);
    // The grid's lines are stroked as one path where the context allows it.
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    wxGraphicsPath grid = gc ? gc->CreatePath() : wxGraphicsPath();
    const wxPen gridPen(wxColour(0xE8, 0xE8, 0xE8));
    // With a graphics context the lines are just collected, and appear when the path is stroked at
    // the end. The labels lie outside the plot, so the late grid does not cover them.
    auto gridLine = [&](int x1, int y1, int x2, int y2) {
        if (gc) {
            grid.MoveToPoint(x1, y1);
            grid.AddLineToPoint(x2, y2);
        } else {
            dc.SetPen(gridPen);
            dc.DrawLine(x1, y1, x2, y2);
        }
    };
    for (double v : ticks) {
        const int y = scale.Y(v);
        gridLine(area.x, y, area.GetRight(), y);
        const wxString label = TickLabel(v, step);
        const wxSize extent = Extent(dc, label);
        Label(dc, label, wxColour(0x40, 0x40, 0x40), area.x - extent.x - 6, y - extent.y / 2);
    }
    // Time ticks on local whole units.
    const int64_t time_step = NiceTimeStep(t1 - t0, std::max(1, area.width / 90));
    // One offset, the one at the window's end, serves all ticks, so their spacing stays even.
    const int64_t offset = LocalOffsetMs(t1);
    // Shifting to local time before rounding puts day ticks on local midnight, not UTC midnight.
    // The division rounds down, so the first tick can lie before the window: with offset 0, t0 =
    // 12345 and step 5000 give 10000, and the next line but one moves it to 15000.
    int64_t tick = ((t0 + offset) / time_step) * time_step - offset;
    if (tick < t0)
        tick += time_step;
    const int width = GetClientSize().x;
    for (; tick <= t1; tick += time_step) {
        const int x = area.x + static_cast<int>(std::llround(double(tick - t0) / (t1 - t0) * area.width));
        gridLine(x, area.y, x, area.GetBottom());
        const wxString label = ClockText(tick, time_step < 1000);
        const wxSize extent = Extent(dc, label);
        if (x + extent.x / 2 < width) // a label the right edge would cut is left out
            Label(dc, label, wxColour(0x40, 0x40, 0x40), x - extent.x / 2, area.GetBottom() + 4);
    }

    if (gc) {
        gc->SetPen(gridPen);
        gc->StrokePath(grid);
    }
}

void ChartView::DrawSeries(wxDC& dc, const PlotScale& scale)
{
    const wxRect& area = scale.area;
    auto x_of = [&](int column) { return area.x + column; };
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    // The series: each pixel column from its first through its extremes to its last point.
    dc.SetClippingRegion(area);
    for (size_t s = 0; s < data.SeriesCount(); ++s) {
        if (columns[s].empty())
            continue;
        polyline.clear();
        size_t shown = 0;
        for (const ChartColumn& c : columns[s]) {
            // Columns beside the plot are held just past its edges, so the line runs on to the
            // border and the clipping hides the rest.
            const int x = x_of(std::max(-2, std::min(area.width + 1, c.x)));
            polyline.emplace_back(x, scale.Y(c.first));
            if (c.min != c.max) {
                // Visiting the extremes in the direction of the column's change avoids needless
                // strokes back and forth: first 2, min 1, max 5, last 4 is drawn as 2, 1, 5, 4,
                // and a falling column goes to its max first.
                const bool rising = c.last >= c.first;
                polyline.emplace_back(x, scale.Y(rising ? c.min : c.max));
                polyline.emplace_back(x, scale.Y(rising ? c.max : c.min));
            }
            polyline.emplace_back(x, scale.Y(c.last));
            ++shown;
        }
        dc.SetPen(wxPen(SeriesColour(s), 2));
        if (polyline.size() >= 2)
            dc.DrawLines(static_cast<int>(polyline.size()), polyline.data());
        if (shown <= dotted_points || polyline.size() == 1) {
            // The dots of a series are one shape: filled at once, not each on its own.
            wxGraphicsPath dots = gc ? gc->CreatePath() : wxGraphicsPath();
            dc.SetBrush(wxBrush(SeriesColour(s)));
            dc.SetPen(*wxTRANSPARENT_PEN);
            // A column whose values differ gets no dot, as its vertical stroke already shows it.
            for (const ChartColumn& c : columns[s])
                if (c.x >= 0 && c.x < area.width && c.min == c.max) {
                    if (gc)
                        dots.AddCircle(x_of(c.x), scale.Y(c.first), 3);
                    else
                        dc.DrawCircle(x_of(c.x), scale.Y(c.first), 3);
                }
            if (gc) {
                gc->SetPen(*wxTRANSPARENT_PEN);
                gc->SetBrush(wxBrush(SeriesColour(s)));
                gc->FillPath(dots);
            }
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
        }
    }
    // The legend lies above the plot and would be cut off if the clipping stayed.
    dc.DestroyClippingRegion();
}

void ChartView::DrawLegend(wxDC& dc, const wxRect& area)
{
    // Above the plot: each series' colour and name, and whether the chart follows.
    int x = area.x;
    for (size_t s = 0; s < data.SeriesCount(); ++s) {
        const wxString name = wxString::Format("Series %zu", s + 1);
        dc.SetPen(wxPen(SeriesColour(s), 3));
        dc.DrawLine(x, 12, x + 14, 12);
        Label(dc, name, *wxBLACK, x + 18, 12 - Extent(dc, name).y / 2);
        // The colour stroke with its gap takes 18 pixels, then comes the name and 12 pixels before
        // the next series.
        x += 18 + Extent(dc, name).x + 12;
    }
    const wxString mode = following ? wxString() : wxString("paused (double-click follows)");
    // Set against the right edge, but pushed further right when the series names already reach
    // that far.
    if (!mode.empty())
        Label(dc, mode, wxColour(0x60, 0x60, 0x60), std::max(x, GetClientSize().x - Extent(dc, mode).x - 10),
                    12 - Extent(dc, mode).y / 2);
}

void ChartView::DrawReadOut(wxDC& dc, const wxRect& area)
{
    // The point nearest the pointer, in a box at the plot's top right, and a line under it.
    const wxString readout = ReadOutAt(pointer);
    if (readout.empty())
        return;
    const wxSize extent = Extent(dc, readout);
    const wxRect box(area.GetRight() - extent.x - 8, area.y + 2, extent.x + 6, extent.y + 2);
    dc.SetPen(wxPen(wxColour(0xA0, 0xA0, 0xA0)));
    dc.SetBrush(wxBrush(wxColour(0xFF, 0xFF, 0xE0)));
    dc.DrawRectangle(box);
    Label(dc, readout, *wxBLACK, box.x + 3, box.y + 1);
    dc.SetPen(wxPen(wxColour(0x80, 0x80, 0x80), 1, wxPENSTYLE_DOT));
    dc.DrawLine(pointer.x, area.y, pointer.x, area.GetBottom());
}

void ChartView::OnSize(wxSizeEvent& event)
{
    Refresh(false);
    event.Skip();
}

void ChartView::OnWheel(wxMouseEvent& event)
{
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelRotation() == 0)
        return;
    // Up zooms in around the pointer's time, down out.
    const double notches = double(event.GetWheelRotation()) / std::max(1, event.GetWheelDelta());
    // One notch up multiplies the width by 0.8, two by 0.64, and one down by 1.25, so equal turns
    // up and down cancel out but for rounding. Parts of a notch from fine wheels count in
    // proportion.
    ZoomAt(TimeAt(event.GetX()), std::pow(0.8, notches));
}

void ChartView::OnLeftDown(wxMouseEvent& event)
{
    dragging = true;
    drag_x = event.GetX();
    // With the capture a drag goes on beyond the window's edge. Skipping the event afterwards lets
    // the default handling, such as taking the focus, still happen.
    if (!HasCapture())
        CaptureMouse();
    event.Skip();
}

void ChartView::OnLeftUp(wxMouseEvent&)
{
    dragging = false;
    // The capture may already have been lost, and releasing one that is not held is an error in
    // wxWidgets.
    if (HasCapture())
        ReleaseMouse();
}

// wxWidgets demands this handler from windows that capture the mouse. The capture is already gone,
// so there is nothing to release.
void ChartView::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    dragging = false;
}

void ChartView::OnMotion(wxMouseEvent& event)
{
    if (dragging && event.LeftIsDown()) {
        PanBy(event.GetX() - drag_x);
        // Moved along each time, so that the next event pans by its own distance and not by the
        // whole drag again.
        drag_x = event.GetX();
    }
    pointer = event.GetPosition();
    // Needed without a drag too, because the read-out goes with the pointer.
    Refresh(false);
}

void ChartView::OnLeave(wxMouseEvent&)
{
    pointer = wxPoint(-1, -1);
    Refresh(false);
}

void ChartView::OnDoubleClick(wxMouseEvent&)
{
    SetFollowing(true);
}
