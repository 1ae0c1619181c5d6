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

#include "views/chart_data.h"

namespace {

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
    EXPECT_EQ(data.Series(1).t, (std::vector<int64_t>{100, 300}));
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
        const int x = std::min(width - 1, static_cast<int>(std::floor(double(i) / (n - 1) * width)));
        lo[x] = std::min(lo[x], values[i]);
        hi[x] = std::max(hi[x], values[i]);
    }
    for (const ChartColumn& c : columns) {
        ASSERT_GE(c.x, 0);
        ASSERT_LT(c.x, width);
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
    for (int i = 0; i < 10; ++i)
        data.Add(1000 + 100 * i, {double(i)});
    std::vector<ChartColumn> columns;
    // 1300 .. 1600 on 300 pixels: four points, one column each, plus a neighbour each side.
    data.Decimate(0, 1300, 1600, 300, columns);
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_LT(columns.front().x, 0);
    EXPECT_EQ(columns.front().first, 2);
    EXPECT_EQ(columns[1].x, 0);
    EXPECT_EQ(columns[1].min, 3);
    EXPECT_EQ(columns[2].x, 100);
    EXPECT_EQ(columns[4].x, 299); // the right edge's point stays inside
    EXPECT_GE(columns.back().x, 300);
    EXPECT_EQ(columns.back().last, 7);
    // Nothing to show: no columns.
    data.Decimate(0, 1300, 1600, 0, columns);
    EXPECT_TRUE(columns.empty());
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
        char tail = 0;
        if (std::sscanf(fields[0].c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &local.tm_year,
                        &local.tm_mon, &local.tm_mday, &local.tm_hour, &local.tm_min, &local.tm_sec,
                        &milli, &tail) != 7 || fields[0].size() != 23)
            return false;
        local.tm_year -= 1900;
        local.tm_mon -= 1;
        local.tm_isdst = -1;
        times.push_back(static_cast<int64_t>(std::mktime(&local)) * 1000 + milli);
        cells.emplace_back(fields.begin() + 1, fields.end());
    }
    return !first;
}

TEST(ChartData, CsvRoundTrip)
{
    ChartData data;
    const int64_t t0 = 1765812304123; // 2025-12-15, a time with milliseconds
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
            if (s >= lines[i].size()) {
                EXPECT_EQ(cells[i][s], "") << i << "," << s;
                continue;
            }
            // Every value reads back as the same double.
            EXPECT_EQ(std::strtod(cells[i][s].c_str(), nullptr), lines[i][s]) << cells[i][s];
        }
    }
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
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 20001);
    EXPECT_NE(csv.find(",19999\r\n"), std::string::npos);
}

} // namespace
