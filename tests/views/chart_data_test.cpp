// The chart's points: series, the reduction to pixel columns, the description and the CSV.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <dirent.h>
#include <wx/log.h>

#include "support/test_helpers.h"

#include "views/chart_data.h"

namespace {

// Checks the chart's points from adding them to drawing and exporting them. `Add` takes a time and
// the numbers of one line, `Decimate` reduces a time window to pixel columns, and `WriteCsv` gives
// everything back as text. The tests compare both with a plain scan or with their own record of
// what was fed, and `ParseCsv` reads the export back for that. The long-session tests share
// `FeedLongSession` and go past the number of points a series holds in full, so that older points
// are held as stretches in `old`.
TEST(ChartData, EachNumberPositionIsASeries)
{
    ChartData data;
    EXPECT_TRUE(data.IsEmpty());
    EXPECT_EQ(data.Describe(), "No points");
    data.Add(100, {1.5, 2});
    data.Add(200, {1.25});
    data.Add(300, {1.2345, 7, -3});
    ASSERT_EQ(data.SeriesCount(), 3u);
    EXPECT_EQ(data.Series(0).v, (std::vector<double>{1.5, 1.25, 1.2345}));
    // The line at 200 had one number only, so the second series has no point there.
    EXPECT_EQ(data.Series(1).t, (std::vector<int64_t>{100, 300}));
    // 2 + 1 + 3 numbers from the three lines.
    EXPECT_EQ(data.PointCount(), 6u);
    EXPECT_EQ(data.Describe(),
              "Series 1: 3 points, last 1.2345; Series 2: 2 points, last 7; Series 3: 1 point, "
              "last -3");
    int64_t first = 0, last = 0;
    ASSERT_TRUE(data.TimeRange(first, last));
    EXPECT_EQ(first, 100);
    EXPECT_EQ(last, 300);
    // A clock set back does not make a series run backwards.
    data.Add(250, {9});
    // The point given at 250 is stored at 300, the time of the one before it. Times in a series
    // therefore never fall.
    EXPECT_EQ(data.Series(0).t.back(), 300);
    // A line of many numbers feeds only the first series the chart keeps.
    data.Add(400, std::vector<double>(40, 1.0));
    EXPECT_EQ(data.SeriesCount(), ChartData::max_series);
    data.Clear();
    EXPECT_TRUE(data.IsEmpty());
    EXPECT_FALSE(data.TimeRange(first, last));
    EXPECT_EQ(data.PointCount(), 0u);
}

TEST(ChartData, DecimationKeepsTheExtremesOfEveryColumn)
{
    // A million noisy points with a few spikes: each pixel column keeps its min and max.
    ChartData data;
    // A fixed seed, so a failure comes back the same on the next run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1, 1);
    const int n = 1000000;
    std::vector<double> values(n);
    for (int i = 0; i < n; ++i) {
        values[i] = noise(random);
        if (i == 123457)
            values[i] = 1000; // a spike between two columns' worth of noise
        if (i == 777777)
            values[i] = -2000;
        data.Add(i, {values[i]});
    }
    const int width = 640;
    std::vector<ChartColumn> columns;
    data.Decimate(0, 0, n - 1, width, columns);
    ASSERT_LE(columns.size(), static_cast<size_t>(width));
    ASSERT_EQ(columns.size(), static_cast<size_t>(width)); // every column has points here
    // Column by column against a plain scan.
    std::vector<double> lo(width, std::numeric_limits<double>::infinity());
    std::vector<double> hi(width, -std::numeric_limits<double>::infinity());
    for (int i = 0; i < n; ++i) {
        // The same mapping from time to column that `Decimate` must use. The last point falls
        // exactly on 640 and is moved into column 639. Each column gets about 1562 points.
        const int x = std::min(width - 1, static_cast<int>(std::floor(double(i) / (n - 1) * width)));
        lo[x] = std::min(lo[x], values[i]);
        hi[x] = std::max(hi[x], values[i]);
    }
    for (const ChartColumn& c : columns) {
        ASSERT_GE(c.x, 0);
        ASSERT_LT(c.x, width);
        // Compared exactly: a column's limits are values that were fed, not results of a
        // calculation. The spike at 123457 belongs to column 79, since 123457 / 999999 * 640 is
        // 79.01.
        EXPECT_EQ(c.min, lo[c.x]) << c.x;
        EXPECT_EQ(c.max, hi[c.x]) << c.x;
        EXPECT_GE(c.first, c.min);
        EXPECT_LE(c.last, c.max);
    }
    const auto top = std::max_element(columns.begin(), columns.end(),
                                      [](const ChartColumn& a, const ChartColumn& b) { return a.max < b.max; });
    EXPECT_EQ(top->max, 1000);
    const auto bottom = std::min_element(columns.begin(), columns.end(),
                                         [](const ChartColumn& a, const ChartColumn& b) { return a.min < b.min; });
    EXPECT_EQ(bottom->min, -2000);
}

TEST(ChartData, AWindowGetsItsOutsideNeighboursAndFewPointsStayApart)
{
    ChartData data;
    // Times 1000 to 1900 with the values 0 to 9, so a value tells which point it came from.
    for (int i = 0; i < 10; ++i)
        data.Add(1000 + 100 * i, {double(i)});
    std::vector<ChartColumn> columns;
    // 1300 .. 1600 on 300 pixels: four points, one column each, plus a neighbour each side.
    data.Decimate(0, 1300, 1600, 300, columns);
    ASSERT_EQ(columns.size(), 6u);
    // The neighbour at 1200, value 2, lies left of the window. With it, a line can be drawn in
    // from the edge instead of starting at the first point inside.
    EXPECT_LT(columns.front().x, 0);
    EXPECT_EQ(columns.front().first, 2);
    EXPECT_EQ(columns[1].x, 0);
    EXPECT_EQ(columns[1].min, 3);
    // 1400 is a third of the way from 1300 to 1600, so column 100 of 300.
    EXPECT_EQ(columns[2].x, 100);
    // 1600 works out as column 300, one past the last, and is moved back to 299.
    EXPECT_EQ(columns[4].x, 299); // the right edge's point stays inside
    EXPECT_GE(columns.back().x, 300);
    EXPECT_EQ(columns.back().last, 7);
    // Nothing to show: no columns.
    data.Decimate(0, 1300, 1600, 0, columns);
    EXPECT_TRUE(columns.empty());
    // There is no series 5, which gives an empty result and not an error; the columns of an
    // earlier call are cleared too.
    data.Decimate(5, 1300, 1600, 300, columns);
    EXPECT_TRUE(columns.empty());
    // One instant: everything in the middle column.
    data.Decimate(0, 1500, 1500, 300, columns);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[1].x, 150);
}

