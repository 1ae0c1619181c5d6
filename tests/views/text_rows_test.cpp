// Text rows: line ends, joined CR LF pairs (also across appends), wrapping, walking back,
// and the line index's count of the line ends before a position.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "views/data_buffer.h"
#include "views/page_layout.h"
#include "views/text_rows.h"

namespace {

void Fill(DataBuffer& b, const std::string& s)
{
    b.Reset(512, 0);
    b.Append(s.data(), s.size());
}

/// Every row from the start, as the characters drawn.
std::vector<std::string> Rows(const DataBuffer& b, const RowRules& rules)
{
    std::vector<std::string> rows;
    const char* data = reinterpret_cast<const char*>(b.GetData());
    for (uint64_t pos = 0; pos < b.GetLength();) {
        TextRow r = RowAt(b.GetData(), b.GetLength(), pos, rules);
        rows.emplace_back(data + r.start, r.end - r.start);
        pos = r.next;
    }
    return rows;
}

using Strings = std::vector<std::string>;

} // namespace

TEST(TextRows, LineEndsWithAndWithoutJoining)
{
    struct Case {
        const char* name;
        std::string data;
        Strings split, joined;
    };
    const Case cases[] = {
        {"CR LF", "A\r\nB", {"A", "", "B"}, {"A", "B"}},
        {"LF CR", "A\n\rB", {"A", "", "B"}, {"A", "B"}},
        {"lone CR and lone LF", "A\rB\nC", {"A", "B", "C"}, {"A", "B", "C"}},
        {"empty CR LF line", "A\r\n\r\nB", {"A", "", "", "", "B"}, {"A", "", "B"}},
        {"CR CR LF: a lone CR, then a pair", "A\r\r\nB", {"A", "", "", "B"}, {"A", "", "B"}},
        {"LF LF: two rows", "A\n\nB", {"A", "", "B"}, {"A", "", "B"}},
        {"CR LF CR: a pair, then a lone CR", "A\r\n\rB", {"A", "", "", "B"}, {"A", "", "B"}},
        {"pair after a full row", "ABCD\r\nE", {"ABCD", "", "", "E"}, {"ABCD", "", "E"}},
    };
    for (const Case& c : cases) {
        DataBuffer b;
        Fill(b, c.data);
        EXPECT_EQ(Rows(b, {4, false}), c.split) << c.name;
        EXPECT_EQ(Rows(b, {4, true}), c.joined) << c.name;
    }
}

TEST(TextRows, PairSplitAcrossAppendsJoins)
{
    // CR at the end of one append, LF at the start of the next: one row end.
    DataBuffer b;
    b.Reset(512, 0);
    b.Append("one\r", 4);
    const RowRules rules{80, true};
    EXPECT_EQ(Rows(b, rules), (Strings{"one"}));
    EXPECT_EQ(LastRowStart(b, rules), 4u);
    b.Append("\ntwo\n", 5);
    b.Append("\rthree", 6);
    EXPECT_EQ(Rows(b, rules), (Strings{"one", "two", "three"}));
    EXPECT_EQ(FindTextTop(b, 2, 80, true), 5u);
    EXPECT_EQ(FindTextTop(b, 2, 80, false), 9u); // the empty row between LF and CR, then three
    // A page top the scroll bar put on the second half of a pair starts a row after it.
    EXPECT_EQ(SkipJoinedEnd(b.GetData(), b.GetLength(), 4, true), 5u);
    EXPECT_EQ(SkipJoinedEnd(b.GetData(), b.GetLength(), 4, false), 4u);
}

TEST(TextRows, WalkingBackMeetsEveryRowWalkedForward)
{
    std::mt19937 rng(7);
    const char* ends[] = {"\n", "\r", "\r\n", "\n\r", "\r\n\r\n", "\r\r\n"};
    for (int round = 0; round < 200; ++round) {
        std::string s;
        const int lines = 1 + rng() % 40;
        for (int i = 0; i < lines; ++i) {
            s.append(rng() % (rng() % 5 == 0 ? 300 : 20), char('a' + i % 26));
            if (i + 1 < lines || rng() % 2)
                s += ends[rng() % 6];
        }
        if (rng() % 4 == 0)
            s += std::string(5000, 'L'); // a last line longer than the short scan
        DataBuffer b;
        Fill(b, s);
        const RowRules rules{1 + unsigned(rng() % 90), rng() % 2 == 0};
        std::vector<uint64_t> starts;
        for (uint64_t pos = 0; pos < b.GetLength();) {
            starts.push_back(pos);
            pos = RowAt(b.GetData(), b.GetLength(), pos, rules).next;
        }
        // The empty row after a final line end counts as the last row.
        const bool emptyLast = !s.empty() && IsLineEnd(uint8_t(s.back()));
        const uint64_t last = LastRowStart(b, rules);
        ASSERT_EQ(last, emptyLast ? s.size() : starts.back()) << s;
        if (emptyLast)
            starts.push_back(s.size());
        for (size_t i = 1; i < starts.size(); ++i)
            ASSERT_EQ(PreviousRowStart(b, starts[i], rules), starts[i - 1])
                << "row " << i << " width " << rules.width << " join " << rules.joinCrLf;
        // Moving by rows lands on the same row starts, and stops at the last page top.
        const size_t from = rng() % starts.size(), by = rng() % 10;
        const size_t lastTop = starts.size() > 3 ? starts.size() - 3 : 0;
        EXPECT_EQ(MoveRows(b, starts[from], int64_t(by), starts[lastTop], rules),
                  starts[std::max(from, std::min(from + by, lastTop))]);
        EXPECT_EQ(MoveRows(b, starts[from], -int64_t(by), starts[lastTop], rules),
                  starts[from > by ? from - by : 0]);
    }
}

TEST(LineIndex, EndsBeforeCountsLikeAWalk)
{
    std::mt19937 rng(11);
    std::string s;
    // Many short lines (regular marks), long lines (marks of their own), a long open end.
    for (int i = 0; i < 3000; ++i) {
        s.append(rng() % 7 == 0 ? 1024 + rng() % 3000 : rng() % 40, 'x');
        s += rng() % 3 == 0 ? '\r' : '\n';
    }
    s.append(70000, 'y');
    DataBuffer b;
    Fill(b, s);
    std::vector<uint64_t> before(s.size() + 1, 0);
    for (size_t i = 0; i < s.size(); ++i)
        before[i + 1] = before[i] + (IsLineEnd(uint8_t(s[i])) ? 1 : 0);
    const LineIndex& lines = b.GetLines();
    for (int k = 0; k < 4000; ++k) {
        const uint64_t pos = rng() % (s.size() + 1);
        ASSERT_EQ(lines.EndsBefore(b.GetData(), b.GetLength(), pos), before[pos]) << pos;
    }
    for (uint64_t pos : {uint64_t(0), uint64_t(1), uint64_t(s.size()), uint64_t(s.size() + 9)})
        EXPECT_EQ(lines.EndsBefore(b.GetData(), b.GetLength(), pos),
                  before[std::min<uint64_t>(pos, s.size())]);
}
