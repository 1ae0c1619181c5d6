#pragma once
/// The chart's points: one series per number position, each point a time and a value; the
/// per-pixel-column reduction that keeps drawing fast, and the CSV form of the points.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "views/spill_file.h"

/// Points of a series reduced to what drawing them needs: their first and last time, their
/// extremes, their first and last value, and where the file of every point has them. A single
/// point has all times, values and places alike.
struct ChartStretch {
    int64_t t_first;
    int64_t t_last;
    double min;
    double max;
    double first;
    double last;
    uint64_t first_record; ///< the first point's number in the file of every point
    uint64_t last_record;  ///< the last point's
};

/// One series as memory holds it: the older points reduced to stretches of equal time, the
/// newest points each as it came. Times (milliseconds since the epoch) never decrease.
struct ChartSeries {
    std::vector<ChartStretch> old; ///< the older points, a stretch per stretch_ms of time
    int64_t stretch_ms = 1;        ///< the time each of `old` covers (aligned to multiples)
    std::vector<int64_t> t;        ///< the newest points' times
    std::vector<double> v;         ///< and their values
    std::vector<uint64_t> record;  ///< and their numbers in the file of every point
    uint64_t count = 0;            ///< points since the chart was cleared
    /// Points since the chart was cleared.
    size_t Size() const { return static_cast<size_t>(count); }
    /// Entries held in memory (stretches and points).
    size_t Held() const { return old.size() + t.size(); }
    /// Entry k of the series in time order: the stretches, then the points.
    ChartStretch At(size_t k) const
    {
        if (k < old.size())
            return old[k];
        const size_t i = k - old.size();
        return ChartStretch{t[i], t[i], v[i], v[i], v[i], v[i], record[i], record[i]};
    }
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
    /// Newest points a series keeps in memory each as it came (between half this and this).
    static constexpr size_t full_points = size_t(1) << 15;
    /// Most stretches of older points a series keeps in memory.
    static constexpr size_t most_stretches = size_t(1) << 15;
    /// Most points one reduction reads back from the file (stretches that cross columns).
    static constexpr size_t read_back_points = size_t(1) << 18;

    ChartData();
    ChartData(const ChartData&) = delete;
    ChartData& operator=(const ChartData&) = delete;

    /// Where every point is written for the export (an unnamed file, made at the first
    /// point); empty keeps them in memory. DefaultSpillFolder() unless set.
    void SetSpillFolder(const std::string& folder) { points_file.SetFolder(folder); }
    /// True while every point is written to the file (not held in memory).
    bool PointsInFile() const { return points_file.InFile(); }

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
    /// x >= width) so that lines run on to the edges. A stretch of older points that crosses
    /// a column's edge is read back from the file of every point, as far as
    /// read_back_points allows in one call; beyond that it shows its first value where it
    /// begins and the rest where it ends. `out` is replaced.
    void Decimate(size_t i, int64_t t0, int64_t t1, int width, std::vector<ChartColumn>& out) const;
    /// Index of series `i`'s first entry (ChartSeries::At) that ends at or after `t`.
    size_t EntryFrom(size_t i, int64_t t) const;

    /// Each series' count and last value: "Series 1: 120 points, last 1.2345"; "; " between
    /// series, "No points" when there are none.
    std::string Describe() const;
    /// Writes every point as CSV: a header "time,Series 1,...", then a row per time with the
    /// time in local ISO 8601 with milliseconds and each series' value at that time (empty
    /// for a series without one); lines end with CR LF. Returns false when `write` does.
    bool WriteCsv(const std::function<bool(const std::string&)>& write) const;

    /// A value as the CSV and the description write it: the shortest text that reads back
    /// as the same double.
    static std::string FormatValue(double value);
    /// A time as the CSV writes it ("2026-12-15T15:25:04.123", local time).
    static std::string FormatTime(int64_t ms);

private:
    /// One point as the file keeps it: the time times 16 plus the series, and the value.
    struct PointRecord {
        int64_t key;
        double v;
    };
    /// The series holds too many points as they came: the older half becomes stretches.
    static void Reduce(ChartSeries& s);

    std::vector<ChartSeries> series;
    size_t points = 0;
    SpillLog points_file{sizeof(PointRecord), "Chart points"}; ///< every point, in order
    std::vector<PointRecord> adding; ///< reused by Add
};