/// Reads CSV as the chart writes it: times back to ms, the cells of each row as text.
bool ParseCsv(const std::string& csv, std::vector<std::string>& header, std::vector<int64_t>& times,
              std::vector<std::vector<std::string>>& cells)
{
    // False for text without a header, a last row without CR LF, a row whose number of cells
    // differs from the header's, or a time in another form. Cells are split at every comma, with
    // no quoting.
    size_t pos = 0;
    bool first = true;
    while (pos < csv.size()) {
        const size_t end = csv.find("\r\n", pos);
        if (end == std::string::npos)
            return false;
        std::vector<std::string> fields;
        size_t start = pos;
        for (;;) {
            const size_t comma = csv.find(',', start);
            // A comma past `end` belongs to a later row, so the rest of this row is its last cell,
            // possibly an empty one.
            if (comma == std::string::npos || comma > end) {
                fields.push_back(csv.substr(start, end - start));
                break;
            }
            fields.push_back(csv.substr(start, comma - start));
            start = comma + 1;
        }
        pos = end + 2;
        if (first) {
            header = fields;
            first = false;
            continue;
        }
        if (fields.size() != header.size())
            return false;
        std::tm local{};
        int milli = -1;
        // Only filled when something follows the milliseconds. sscanf then returns 8 instead of 7
        // and the row is refused. The length of 23 catches numbers written without their leading
        // zeros.
        char tail = 0;
        if (std::sscanf(fields[0].c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &local.tm_year,
                        &local.tm_mon, &local.tm_mday, &local.tm_hour, &local.tm_min, &local.tm_sec,
                        &milli, &tail) != 7 || fields[0].size() != 23)
            return false;
        // std::tm counts years from 1900 and months from 0.
        local.tm_year -= 1900;
        local.tm_mon -= 1;
        // Lets mktime find out whether summer time applied; a fixed 0 would shift summer times by
        // an hour.
        local.tm_isdst = -1;
        // mktime reads the fields as local time, so the export has to be written in local time for
        // the times to match.
        times.push_back(static_cast<int64_t>(std::mktime(&local)) * 1000 + milli);
        cells.emplace_back(fields.begin() + 1, fields.end());
    }
    // `first` is still set when there was no row at all, not even a header.
    return !first;
}

