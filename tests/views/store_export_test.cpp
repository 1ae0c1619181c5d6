// Arrival times in the store (bursts after idle gaps), and the store's bytes made into
// clipboard text, hex pairs and a file with times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "views/data_buffer.h"
#include "views/store_export.h"

namespace {

/// Runs the test in UTC, so that times of day are known.
class UtcTime : public testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        saved = tz ? tz : "";
        had = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string saved;
    bool had = false;
};

/// 12:34:56.000 UTC on some day, in milliseconds.
constexpr int64_t kNoon = (1'700'000'000LL / 86400 * 86400 + 12 * 3600 + 34 * 60 + 56) * 1000;

void AppendAt(DataBuffer& b, const std::string& s, int64_t ms)
{
    b.MarkArrival(ms);
    b.Append(s.data(), s.size());
}

} // namespace

TEST(ArrivalTimes, KeptPerHandOffWithBurstsAfterGaps)
{
    DataBuffer b;
    b.Reset(512, 0);
    uint64_t none = 0;
    int64_t noTime = 0;
    EXPECT_FALSE(b.BurstIn(0, 100, none, noTime));
    AppendAt(b, "aaaa", 1000);  // 0..3: first burst
    AppendAt(b, "bbbb", 1000);  // same millisecond: no new mark
    AppendAt(b, "cccc", 1100);  // 8..11: a gap of exactly 100 ms is no burst
    AppendAt(b, "dddd", 1201);  // 12..15: 101 ms, a burst
    b.MarkArrival(5000);        // a mark without bytes is replaced by the next
    AppendAt(b, "eeee", 5001);  // 16..19: a burst
    EXPECT_EQ(b.ArrivalMarks(), 4u);
    struct Case { uint64_t pos; int64_t ms; };
    for (const Case& c : {Case{0, 1000}, Case{7, 1000}, Case{8, 1100}, Case{15, 1201},
                          Case{16, 5001}, Case{19, 5001}}) {
        int64_t ms = 0;
        ASSERT_TRUE(b.ArrivalAt(c.pos, ms)) << c.pos;
        EXPECT_EQ(ms, c.ms) << c.pos;
    }
    struct Burst { uint64_t from, to; bool found; uint64_t pos; int64_t ms; };
    for (const Burst& c : {Burst{0, 20, true, 0, 1000}, Burst{1, 12, false, 0, 0},
                           Burst{1, 13, true, 12, 1201}, Burst{13, 20, true, 16, 5001},
                           Burst{17, 20, false, 0, 0}}) {
        uint64_t pos = 0;
        int64_t ms = 0;
        EXPECT_EQ(b.BurstIn(c.from, c.to, pos, ms), c.found) << c.from << ".." << c.to;
        if (c.found) {
            EXPECT_EQ(pos, c.pos);
            EXPECT_EQ(ms, c.ms);
        }
    }
    b.Reset(512, 0);
    int64_t ms;
    EXPECT_FALSE(b.ArrivalAt(0, ms));
    EXPECT_EQ(b.ArrivalMarks(), 0u);
}

TEST(StoreExport, SelectionAsTextAndHex)
{
    DataBuffer b;
    b.Reset(512, 0);
    const std::string s = "AB\r\nC\x01\xF0\tD\n\rE";
    b.Append(s.data(), s.size());
    EXPECT_EQ(SelectionAsText(b, 0, s.size(), true), "AB\nC  \tD\nE");
    EXPECT_EQ(SelectionAsText(b, 0, s.size(), false), "AB\n\nC  \tD\n\nE");
    EXPECT_EQ(SelectionAsText(b, 3, 5, true), "C"); // starts on the second half of a pair
    EXPECT_EQ(SelectionAsText(b, 5, 5, true), "");
    EXPECT_EQ(SelectionAsHex(b, 0, 5, 4), "41 42 0D 0A\n43");
    EXPECT_EQ(SelectionAsHex(b, 2, 6, 4), "0D 0A\n43 01");
    EXPECT_EQ(SelectionAsHex(b, 6, 99, 19), "F0 09 44 0A 0D 45");
}

TEST_F(UtcTime, SavedLinesCarryTheirTimes)
{
    EXPECT_EQ(FormatArrival(kNoon + 7), "12:34:56.007");
    DataBuffer b;
    b.Reset(512, 0);
    AppendAt(b, "one\r", kNoon);
    AppendAt(b, "\ntw", kNoon + 250);
    AppendAt(b, "o\nthree", kNoon + 1500);
    std::string out;
    auto write = [&](const char* p, size_t n) {
        out.append(p, n);
        return true;
    };
    ASSERT_TRUE(WriteWithTimestamps(b, true, write));
    EXPECT_EQ(out, "12:34:56.000 one\r\n12:34:56.250 two\n12:34:57.500 three");
    out.clear();
    ASSERT_TRUE(WriteWithTimestamps(b, false, write));
    EXPECT_EQ(out, "12:34:56.000 one\r12:34:56.250 \n12:34:56.250 two\n12:34:57.500 three");
    // A failing write ends the save.
    EXPECT_FALSE(WriteWithTimestamps(b, true, [](const char*, size_t) { return false; }));
}
