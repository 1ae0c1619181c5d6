#pragma once
/// The chart of received numbers: a small self-drawn window that plots each series against
/// its arrival time, follows the newest points or stays where the user scrolled, zooms with
/// the wheel, pans by dragging and reads out the point under the pointer.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <wx/window.h>

#include "views/chart_data.h"
#include "views/chart_numbers.h"
#include "views/text_painter.h"

/// Sent (with the int 1 or 0) when the chart starts or stops following the newest points.
wxDECLARE_EVENT(wxEVT_CHART_FOLLOWING, wxCommandEvent);

/// Evenly spaced, readable tick values (1, 2 or 5 times a power of ten) covering [lo, hi]
/// with at most `most` ticks; `step` gets their distance. Empty when the range is empty.
void NiceTicks(double lo, double hi, int most, std::vector<double>& ticks, double& step);
/// The distance of time ticks (ms) that gives at most `most` ticks over `span` ms.
int64_t NiceTimeStep(int64_t span, int most);
/// A tick value as the axis writes it: as short as the step allows ("0.25", "1e+06").
wxString TickLabel(double value, double step);

class ChartView : public wxWindow {
public:
    ChartView(wxWindow* parent, wxWindowID id = wxID_ANY);

    /// Takes received bytes that arrived at `ms` (ms since the epoch): the numbers of the
    /// lines they complete become points. Nothing is drawn until RefreshIfChanged.
    void AddData(const char* bytes, size_t n, int64_t ms);
    /// Draws again when points came since the last drawing; otherwise nothing at all.
    void RefreshIfChanged();
    /// Forgets every point (and the line begun).
    void Clear();
    /// Which numbers of a line feed the series, from the next line on.
    void SetPick(const NumberPick& pick);
    const NumberPick& GetPick() const { return numbers.GetPick(); }
    /// On: only the lines that answer a poll become points (ExpectAnswer); off: every line.
    void SetAnswersOnly(bool on) { numbers.SetAnswersOnly(on); }
    bool GetAnswersOnly() const { return numbers.GetAnswersOnly(); }
    /// A poll went out at `ms` (ms since the epoch): the line that answers it is charted.
    void ExpectAnswer(int64_t ms) { numbers.ExpectAnswer(ms); }

    /// Follows the newest points (the window ends at the last one) or stays put.
    void SetFollowing(bool follow);
    bool IsFollowing() const { return following; }
    /// The time window shown, in ms since the epoch; false when there are no points.
    bool GetWindow(int64_t& t0, int64_t& t1) const;
    /// Narrows (factor < 1) or widens the window around time `at`; following goes on.
    void ZoomAt(int64_t at, double factor);
    /// Moves the window by `pixels` to the right (older points come in); stops following.
    void PanBy(int pixels);

    /// The nearest point to window position `pos`: its time and value ("12:00:01.234
    /// Series 1: 1.2345"), empty when there is none.
    wxString ReadOutAt(const wxPoint& pos) const;
    /// What assistive tools are told: each series' count and last value.
    wxString GetDescription() const { return description; }
    const ChartData& GetData() const { return data; }
    /// How often the chart was drawn (tests check that nothing new draws nothing).
    long GetDrawCount() const { return draw_count; }
    /// The area the points are drawn in.
    wxRect PlotArea() const;
    /// Draws the chart into `dc` of the window's size (the paint handler and benchmarks).
    void Draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    /// The time at window x.
    int64_t TimeAt(int x) const;
    /// Tells the parent whether the chart follows.
    void SayFollowing();
    /// Gives assistive tools the series' counts and last values.
    void UpdateDescription();

    /// Where a drawing puts its points: the plot area, the times and values it spans.
    struct PlotScale {
        wxRect area;
        int64_t t0 = 0, t1 = 0;
        double lo = 0, hi = 0;
        /// The window y of value `v` (far outside values held to a drawable range).
        int Y(double v) const;
    };
    /// The value and time ticks, their labels and the grid.
    void DrawAxes(wxDC& dc, const PlotScale& scale);
    /// Each series' line through its columns, and dots where points are few.
    void DrawSeries(wxDC& dc, const PlotScale& scale);
    /// Each series' colour and name above the plot, and "paused" while not following.
    void DrawLegend(wxDC& dc, const wxRect& area);
    /// The value of the point nearest the pointer.
    void DrawReadOut(wxDC& dc, const wxRect& area);

    ChartData data;
    LineNumbers numbers;
    std::vector<LineNumbers::Line> lines; ///< reused by AddData
    std::vector<std::vector<ChartColumn>> columns; ///< each series' columns, reused by Draw
    std::vector<wxPoint> polyline;        ///< reused by Draw
    /// The sizes of the labels drawn lately: measuring a text costs as much as drawing it.
    std::unordered_map<wxString, wxSize> extents;
    /// The size of `text` in the chart's font, measured once.
    wxSize Extent(wxDC& dc, const wxString& text);
    /// Draws a label in `colour` with its top left corner at (x, y).
    void Label(wxDC& dc, const wxString& text, const wxColour& colour, int x, int y);
    std::unique_ptr<TextPainter> painter; ///< the labels' reused text layout
    bool changed = false;   ///< points came since the last drawing
    bool following = true;
    int64_t span = 0;       ///< width of the window in ms while following; 0: all points
    int64_t view_t0 = 0, view_t1 = 0; ///< the window while not following
    bool dragging = false;
    int drag_x = 0;
    wxPoint pointer{-1, -1}; ///< where the pointer is over the chart, for the read-out
    wxString description;
    long draw_count = 0;

    wxDECLARE_EVENT_TABLE();
};
