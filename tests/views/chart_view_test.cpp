// The chart window: what it tells assistive tools, that it draws only when points came,
// following and pausing, zoom and pan, the read-out, and its axis ticks.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>

#include "support/atk_probe.h"
#include "support/test_frame.h"
#include "support/test_helpers.h"
#include "views/chart_pane.h"
#include "views/chart_view.h"

namespace {

/// A chart in a frame of its own, shown and laid out.
class Chart : public testing::Test {
protected:
    void SetUp() override
    {
        pane = new ChartPane(frame.get());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(pane, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        PumpEvents(10);
        chart = pane->GetChart();
        chart->Bind(wxEVT_CHART_FOLLOWING, [this](wxCommandEvent& e) {
            following_events.push_back(e.GetInt());
            e.Skip();
        });
    }
    void Feed(const std::string& bytes, int64_t ms) { chart->AddData(bytes.data(), bytes.size(), ms); }
    /// Lets the window paint whatever it asked for.
    void Settle()
    {
        chart->Update();
        PumpEvents(5);
    }

    ChartPane* pane = nullptr;
    ChartView* chart = nullptr;
    std::vector<int> following_events;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"chart", wxDefaultPosition, wxSize(700, 400)};
};

const int64_t t0 = 1765812304000;

TEST_F(Chart, IsAChartNamedChartThatDescribesItsSeries)
{
    EXPECT_EQ(AtkRoleOf(chart), ATK_ROLE_CHART);
    EXPECT_EQ(AtkName(chart), "Chart");
    EXPECT_EQ(AtkDescription(chart), "No points");
    Feed("+1.5E+00,3.4\r\n", t0);
    Feed("+1.2345E+00,3.5\r\n+2", t0 + 500);
    // Nothing is said (or drawn) until the window takes the new points in.
    EXPECT_EQ(AtkDescription(chart), "No points");
    chart->RefreshIfChanged();
    EXPECT_EQ(AtkDescription(chart), "Series 1: 2 points, last 1.2345; Series 2: 2 points, last 3.5");
    Feed("\r\n", t0 + 900); // the line begun ends: a third point of series 1
    chart->RefreshIfChanged();
    EXPECT_EQ(AtkDescription(chart), "Series 1: 3 points, last 2; Series 2: 2 points, last 3.5");
    pane->ClearChart();
    EXPECT_EQ(AtkDescription(chart), "No points");
}

TEST_F(Chart, DrawsOnlyWhenNewPointsCame)
{
    Feed("1\n2\n", t0);
    chart->RefreshIfChanged();
    Settle();
    const long drawn = chart->GetDrawCount();
    EXPECT_GT(drawn, 0);
    // Nothing new, a line without a number, a line not ended yet: no drawing.
    chart->RefreshIfChanged();
    Feed("OK\r\n", t0 + 100);
    chart->RefreshIfChanged();
    Feed("3.5", t0 + 200);
    chart->RefreshIfChanged();
    Settle();
    EXPECT_EQ(chart->GetDrawCount(), drawn);
    Feed("\n", t0 + 300);
    chart->RefreshIfChanged();
    Settle();
    EXPECT_GT(chart->GetDrawCount(), drawn);
}

TEST_F(Chart, FollowsTheNewestUntilPannedAndZoomsAroundThePointer)
{
    for (int i = 0; i <= 100; ++i)
        Feed(std::to_string(i % 7) + "\n", t0 + 100 * i);
    int64_t a, b;
    ASSERT_TRUE(chart->GetWindow(a, b));
    EXPECT_EQ(a, t0); // all of it
    EXPECT_EQ(b, t0 + 10000);
    // Zooming while following keeps the newest point at the right edge.
    chart->ZoomAt(t0 + 5000, 0.5);
    ASSERT_TRUE(chart->GetWindow(a, b));
    EXPECT_EQ(b, t0 + 10000);
    EXPECT_EQ(b - a, 5000);
    Feed("1\n", t0 + 10100);
    ASSERT_TRUE(chart->GetWindow(a, b));
    EXPECT_EQ(b, t0 + 10100);
    EXPECT_EQ(b - a, 5000);
    EXPECT_TRUE(following_events.empty());

    // Dragging to the right looks back: following stops and the window stays put.
    chart->PanBy(chart->PlotArea().width / 5);
    EXPECT_FALSE(chart->IsFollowing());
    EXPECT_EQ(following_events, std::vector<int>{0});
    int64_t c, d;
    ASSERT_TRUE(chart->GetWindow(c, d));
    EXPECT_EQ(d - c, 5000);
    EXPECT_NEAR(static_cast<double>(b - d), 1000, 5);
    Feed("2\n", t0 + 10200);
    int64_t e, f;
    ASSERT_TRUE(chart->GetWindow(e, f));
    EXPECT_EQ(e, c);
    EXPECT_EQ(f, d);
    // Zooming while paused keeps the time under the pointer where it is.
    const int64_t at = c + 1000;
    chart->ZoomAt(at, 0.5);
    ASSERT_TRUE(chart->GetWindow(e, f));
    EXPECT_EQ(f - e, 2500);
    EXPECT_NEAR(double(at - e) / (f - e), 0.2, 0.001);
    // The box follows the chart, and the chart the box.
    pane->GetChart()->SetFollowing(true);
    EXPECT_EQ(following_events, (std::vector<int>{0, 1}));
    ASSERT_TRUE(chart->GetWindow(e, f));
    EXPECT_EQ(f, t0 + 10200);
    EXPECT_EQ(f - e, 2500);
    // The narrowest window is 20 ms.
    chart->ZoomAt(f, 0.0001);
    ASSERT_TRUE(chart->GetWindow(e, f));
    EXPECT_EQ(f - e, 20);
}

TEST_F(Chart, ReadsOutTheNearestPoint)
{
    // Two series: series 1 low, series 2 high, a second apart.
    for (int i = 0; i <= 10; ++i)
        Feed(std::to_string(i) + ".5, " + std::to_string(100 + i) + "\n", t0 + 1000 * i);
    const wxRect area = chart->PlotArea();
    EXPECT_EQ(chart->ReadOutAt(wxPoint(area.x - 5, area.y + 5)), "") << "outside the plot";
    // At the time of point 3, near the top: series 2's point; near the bottom: series 1's.
    const int x = area.x + static_cast<int>(std::lround(area.width * 0.3));
    const wxString top = chart->ReadOutAt(wxPoint(x, area.y + 2));
    EXPECT_TRUE(top.EndsWith("Series 2: 103")) << top;
    const wxString bottom = chart->ReadOutAt(wxPoint(x, area.GetBottom() - 2));
    EXPECT_TRUE(bottom.EndsWith("Series 1: 3.5")) << bottom;
    EXPECT_EQ(bottom.substr(8, 4), ".000") << bottom; // hh:mm:ss.mmm
}

TEST_F(Chart, TheNumberChoicePicksTheSeries)
{
    auto* choice = dynamic_cast<wxChoice*>(pane->FindWindow(ID_CHART_PICK));
    auto* field = dynamic_cast<wxSpinCtrl*>(pane->FindWindow(ID_CHART_FIELD));
    ASSERT_TRUE(choice && field);
    EXPECT_FALSE(field->IsEnabled());
    choice->SetSelection(2);
    wxCommandEvent pick(wxEVT_CHOICE, ID_CHART_PICK);
    pick.SetInt(2);
    choice->GetEventHandler()->ProcessEvent(pick);
    EXPECT_TRUE(field->IsEnabled());
    field->SetValue(3);
    wxSpinEvent spin(wxEVT_SPINCTRL, ID_CHART_FIELD);
    spin.SetPosition(3);
    field->GetEventHandler()->ProcessEvent(spin);
    EXPECT_EQ(chart->GetPick().mode, NumberPick::one_field);
    EXPECT_EQ(chart->GetPick().field, 3);
    Feed("CH1 2.5 7.25 9\n", t0);
    chart->RefreshIfChanged();
    EXPECT_EQ(chart->GetDescription(), "Series 1: 1 point, last 7.25");
}

TEST_F(Chart, AMillionPointsDrawWithinTheirColumns)
{
    // Drawing a million points only walks them: the drawing gets one line per column.
    std::string block;
    for (int i = 0; i < 1000000; ++i)
        block += std::to_string(std::sin(i * 0.001)).substr(0, 8) + "\n";
    Feed(block, t0);
    Feed("2\n", t0 + 1000);
    chart->RefreshIfChanged();
    EXPECT_EQ(chart->GetData().PointCount(), 1000001u);
    wxBitmap bitmap(chart->GetClientSize());
    wxMemoryDC dc(bitmap);
    const long before = chart->GetDrawCount();
    chart->Draw(dc);
    EXPECT_EQ(chart->GetDrawCount(), before + 1);
}

TEST_F(Chart, DrawsItsLabelsAndTheDotsOfFewPoints)
{
    Feed("1.5\n", t0);
    chart->RefreshIfChanged();
    wxBitmap bitmap(chart->GetClientSize());
    {
        wxMemoryDC dc(bitmap);
        chart->Draw(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    const wxRect area = chart->PlotArea();
    int label = 0, legend = 0, dot = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            const bool dark = r < 0x80 && g < 0x80 && b < 0x80;
            if (dark && x < area.x - 3 && y >= area.y && y <= area.GetBottom())
                ++label; // the value ticks left of the plot
            if (dark && y < area.y - 2 && x > area.x + 16)
                ++legend; // "Series 1" above it
            if (area.Contains(x, y) && std::abs(r - g) + std::abs(g - b) > 80)
                ++dot; // the one point, in its series' colour
        }
    EXPECT_GT(label, 10);
    EXPECT_GT(legend, 10);
    EXPECT_GT(dot, 12) << dot; // a dot of radius 3 (the legend's line lies above the plot)
}

TEST(ChartTicks, AreReadableAndCoverTheRange)
{
    const struct {
        double lo, hi;
        int most;
        double step;
        std::vector<double> ticks;
    } cases[] = {
        {0, 10, 5, 2, {0, 2, 4, 6, 8, 10}},
        {0.95, 1.05, 4, 0.05, {0.95, 1.0, 1.05}},
        {-3, 7, 4, 5, {0, 5}},
        {-1, 1, 10, 0.2, {-1, -0.8, -0.6, -0.4, -0.2, 0, 0.2, 0.4, 0.6, 0.8, 1}},
        {1234, 1789, 5, 200, {1400, 1600}},
        {5, 5, 5, 0, {}},
    };
    for (const auto& c : cases) {
        std::vector<double> ticks;
        double step = -1;
        NiceTicks(c.lo, c.hi, c.most, ticks, step);
        EXPECT_DOUBLE_EQ(step, c.step) << c.lo << ".." << c.hi;
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.lo << ".." << c.hi;
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.ticks[i], 1e-12) << c.lo << ".." << c.hi;
    }
    EXPECT_EQ(TickLabel(0.25, 0.05), "0.25");
    EXPECT_EQ(TickLabel(1400, 200), "1400");
    EXPECT_EQ(TickLabel(2e6, 1e6), "2e+06");
    EXPECT_EQ(TickLabel(0, 0.2), "0.0");
    EXPECT_EQ(NiceTimeStep(10000, 5), 2000);
    EXPECT_EQ(NiceTimeStep(300, 10), 50);
    EXPECT_EQ(NiceTimeStep(3600000, 6), 600000);
    EXPECT_EQ(NiceTimeStep(3600000, 3), 1800000);
}

} // namespace
