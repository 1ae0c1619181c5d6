/*
 * Keeps each series' newest points in memory as they came, folds older ones into stretches that
 * hold their extremes, and logs every point to one shared file. Add feeds both, and Reduce bounds
 * the memory by widening the stretches as they grow too many. Decimate draws from memory, going
 * back to the file where a stretch spans several pixel columns, while WriteCsv reads the file
 * alone. Record numbers link the two stores, so the order in which Add appends must match the
 * numbers it hands out.
 */
#include "views/chart_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

/// The stretch of `width` ms that time `t` falls in (rounded down, negative times too).
int64_t Slot(int64_t t, int64_t width)
{
    // Division truncates towards zero, so a negative remainder needs one less: with width 10, -1
    // gives 0 and becomes -1, while -10 gives -1 exactly and stays.
    const int64_t q = t / width;
    return t % width < 0 ? q - 1 : q;
}

/// Takes `e` into stretch `into`, which it follows in time.
void Merge(ChartStretch& into, const ChartStretch& e)
{
    // The first time, value and record of `into` stay as they are, which is right only because `e`
    // is the later one.
    into.t_last = e.t_last;
    into.min = std::min(into.min, e.min);
    into.max = std::max(into.max, e.max);
    into.last = e.last;
    into.last_record = e.last_record;
}

} // namespace

ChartData::ChartData() = default;

void ChartData::Add(int64_t ms, const std::vector<double>& values)
{
    // At most 16 series, so that a series index fits the low four bits of a record's key. A short
    // line adds no point to the series beyond its values.
    const size_t n = std::min(values.size(), max_series);
    if (series.size() < n)
        series.resize(n);
    adding.clear();
    // Read before the append below: value i of this line becomes record base + i.
    const uint64_t base = points_file.Count();
    for (size_t i = 0; i < n; ++i) {
        ChartSeries& s = series[i];
        // Times never run backwards within a series (a clock set back counts as now).
        const int64_t t = s.t.empty() ? ms : std::max(ms, s.t.back());
        s.t.push_back(t);
        s.v.push_back(values[i]);
        s.record.push_back(base + i);
        ++s.count;
        // Time 1000 in series 2 gives key 16002; readers get the series back with key & 15 and the
        // time with key >> 4, which rounds down and so works for negative times too.
        adding.push_back(PointRecord{t * 16 + static_cast<int64_t>(i), values[i]});
        if (s.t.size() > full_points)
            Reduce(s);
    }
    points_file.Append(adding.data(), adding.size());
    points += n;
}

// Runs when a series reaches 32769 points: the oldest 16385 are folded and 16384 stay, so the
// newest value can still be read from `v`. Folding half at a time keeps the costly erase at the
// front rare.
void ChartData::Reduce(ChartSeries& s)
{
    // The older half of the points as they came joins the stretches, each point the
    // stretch of its time.
    const size_t n = s.t.size() - full_points / 2;
    for (size_t k = 0; k < n; ++k) {
        // `old` may grow in this loop, but its size is read afresh for each k, so the index still
        // means point k of the newest ones. These are erased only after the loop.
        const ChartStretch point = s.At(s.old.size() + k);
        // The first time is enough to tell a stretch's slot, since its points share one.
        if (!s.old.empty() && Slot(s.old.back().t_first, s.stretch_ms) == Slot(s.t[k], s.stretch_ms))
            Merge(s.old.back(), point);
        else
            s.old.push_back(point);
    }
    s.t.erase(s.t.begin(), s.t.begin() + static_cast<std::ptrdiff_t>(n));
    s.v.erase(s.v.begin(), s.v.begin() + static_cast<std::ptrdiff_t>(n));
    s.record.erase(s.record.begin(), s.record.begin() + static_cast<std::ptrdiff_t>(n));
    // Too many stretches: each becomes twice as long (two neighbours become one).
    while (s.old.size() > most_stretches) {
        // Slots are aligned to multiples, so doubling joins whole slots: times 13 and 15 lie in
        // slots 6 and 7 at 2 ms, and both in slot 3 at 4 ms. Where gaps leave few neighbours to
        // join, the loop doubles again.
        s.stretch_ms *= 2;
        size_t kept = 0;
        for (const ChartStretch& e : s.old) {
            if (kept > 0 && Slot(s.old[kept - 1].t_first, s.stretch_ms) == Slot(e.t_first, s.stretch_ms))
                Merge(s.old[kept - 1], e);
            else
                s.old[kept++] = e;
        }
        s.old.resize(kept);
    }
}

