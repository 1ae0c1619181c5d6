// A tab left running for a long time: what it holds in memory (the received bytes, their
// arrival times, the chart's points) stays within its bounds while every byte, time and point
// is still there.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/frame_fixture.h"
#include "views/chart_pane.h"
#include "views/chart_view.h"
#include "views/data_buffer.h"
#include "views/data_view.h"

namespace {

using LongSessionFrame = Frame;

} // namespace

TEST_F(LongSessionFrame, ManyMiBThroughASmallKeepStayWithinTheBounds)
{
    ::Setup.chartall = true; // every line is charted, not only the answers to polls
    Start();
    ActiveTab().Settings().keepmib = kMinKeepMib;
    ActiveTab().SettingsChanged();
    Command(ID_CHART, true);
    const DataBuffer& store = ActiveTab().GetView()->GetBuffer();
    ASSERT_TRUE(store.Spilling());
    // 120,000 hand-offs a millisecond apart, each a line with a number and a long tail: about
    // 94 MiB, six times what the tab keeps in memory.
    // What the tab does with each hand-off of its connection: the view and the chart take it.
    wxDView* view = ActiveTab().GetView();
    ChartView* chart = ActiveTab().GetChartPane()->GetChart();
    const int64_t t0 = 1765812304000;
    const int count = 120000;
    const std::string tail(800, 'x');
    size_t sent = 0;
    for (int i = 0; i < count; ++i) {
        const std::string line = "v=" + std::to_string(i) + " " + tail + "\r\n";
        view->AppendData(line.data(), line.size(), t0 + i);
        chart->AddData(line.data(), line.size(), t0 + i);
        sent += line.size();
    }
    PumpEvents(5);
    ASSERT_EQ(store.GetLength(), sent);
    // The bytes: the bound, a release step and the pages made ready ahead.
    const long kib = ResidentKiBOfMapping(store.GetData());
    ASSERT_GE(kib, 0);
    EXPECT_LT(kib, (kMinKeepMib + 8 + 2) * 1024);
    // The arrival times: at most the marks' bound in memory, the rest in their file, and
    // each line keeps its own time, the newest and the oldest alike.
    EXPECT_LE(store.ArrivalMarks(), DataBuffer::kResidentMarks);
    EXPECT_GT(store.SpilledArrivalMarks(), 0u);
    int64_t ms = 0;
    ASSERT_TRUE(store.ArrivalAt(sent - 10, ms));
    EXPECT_EQ(ms, t0 + count - 1);
    ASSERT_TRUE(store.ArrivalAt(5 * 806, ms)); // the sixth line (the first ten are 806 bytes)
    EXPECT_EQ(ms, t0 + 5);
    // The chart: a point per line, a bounded number held.
    const ChartData& points = ActiveTab().GetChartPane()->GetChart()->GetData();
    ASSERT_EQ(points.SeriesCount(), 1u);
    EXPECT_EQ(points.PointCount(), size_t(count));
    EXPECT_LE(points.Series(0).Held(), ChartData::full_points + ChartData::most_stretches);
    EXPECT_EQ(points.Series(0).v.back(), count - 1);
}
