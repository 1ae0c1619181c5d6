// The send and save progress dialog stays within its range whatever the byte counts do.
#include <climits>

#include <gtest/gtest.h>
#include <wx/utils.h>

#include "app/chunk_progress.h"
#include "support/test_helpers.h"

namespace {

TEST(ProgressScale, ValuesStayWithinTheRange)
{
    struct Case {
        long long total;
        long long done;
        int value;
    };
    const Case cases[] = {
        {1000, -5, 0},   {1000, 0, 0},          {1000, 500, 500},
        {1000, 1000, 1000}, {1000, 5000, 1000}, // a file that grew: stays at the end
        {0, 0, 0},       {0, 300, 0},           // a size that read 0
        {-1, 300, 0},    // unknown size
        {4LL << 30, 2LL << 30, INT_MAX / 2},    {4LL << 30, 8LL << 30, INT_MAX},
    };
    for (const Case& c : cases) {
        ProgressScale scale(c.total);
        EXPECT_EQ(scale.Value(c.done), c.value) << c.total << " " << c.done;
        EXPECT_LE(scale.Value(c.done), scale.Maximum());
    }
}

// Each step past the total would assert in the toolkit (the test main fails on assertions).
TEST(ChunkProgress, StepsPastTheTotalAndUnknownTotalsNeverLeaveTheRange)
{
    {
        ChunkProgress grown("Send file", "send", 100);
        for (long long sent = 50; sent <= 400; sent += 50) {
            wxMilliSleep(60); // past the dialog's update interval, so each step reaches it
            EXPECT_TRUE(grown.Step(sent, "step", false));
            EXPECT_LT(grown.GaugeValue(), grown.GaugeRange()); // only the last chunk ends it
            PumpEvents(1);
        }
        EXPECT_TRUE(grown.Step(450, "last", true));
        EXPECT_TRUE(grown.Step(500, "after the end", true));
        grown.Close();
    }
    {
        ChunkProgress unknown("Send file", "send", -1);
        for (long long sent = 0; sent < 5000; sent += 1000) {
            wxMilliSleep(60);
            EXPECT_TRUE(unknown.Step(sent, "pulse", false));
        }
        EXPECT_TRUE(unknown.Poll(5000));
        EXPECT_TRUE(unknown.Step(5000, "done", true));
        unknown.Close();
    }
}

} // namespace