void ChartData::Clear()
{
    // Series and file are emptied together, because the record numbers in the series point into
    // the file. Dropping the series also resets their stretch length.
    series.clear();
    points = 0;
    points_file.Clear();
}

bool ChartData::TimeRange(int64_t& first, int64_t& last) const
{
    bool any = false;
    for (const ChartSeries& s : series) {
        if (s.Held() == 0)
            continue;
        // Entries are in time order, so the first and last give the series' range without a scan.
        // With no points at all, `first` and `last` are left unset.
        const int64_t a = s.At(0).t_first, b = s.At(s.Held() - 1).t_last;
        first = any ? std::min(first, a) : a;
        last = any ? std::max(last, b) : b;
        any = true;
    }
    return any;
}

size_t ChartData::EntryFrom(size_t i, int64_t t) const
{
    const ChartSeries& s = series[i];
    // Searches the stretches by their end, then the single points. A time after everything gives
    // Held(), one past the last entry.
    const auto old = std::lower_bound(s.old.begin(), s.old.end(), t,
                                      [](const ChartStretch& e, int64_t when) { return e.t_last < when; });
    if (old != s.old.end())
        return static_cast<size_t>(old - s.old.begin());
    return s.old.size() + static_cast<size_t>(std::lower_bound(s.t.begin(), s.t.end(), t) - s.t.begin());
}

void ChartData::Decimate(size_t i, int64_t t0, int64_t t1, int width,
                         std::vector<ChartColumn>& out) const
{
    out.clear();
    if (i >= series.size() || width <= 0 || t1 < t0)
        return;
    const ChartSeries& s = series[i];
    const size_t lo = EntryFrom(i, t0);
    // The first entry that begins after t1.
    size_t hi = static_cast<size_t>(
        std::upper_bound(s.old.begin(), s.old.end(), t1,
                         [](int64_t when, const ChartStretch& e) { return when < e.t_first; }) -
        s.old.begin());
    if (hi == s.old.size())
        hi += static_cast<size_t>(std::upper_bound(s.t.begin(), s.t.end(), t1) - s.t.begin());
    const double span = static_cast<double>(t1 - t0);
    auto column = [&](int64_t t) {
        // A window of a single instant has no scale, so its points go to the middle column.
        if (span <= 0)
            return width / 2;
        const double x = std::floor(static_cast<double>(t - t0) / span * width);
        // Clamped before the cast, as a far neighbour in a narrow window could exceed the range of
        // int.
        return static_cast<int>(std::max(-1e9, std::min(1e9, x)));
    };
    auto add = [&](int x, const ChartStretch& e) {
        // Columns must come out in rising order, so an entry at or left of the last column is
        // merged into it.
        if (!out.empty() && out.back().x >= x) {
            ChartColumn& c = out.back();
            c.min = std::min(c.min, e.min);
            c.max = std::max(c.max, e.max);
            c.last = e.last;
        } else {
            out.push_back(ChartColumn{x, e.min, e.max, e.first, e.last});
        }
    };
    auto single = [&](int x, double v) { out.push_back(ChartColumn{x, v, v, v, v}); };
    // The -1 cap keeps the neighbour left of the window even where rounding would put it in column
    // 0.
    if (lo > 0)
        single(std::min(column(s.At(lo - 1).t_last), -1), s.At(lo - 1).last);
    size_t budget = read_back_points;
    std::vector<PointRecord> records;
    for (size_t k = lo; k < hi; ++k) {
        const ChartStretch e = s.At(k);
        // A point exactly at t1 computes to `width` and is drawn in the last column: over 0 to 100
        // with 50 columns, time 100 gives 50 and becomes 49.
        const int x_last = std::min(column(e.t_last), width - 1);
        const int x_first = std::min(column(e.t_first), x_last);
        // Counts the records of other series in between as well: with three series fed by every
        // line, 100 points of one span 298 records. The budget is charged for what is read, not
        // for what is used.
        const uint64_t span_records = e.last_record - e.first_record + 1;
        const bool crosses = x_first < x_last || e.t_last > t1;
        if (crosses && span_records > 1 && span_records <= budget) {
            // A stretch across columns: its points, read back, each in its own column.
            budget -= static_cast<size_t>(span_records);
            records.resize(static_cast<size_t>(span_records));
            records.resize(points_file.Read(records.data(), e.first_record, records.size()));
            for (const PointRecord& r : records)
                if ((r.key & 15) == static_cast<int64_t>(i)) {
                    // Those outside the window lie beyond its edges, as neighbours.
                    const int64_t t = r.key >> 4;
                    const int x = t < t0 ? std::min(column(t), -1)
                                  : t > t1 ? std::max(column(t), width)
                                           : std::min(column(t), width - 1);
                    add(x, ChartStretch{t, t, r.v, r.v, r.v, r.v, 0, 0});
                }
            continue;
        }
        if (x_first < x_last) // too many to read: its first value where it begins
            add(x_first, ChartStretch{e.t_first, e.t_first, e.first, e.first, e.first, e.first, 0, 0});
        add(x_last, e);
    }
    // Left out when points read back from a stretch running past t1 have already given a column
    // beyond the right edge.
    if (hi < s.Held() && (out.empty() || out.back().x < width))
        single(std::max(column(s.At(hi).t_first), width), s.At(hi).first);
}