TEST(ChartData, CsvRoundTrip)
{
    ChartData data;
    const int64_t t0 = 1765812304123; // 2025-12-15, a time with milliseconds
    // Rows of one to three numbers, with values that are easily lost in text: very small, very
    // large, negative zero and a fraction without an end in binary.
    const std::vector<std::vector<double>> lines = {
        {1.2345, -0.5}, {0.1}, {1e-300, 6.02214076e23, 3}, {-0.0}, {123456789.125, 1.0 / 3}};
    for (size_t i = 0; i < lines.size(); ++i)
        data.Add(t0 + 250 * static_cast<int64_t>(i), lines[i]);
    std::string csv;
    ASSERT_TRUE(data.WriteCsv([&](const std::string& part) {
        csv += part;
        return true;
    }));
    std::vector<std::string> header;
    std::vector<int64_t> times;
    std::vector<std::vector<std::string>> cells;
    ASSERT_TRUE(ParseCsv(csv, header, times, cells)) << csv;
    EXPECT_EQ(header, (std::vector<std::string>{"time", "Series 1", "Series 2", "Series 3"}));
    ASSERT_EQ(times.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(times[i], t0 + 250 * static_cast<int64_t>(i)) << i;
        for (size_t s = 0; s < 3; ++s) {
            // A series without a number in this row has an empty cell, so the columns stay
            // aligned.
            if (s >= lines[i].size()) {
                EXPECT_EQ(cells[i][s], "") << i << "," << s;
                continue;
            }
            // Every value reads back as the same double.
            EXPECT_EQ(std::strtod(cells[i][s].c_str(), nullptr), lines[i][s]) << cells[i][s];
        }
    }
    // The short form is wanted, not a long one such as 1.2344999999999999 that reads back as the
    // same double.
    EXPECT_EQ(cells[0][0], "1.2345");
    // A failing writer ends the export with false.
    EXPECT_FALSE(data.WriteCsv([](const std::string&) { return false; }));
    // No points: the header alone.
    ChartData empty;
    std::string header_only;
    ASSERT_TRUE(empty.WriteCsv([&](const std::string& part) {
        header_only += part;
        return true;
    }));
    EXPECT_EQ(header_only, "time\r\n");
}

TEST(ChartData, ALargeExportComesInPiecesAndKeepsEveryRow)
{
    ChartData data;
    for (int i = 0; i < 20000; ++i)
        data.Add(1000 * static_cast<int64_t>(i), {double(i)});
    int pieces = 0;
    std::string csv;
    ASSERT_TRUE(data.WriteCsv([&](const std::string& part) {
        ++pieces;
        csv += part;
        return true;
    }));
    // The writer is called several times, so the export does not have to be built as one text.
    EXPECT_GT(pieces, 1);
    // 20000 rows and the header. A row lost or doubled where two pieces meet would change the
    // count.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 20001);
    EXPECT_NE(csv.find(",19999\r\n"), std::string::npos);
}

/// Feeds a long session: series 1 a point every ms (noise, a spike now and then), series 2
/// every 7th line only. Gives each series' points in order.
void FeedLongSession(ChartData& data, int n, std::vector<std::vector<std::pair<int64_t, double>>>& fed)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(-1, 1);
    // Starts the record afresh, so the same vector can be used for another session.
    fed.assign(2, {});
    const int64_t start = 1765812304000;
    for (int i = 0; i < n; ++i) {
        const int64_t t = start + i;
        double v = noise(random);
        // Spikes come at 5, 100008, 200011 and so on, with values from 500 to 506, far outside the
        // noise of -1 to 1.
        if (i % 100003 == 5)
            v = 500 + i % 7; // a spike
        if (i % 7 == 0) {
            const double w = std::floor(i / 7.0) * 0.5;
            // Both numbers go in with one call because the position in the line decides the
            // series.
            data.Add(t, {v, w});
            fed[1].emplace_back(t, w);
        } else {
            data.Add(t, {v});
        }
        fed[0].emplace_back(t, v);
    }
}

