#include "views/chart_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

void ChartData::Add(int64_t ms, const std::vector<double>& values)
{
    const size_t n = std::min(values.size(), max_series);
    if (series.size() < n)
        series.resize(n);
    for (size_t i = 0; i < n; ++i) {
        ChartSeries& s = series[i];
        // Times never run backwards within a series (a clock set back counts as now).
        s.t.push_back(s.t.empty() ? ms : std::max(ms, s.t.back()));
        s.v.push_back(values[i]);
    }
    points += n;
}

void ChartData::Clear()
{
    series.clear();
    points = 0;
}

bool ChartData::TimeRange(int64_t& first, int64_t& last) const
{
    bool any = false;
    for (const ChartSeries& s : series) {
        if (s.t.empty())
            continue;
        first = any ? std::min(first, s.t.front()) : s.t.front();
        last = any ? std::max(last, s.t.back()) : s.t.back();
        any = true;
    }
    return any;
}

void ChartData::Decimate(size_t i, int64_t t0, int64_t t1, int width,
                         std::vector<ChartColumn>& out) const
{
    out.clear();
    if (i >= series.size() || width <= 0 || t1 < t0)
        return;
    const ChartSeries& s = series[i];
    const size_t lo = static_cast<size_t>(std::lower_bound(s.t.begin(), s.t.end(), t0) - s.t.begin());
    const size_t hi = static_cast<size_t>(std::upper_bound(s.t.begin(), s.t.end(), t1) - s.t.begin());
    const double span = static_cast<double>(t1 - t0);
    auto column = [&](int64_t t) {
        if (span <= 0)
            return width / 2;
        const double x = std::floor(static_cast<double>(t - t0) / span * width);
        return static_cast<int>(std::max(-1e9, std::min(1e9, x)));
    };
    auto single = [&](int x, double v) { out.push_back(ChartColumn{x, v, v, v, v}); };
    if (lo > 0)
        single(std::min(column(s.t[lo - 1]), -1), s.v[lo - 1]);
    for (size_t k = lo; k < hi; ++k) {
        const int x = std::min(column(s.t[k]), width - 1);
        const double v = s.v[k];
        if (!out.empty() && out.back().x == x) {
            ChartColumn& c = out.back();
            c.min = std::min(c.min, v);
            c.max = std::max(c.max, v);
            c.last = v;
        } else {
            single(x, v);
        }
    }
    if (hi < s.Size())
        single(std::max(column(s.t[hi]), width), s.v[hi]);
}

std::string ChartData::FormatValue(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string ChartData::FormatTime(int64_t ms)
{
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
        const size_t n = series[s].Size();
        text += "Series " + std::to_string(s + 1) + ": " + std::to_string(n) +
                (n == 1 ? " point" : " points");
        if (n > 0)
            text += ", last " + FormatValue(series[s].v.back());
    }
    return text.empty() ? "No points" : text;
}
