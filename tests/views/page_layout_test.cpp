// Page arithmetic of the output view: row widths, page tops and the scroll bar setting.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "views/data_buffer.h"
#include "views/page_layout.h"

namespace {

// Checks the layout functions against tables of worked cases, and FindTextTop also against a
// separate row counter on random data. The text tests load a string through Fill, which resets the
// store first so that an offset in the string is also a store position, and then compare the top
// they get back. The byte, hex top and scroll bar tests pass plain numbers and need no store.
void Fill(DataBuffer& b, const std::string& s)
{
    b.Reset(512, 0);
    b.Append(s.data(), s.size());
}

/// Rows the text renderer draws from top until the data ends (the last one may be partial).
unsigned RowsToEnd(const std::string& s, uint64_t top, unsigned columns, unsigned limit)
{
    unsigned rows = 0;
    uint64_t pos = top;
    // Counting may go one past limit, so a page that is too tall returns limit + 1 and fails the
    // caller's check without walking the remaining data.
    while (pos < s.size() && rows <= limit) {
        unsigned n = 0;
        // A full row stops before the line end behind it, which then makes an empty row of its
        // own: with 4 columns, "ABCD\nE" counts as three rows.
        while (n < columns && pos < s.size()) {
            char c = s[pos++];
            if (c == '\n' || c == '\r')
                break;
            ++n;
        }
        ++rows;
    }
    return rows;
}

} // namespace

TEST(PageLayout, BytesPerLine)
{
    struct Case { int mode; unsigned columns; unsigned expected; };
    // The hex results fit (columns - 1) / 4 with columns held to 255: 80 gives 79 / 4 = 19, and
    // 257 still gives 63. Text mode expects 1 at either width.
    for (const Case& c : {Case{0, 80, 1}, Case{0, 0, 1}, Case{1, 80, 19}, Case{1, 5, 1},
                          Case{1, 4, 0}, Case{1, 1, 0}, Case{1, 0, 0}, Case{1, 256, 63},
                          Case{1, 257, 63}, Case{1, 2000, 63}}) {
        EXPECT_EQ(BytesPerLine(c.mode, c.columns), c.expected)
            << "mode " << c.mode << " columns " << c.columns;
    }
}

TEST(PageLayout, FindTextTop)
{
    const std::string x200(200, 'x');
    struct Case { const char* name; std::string data; unsigned rows, columns; uint64_t top; };
    // Tops are byte offsets. In "A\n" + x200 the rows start at 0, 2, 82 and 162, so a page of two
    // rows begins at 82, inside the long line.
    const Case cases[] = {
        {"empty store", "", 25, 80, 0},
        {"data fits the page", "AB\r\nCD", 25, 80, 0},
        {"last two lines", "A\nB\nC", 2, 80, 2},
        {"ends with a line end: empty last row", "A\nB\n", 2, 80, 2},
        {"CR LF is two rows", "A\r\nB", 2, 80, 2},
        {"200 characters fill three rows", x200, 3, 80, 0},
        {"last line longer than the page", "A\n" + x200, 2, 80, 82},
        {"last line alone longer than the page", x200, 2, 80, 80},
        {"long line above the last", "A\n" + x200 + "\nB", 3, 80, 82},
        {"long line above, all of it fits", "A\n" + x200 + "\nB", 4, 80, 2},
        {"rows wrap at 255 columns", std::string(600, 'y'), 1, 300, 510},
    };
    for (const Case& c : cases) {
        DataBuffer b;
        Fill(b, c.data);
        EXPECT_EQ(FindTextTop(b, c.rows, c.columns), c.top) << c.name;
    }
}

TEST(PageLayout, FindTextTopAlwaysShowsTheNewestByte)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        std::string s;
        int lines = 1 + rng() % 30;
        for (int i = 0; i < lines; ++i) {
            s.append(rng() % (rng() % 4 == 0 ? 400 : 30), 'z');
            if (i + 1 < lines || rng() % 2)
                s += (rng() % 4 == 0) ? "\r\n" : "\n";
        }
        // Widths stay at 90 or less because RowsToEnd does not apply the 255 column limit on rows.
        unsigned rows = 1 + rng() % 8, columns = 1 + rng() % 90;
        DataBuffer b;
        Fill(b, s);
        uint64_t top = FindTextTop(b, rows, columns);
        ASSERT_LE(top, s.size());
        // At most, not exactly, rows: short data leaves the page partly empty, and RowsToEnd does
        // not count the empty row after a final line end, though FindTextTop gives it a place.
        ASSERT_LE(RowsToEnd(s, top, columns, rows), rows)
            << "rows " << rows << " columns " << columns << " top " << top << " data " << s;
    }
}

TEST(PageLayout, HexAutoTop)
{
    struct Case { uint64_t length; unsigned perLine, rows; uint64_t top; };
    // 1000 bytes at 19 a row make 53 rows; 25 fit, so the top is 28 * 19 = 532. One byte over a
    // full page, 476, moves the top by one whole row.
    for (const Case& c : {Case{1000, 19, 25, 532}, Case{0, 19, 25, 0}, Case{475, 19, 25, 0},
                          Case{476, 19, 25, 19}, Case{1000, 0, 25, 0}}) {
        EXPECT_EQ(HexAutoTop(c.length, c.perLine, c.rows), c.top) << c.length;
    }
}

TEST(PageLayout, TextLineTop)
{
    DataBuffer b;
    Fill(b, "L0\nL1\r\nL2\nL3");  // line ends at 2, 5, 6, 9
    struct Case { uint64_t value; bool found; uint64_t top; };
    // The value is the number of line ends before the top. CR and LF count separately here, so
    // value 2 lands on the LF at 6.
    for (const Case& c : {Case{0, true, 0}, Case{1, true, 3}, Case{2, true, 6}, Case{3, true, 7},
                          Case{4, true, 10}, Case{5, false, 99}}) {
        // The preset 99 shows that a failed lookup leaves top untouched.
        uint64_t top = 99;
        EXPECT_EQ(TextLineTop(b, c.value, top), c.found) << c.value;
        EXPECT_EQ(top, c.top) << c.value;
    }
}

TEST(PageLayout, ScrollBarSetting)
{
    struct Case {
        const char* name;
        uint64_t units, top, page;
        ScrollBarSetting expected;
    };
    // The position stops at range - page, so a top of 100 in 101 units becomes 76. Page and range
    // are at least 1, even with no rows or no data.
    const Case cases[] = {
        {"empty", 0, 0, 25, {0, 1, 1, 1}},
        {"page at the end", 101, 76, 25, {76, 25, 101, 25}},
        {"page in the middle", 101, 10, 25, {10, 25, 101, 25}},
        {"top past the last page", 101, 100, 25, {76, 25, 101, 25}},
        {"page larger than the data", 3, 0, 25, {0, 3, 3, 3}},
        {"no rows", 4, 2, 0, {2, 1, 4, 1}},
        {"range capped to int", uint64_t(1) << 40, uint64_t(1) << 39, 25,
         {INT_MAX - 25, 25, INT_MAX, 25}},
    };
    for (const Case& c : cases) {
        ScrollBarSetting s = ComputeScrollBar(c.units, c.top, c.page);
        EXPECT_EQ(s.position, c.expected.position) << c.name;
        EXPECT_EQ(s.thumbSize, c.expected.thumbSize) << c.name;
        EXPECT_EQ(s.range, c.expected.range) << c.name;
        EXPECT_EQ(s.pageSize, c.expected.pageSize) << c.name;
    }
}
