#pragma once
/// The chart's points: one series per number position, each point a time and a value; the
/// per-pixel-column reduction that keeps drawing fast, and the CSV form of the points.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// One series: times (milliseconds since the epoch, not decreasing) and values.
struct ChartSeries {
    std::vector<int64_t> t;
    std::vector<double> v;
    size_t Size() const { return t.size(); }
};

/// What one pixel column of a series shows: the extremes of its points, and the first and
/// last of them (to join the neighbouring columns).
struct ChartColumn {
    int x;        ///< the column, 0 at the left; the neighbours outside the range lie beyond
    double min;
    double max;
    double first;
    double last;
};

class ChartData {
public:
    /// Most series a line feeds; numbers after the last are left out.
    static constexpr size_t max_series = 16;

    /// Adds one line's values at `ms`: the first to series 1, and so on.
    void Add(int64_t ms, const std::vector<double>& values);
    void Clear();
    bool IsEmpty() const { return series.empty(); }
    size_t SeriesCount() const { return series.size(); }
    const ChartSeries& Series(size_t i) const { return series[i]; }
    /// Points in all series.
    size_t PointCount() const { return points; }
    /// The first and last time of any point; false when there is none.
    bool TimeRange(int64_t& first, int64_t& last) const;

    /// Reduces series `i`'s points in [t0, t1] to at most `width` columns, in order; the
    /// last point before t0 and the first after t1 come as columns of their own (x < 0 and
    /// x >= width) so that lines run on to the edges. `out` is replaced.
    void Decimate(size_t i, int64_t t0, int64_t t1, int width, std::vector<ChartColumn>& out) const;

    /// Each series' count and last value: "Series 1: 120 points, last 1.2345"; "; " between
    /// series, "No points" when there are none.
    std::string Describe() const;
    /// Writes the points as CSV: a header "time,Series 1,...", then a row per time with the
    /// time in local ISO 8601 with milliseconds and each series' value at that time (empty
    /// for a series without one); lines end with CR LF. Returns false when `write` does.
    template <typename Write>
    bool WriteCsv(Write write) const;

    /// A value as the CSV and the description write it: the shortest text that reads back
    /// as the same double.
    static std::string FormatValue(double value);
    /// A time as the CSV writes it ("2026-12-15T15:25:04.123", local time).
    static std::string FormatTime(int64_t ms);

private:
    std::vector<ChartSeries> series;
    size_t points = 0;
};

template <typename Write>
bool ChartData::WriteCsv(Write write) const
{
    std::string row = "time";
    for (size_t s = 0; s < series.size(); ++s)
        row += ",Series " + std::to_string(s + 1);
    row += "\r\n";
    std::vector<size_t> at(series.size(), 0);
    for (;;) {
        // The earliest time not written yet; every series with a point then gives it.
        bool any = false;
        int64_t when = 0;
        for (size_t s = 0; s < series.size(); ++s)
            if (at[s] < series[s].Size() && (!any || series[s].t[at[s]] < when)) {
                when = series[s].t[at[s]];
                any = true;
            }
        if (!any)
            break;
        if (row.size() > 60000) {
            if (!write(row))
                return false;
            row.clear();
        }
        row += FormatTime(when);
        for (size_t s = 0; s < series.size(); ++s) {
            row += ',';
            if (at[s] < series[s].Size() && series[s].t[at[s]] == when)
                row += FormatValue(series[s].v[at[s]++]);
        }
        row += "\r\n";
    }
    return write(row);
}