// Gives 0 for a folder that cannot be opened as well. Names starting with a dot are not counted,
// which also leaves out "." and "..".
size_t FilesIn(const std::string& folder)
{
    size_t n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

/// Records the errors logged while it is the active target.
class ErrorCapture : public wxLog {
public:
    // SetActiveTarget returns the target it replaces. It is kept and put back by the destructor,
    // so an object of this class has to live exactly as long as the errors are to be caught.
    ErrorCapture() : previous(wxLog::SetActiveTarget(this)) {}
    ~ErrorCapture() override { wxLog::SetActiveTarget(previous); }
    std::vector<wxString> errors;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
    {
        // Warnings and messages are dropped, so the tests count real errors only.
        if (level == wxLOG_Error)
            errors.push_back(text);
    }

private:
    wxLog* previous;
};

/// The export's rows as (time, cells); every row parsed.
void ExportRows(const ChartData& data, std::vector<int64_t>& times,
                std::vector<std::vector<std::string>>& cells)
{
    // `ParseCsv` appends, so `times` and `cells` should be empty on entry. A failed ASSERT leaves
    // only this function; the caller goes on with what was read.
    std::string csv;
    ASSERT_TRUE(data.WriteCsv([&](const std::string& part) {
        csv += part;
        return true;
    }));
    std::vector<std::string> header;
    ASSERT_TRUE(ParseCsv(csv, header, times, cells));
}

/// Every point fed comes out of the export, series by series, in order.
void ExpectEveryPoint(const ChartData& data,
                      const std::vector<std::vector<std::pair<int64_t, double>>>& fed)
{
    std::vector<int64_t> times;
    std::vector<std::vector<std::string>> cells;
    ExportRows(data, times, cells);
    // For each series, the index of the next point expected. It moves on only when a row has a
    // cell for that series, so one pass checks order, times and values together.
    std::vector<size_t> at(fed.size(), 0);
    for (size_t row = 0; row < times.size(); ++row)
        for (size_t s = 0; s < fed.size(); ++s) {
            if (cells[row][s].empty())
                continue;
            // Fails when the export has more points than were fed, before the index runs past the
            // end.
            ASSERT_LT(at[s], fed[s].size()) << "row " << row;
            ASSERT_EQ(times[row], fed[s][at[s]].first) << "row " << row << " series " << s;
            ASSERT_EQ(std::strtod(cells[row][s].c_str(), nullptr), fed[s][at[s]].second)
                << "row " << row << " series " << s;
            ++at[s];
        }
    // The rows alone would not show points missing at the end; the final counts do.
    for (size_t s = 0; s < fed.size(); ++s)
        EXPECT_EQ(at[s], fed[s].size()) << "series " << s;
}

TEST(ChartData, ALongSessionHoldsABoundInMemoryAndExportsEveryPointInOrder)
{
    TempDir dir;
    // Neither `cache` nor `vantri` exists yet, so the chart has to make both folders itself.
    const std::string folder = dir.file("cache/vantri");
    ChartData data;
    data.SetSpillFolder(folder);
    std::vector<std::vector<std::pair<int64_t, double>>> fed;
    const int n = 400000; // far past the bound: 7 minutes of a 1 ms poll
    FeedLongSession(data, n, fed);
    ASSERT_EQ(data.SeriesCount(), 2u);
    EXPECT_TRUE(data.PointsInFile());
    // The most entries a series may hold in memory: points kept in full, plus stretches that each
    // stand for many older ones.
    const size_t bound = ChartData::full_points + ChartData::most_stretches;
    for (size_t s = 0; s < 2; ++s) {
        const ChartSeries& series = data.Series(s);
        // `Size` counts every point ever added, also those that are now only part of a stretch.
        EXPECT_EQ(series.Size(), fed[s].size());
        EXPECT_LE(series.t.size() + series.old.size(), bound) << s;
        // The newest stretch is there point for point.
        ASSERT_GE(series.t.size(), ChartData::full_points / 2);
        // Counted from the end, since the front of `t` is no longer the first point fed: k = 1 is
        // the newest.
        for (size_t k = 1; k <= series.t.size(); ++k) {
            ASSERT_EQ(series.t[series.t.size() - k], fed[s][fed[s].size() - k].first);
            ASSERT_EQ(series.v[series.v.size() - k], fed[s][fed[s].size() - k].second);
        }
    }
    EXPECT_EQ(data.PointCount(), fed[0].size() + fed[1].size());
    // These 25 characters end before the last value, which is random.
    EXPECT_EQ(data.Describe().substr(0, 25), "Series 1: 400000 points, ");
    ExpectEveryPoint(data, fed);
    // The file has no name: nothing is left behind.
    EXPECT_EQ(FilesIn(folder), 0u);
    // Cleared, the chart starts again, and so does its export.
    data.Clear();
    // The record is emptied along with the chart; a point of the old session still in the export
    // would then fail the comparison.
    fed.assign(2, {});
    data.Add(5, {1.5, 2});
    fed[0].emplace_back(5, 1.5);
    fed[1].emplace_back(5, 2);
    ExpectEveryPoint(data, fed);
}

TEST(ChartData, WithoutAFileThePointsStayInMemoryAndThatIsSaidOnce)
{
    // Declared before the chart so that it is destroyed after it and also catches what the chart
    // logs while going away.
    ErrorCapture log;
    ChartData data;
    // No folder can be made below /proc/self, not even by root, so the spill file surely cannot be
    // opened.
    data.SetSpillFolder("/proc/self/no-such-folder");
    std::vector<std::vector<std::pair<int64_t, double>>> fed;
    FeedLongSession(data, 200000, fed);
    EXPECT_FALSE(data.PointsInFile());
    // One message for 200000 points: the failure must not be reported again with each point added.
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("Chart points"), wxString::npos) << log.errors[0];
    EXPECT_LE(data.Series(0).t.size() + data.Series(0).old.size(),
              ChartData::full_points + ChartData::most_stretches);
    // The drawing data is still reduced to the bound, yet the export has every point, this time
    // from memory.
    ExpectEveryPoint(data, fed);
}