bool ChartData::WriteCsv(const std::function<bool(const std::string&)>& write) const
{
    std::string row = "time";
    for (size_t s = 0; s < series.size(); ++s)
        row += ",Series " + std::to_string(s + 1);
    row += "\r\n";
    // Each series reads the file of every point on its own, passing over the others'.
    struct Cursor {
        uint64_t next = 0;               ///< the next record to read
        std::vector<PointRecord> buffer; ///< records read, from `at` on not looked at
        size_t at = 0;
        uint64_t left = 0;               ///< points of the series not taken yet
        bool has = false;                ///< t and v hold the series' next point
        int64_t t = 0;
        double v = 0;
    };
    std::vector<Cursor> cursors(series.size());
    auto advance = [&](size_t s) {
        Cursor& c = cursors[s];
        c.has = false;
        // `left` ends the search once the series' last point is taken; otherwise a series that
        // stopped early would read on to the end of the file.
        while (c.left > 0) {
            if (c.at == c.buffer.size()) {
                c.buffer.resize(4096);
                c.buffer.resize(points_file.Read(c.buffer.data(), c.next, c.buffer.size()));
                c.next += c.buffer.size();
                c.at = 0;
                if (c.buffer.empty())
                    return;
            }
            const PointRecord& r = c.buffer[c.at++];
            if ((r.key & 15) == static_cast<int64_t>(s)) {
                c.t = r.key >> 4;
                c.v = r.v;
                c.has = true;
                --c.left;
                return;
            }
        }
    };
    for (size_t s = 0; s < series.size(); ++s) {
        cursors[s].left = series[s].count;
        advance(s);
    }
    for (;;) {
        // The earliest time not written yet; every series with a point then gives it.
        bool any = false;
        int64_t when = 0;
        for (const Cursor& c : cursors)
            if (c.has && (!any || c.t < when)) {
                when = c.t;
                any = true;
            }
        if (!any)
            break;
        // Rows are handed over in pieces of about 60000 bytes, so memory stays small however many
        // points there are.
        if (row.size() > 60000) {
            if (!write(row))
                return false;
            row.clear();
        }
        row += FormatTime(when);
        for (size_t s = 0; s < series.size(); ++s) {
            row += ',';
            // Takes one point per series and row, so two points of a series at the same time give
            // two rows with that time.
            if (cursors[s].has && cursors[s].t == when) {
                row += FormatValue(cursors[s].v);
                advance(s);
            }
        }
        row += "\r\n";
    }
    // Passes on the remainder; without any points this is the header alone.
    return write(row);
}

std::string ChartData::FormatValue(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, hence the end pointer. It also ignores the locale, so
    // the decimal sign is a point and cannot clash with the CSV's commas.
    return std::string(buffer, result.ptr);
}

std::string ChartData::FormatTime(int64_t ms)
{
    // Rounds down before 1970 too, so the milliseconds stay within 0 to 999: -1 gives second -1
    // and 999 ms.
    const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const int milli = static_cast<int>(ms - seconds * 1000);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, milli);
    return buffer;
}

std::string ChartData::Describe() const
{
    std::string text;
    for (size_t s = 0; s < series.size(); ++s) {
        if (!text.empty())
            text += "; ";
        // Counts points since the last clear, including those folded into stretches.
        const size_t n = series[s].Size();
        text += "Series " + std::to_string(s + 1) + ": " + std::to_string(n) +
                (n == 1 ? " point" : " points");
        if (n > 0)
            text += ", last " + FormatValue(series[s].v.back());
    }
    return text.empty() ? "No points" : text;
}