TEST(ChartData, DecimatedStretchesKeepEachColumnsExtremesAtEveryZoom)
{
    TempDir dir;
    ChartData data;
    data.SetSpillFolder(dir.path());
    std::vector<std::vector<std::pair<int64_t, double>>> fed;
    FeedLongSession(data, 1500000, fed);
    const auto& points = fed[0];
    // Without stretches the test would only repeat the plain case, so this makes sure the session
    // was long enough.
    ASSERT_FALSE(data.Series(0).old.empty());
    const int64_t first = points.front().first, last = points.back().first;
    // Older points are held as stretches and newer ones in full; the last case puts its window
    // across this time.
    const int64_t oldest_full = data.Series(0).t.front();
    // The windows differ in points per column: 3000 ms on 700 pixels give about 4, while 900000 ms
    // on 333 give about 2700. A column can thus be narrower than a stretch or cover many of them.
    struct Case {
        const char* what;
        int64_t t0, t1;
        int width;
    };
    // The whole session; a zoom into the stretches (columns of a few points, edges crossing
    // stretches); the newest stretch; the edge between stretches and points.
    for (const Case& c : {Case{"all", first, last, 640}, Case{"old, zoomed", first + 200000, first + 203000, 700},
                          Case{"old, a column of many", first + 7, first + 900000, 333},
                          Case{"newest", oldest_full, last, 500},
                          Case{"the seam", oldest_full - 5000, oldest_full + 5000, 640}}) {
        std::vector<ChartColumn> columns;
        data.Decimate(0, c.t0, c.t1, c.width, columns);
        std::vector<double> lo(c.width, std::numeric_limits<double>::infinity());
        std::vector<double> hi(c.width, -std::numeric_limits<double>::infinity());
        for (const auto& [t, v] : points) {
            if (t < c.t0 || t > c.t1)
                continue;
            // One point comes each millisecond, so this plain scan over everything fed is the
            // reference for both the stretches and the full points.
            const int x = std::min(c.width - 1,
                                   static_cast<int>(std::floor(double(t - c.t0) / double(c.t1 - c.t0) * c.width)));
            lo[x] = std::min(lo[x], v);
            hi[x] = std::max(hi[x], v);
        }
        size_t inside = 0;
        int previous = std::numeric_limits<int>::min();
        for (const ChartColumn& col : columns) {
            // Strictly rising, so a column that takes points from a stretch and from its neighbour
            // is still given once, with the limits of both.
            ASSERT_GT(col.x, previous) << c.what;
            previous = col.x;
            // The neighbours just outside the window have no column to be compared with.
            if (col.x < 0 || col.x >= c.width)
                continue;
            ++inside;
            ASSERT_EQ(col.min, lo[col.x]) << c.what << " column " << col.x;
            ASSERT_EQ(col.max, hi[col.x]) << c.what << " column " << col.x;
        }
        // The loop above sees only the columns that were returned. Counting those where the scan
        // found a value shows that none is missing.
        EXPECT_EQ(inside, static_cast<size_t>(std::count_if(lo.begin(), lo.end(), [](double v) {
                              return std::isfinite(v);
                          })))
            << c.what;
    }
}

} // namespace
