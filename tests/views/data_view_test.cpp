// The output view as a widget: pages drawn into the backing bitmap, scrolling and clearing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/scrolbar.h>

#include "support/atk_probe.h"
#include "support/test_frame.h"
#include "support/test_helpers.h"
#include "support/view_page.h"
#include "views/data_view.h"
#include "views/data_win.h"

namespace {

const wxColour kBlack(0, 0, 0), kBlue(0, 0, 255);

// The colour a rule with colour number i should give a hex cell, taken from the view's own table
// so that tests name only the index.
wxColour Palette(int i)
{
    return wxColour(RulePalette[i].red, RulePalette[i].green, RulePalette[i].blue);
}

// Each test builds a fresh view and judges it by the pixels of its backing bitmap, not by the
// screen. The measuring helpers repeat the layout the tests expect: a left margin of 4 pixels,
// rows one character height apart and cells GetCellWidth() wide. A change to any of these in the
// view must be made here too.
class DataViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The view gets the address of `rules`, so tests change colours by writing to the array
        // and refreshing. The frame is its parent and owns it; `view` and `win` are plain pointers
        // that must not be deleted here.
        view = new wxDView(frame.get(), wxID_ANY, wxDefaultPosition, wxDefaultSize, rules, 0);
        win = view->GetDataWin();
        frame->Show();
        PumpEvents();
    }

    // Storing and drawing are separate steps: without the refresh the page would still show the
    // old bytes. The streaming test calls AppendData itself because it needs the other refresh.
    void Append(const std::string& s)
    {
        view->AppendData(s.data(), s.size());
        view->RefreshView();
    }

    // A copy of the page as it is now; take a new one after each append or refresh.
    wxImage Page() const { return win->GetBacking().ConvertToImage(); }

    /// The most strongly inked pixel of a rectangle of the page, or white when it is blank.
    static wxColour Ink(const wxImage& img, int x0, int y0, int w, int h)
    {
        int best = 0;
        wxColour colour(255, 255, 255);
        // Clipped to the image, so callers may pass rectangles that overshoot its edges. One that
        // lies wholly outside comes back white and counts as blank.
        for (int y = std::max(0, y0); y < std::min(img.GetHeight(), y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(img.GetWidth(), x0 + w); ++x) {
                int r = img.GetRed(x, y), g = img.GetGreen(x, y), b = img.GetBlue(x, y);
                // Distance from white: 0 for white, 510 for pure blue, 765 for black. Smoothed
                // glyph edges are paler than the stroke, so the darkest pixel gives the text's
                // real colour.
                int ink = 3 * 255 - r - g - b;
                if (ink > best) {
                    best = ink;
                    colour.Set(r, g, b);
                }
            }
        return colour;
    }
    // The three channel differences may add up to 39, which leaves room for strokes that font
    // smoothing keeps from reaching their full colour.
    static bool Near(const wxColour& a, const wxColour& b)
    {
        return std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) +
                   std::abs(a.Blue() - b.Blue()) < 40;
    }
    static bool Blank(const wxColour& c) { return c == wxColour(255, 255, 255); }

    /// Rightmost inked x of a text row, -1 for an empty row.
    int RowEnd(const wxImage& img, unsigned row) const
    {
        // Walks columns from the right and stops at the first dark pixel. Only red is tested, so
        // black and blue text count but pure red text would not.
        int h = win->GetCharSize().y;
        for (int x = img.GetWidth() - 1; x >= 0; --x)
            for (int y = int(row) * h; y < int(row + 1) * h && y < img.GetHeight(); ++y)
                if (img.GetRed(x, y) < 128)
                    return x;
        return -1;
    }
    /// Width of n characters in the view's font.
    static int TextWidth(int n)
    {
        wxBitmap scratch(10, 10);
        wxMemoryDC dc(scratch);
        // Must be the font the view draws with, or the character counts in RowChars drift from the
        // page.
        dc.SetFont(wxFont(12, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
        return n == 0 ? 0 : dc.GetTextExtent(wxString(n, 'X')).x;
    }
    /// Number of text characters a row shows, judged by its rightmost ink.
    int RowChars(const wxImage& img, unsigned row) const
    {
        int end = RowEnd(img, row);
        if (end < 0)
            return 0;
        // Adds characters until the margin plus their width reaches the last ink. If a character
        // were 10 pixels wide, ink ending at 21 would give 2, since 4+10+1 is below 21 and 4+20+1
        // is not. Blanks inside a row are counted, trailing ones are not.
        int n = 1;
        while (4 + TextWidth(n) + 1 < end)
            ++n;
        return n;
    }
    /// Ink of hex cell (row, index).
    wxColour Cell(const wxImage& img, unsigned row, unsigned index) const
    {
        int h = win->GetCharSize().y;
        return Ink(img, 4 + int(index) * win->GetCellWidth(), int(row) * h,
                   win->GetCellWidth(), h);
    }

    // These starting values colour nothing: the "no enabled rule" case uses the same five and
    // expects black cells.
    ColourRule rules[5] = {0, 0, 0, 0, 0xFF00};
    wxDView* view = nullptr;
    wxDataWin* win = nullptr;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"view test", wxPoint(0, 0), wxSize(1200, 900)};
};

} // namespace

TEST_F(DataViewTest, EmptyStoreIsABlankPageWithRangeOne)
{
    SetPage(view, 80, 25);
    view->RefreshView();
    wxImage img = Page();
    EXPECT_EQ(img.GetWidth(), win->GetClientSize().x);
    EXPECT_TRUE(Blank(Ink(img, 0, 0, img.GetWidth(), img.GetHeight())));
    // The range counts the unfinished last line as well as the line ends, so it is 1 even with no
    // data.
    EXPECT_EQ(view->GetScrollBar()->GetRange(), 1);
}

TEST_F(DataViewTest, TextRowsEndAtLineEndsAndWrap)
{
    SetPage(view, 80, 25);
    struct Case { const char* name; std::string data; std::vector<int> rowChars; uint64_t lines; };
    // CR and LF each end a row, hence the empty row between AB and CD and a count of 2. Wrapping
    // adds rows but no lines. The literal is split before B because B is a hex digit and would be
    // read as part of \x85.
    const Case cases[] = {
        {"CR LF ends a row and leaves an empty one", "AB\r\nCD", {2, 0, 2, 0}, 2},
        {"200 characters in 80 columns", std::string(200, 'X'), {80, 80, 40, 0}, 0},
        {"control bytes are blanks", "A\x01\x85" "B", {4, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->ClearData();
        Append(c.data);
        EXPECT_EQ(view->GetLineCount(), c.lines);
        wxImage img = Page();
        for (size_t r = 0; r < c.rowChars.size(); ++r)
            EXPECT_EQ(RowChars(img, r), c.rowChars[r]) << "row " << r;
        EXPECT_TRUE(Near(Ink(img, 0, 0, img.GetWidth(), img.GetHeight()), kBlack));
    }
    // The blanks of 0x01 and 0x85 sit between inked A and B.
    int h = win->GetCharSize().y;
    // Still the page of the last case, so that case has to stay last.
    wxImage img = Page();
    EXPECT_FALSE(Blank(Ink(img, 4, 0, TextWidth(1), h)));
    // Covers the second and third characters, less a pixel on each side so that smoothed edges of
    // A and B do not count as ink.
    EXPECT_TRUE(Blank(Ink(img, 4 + TextWidth(1) + 1, 0, TextWidth(3) - TextWidth(1) - 2, h)));
    EXPECT_FALSE(Blank(Ink(img, 4 + TextWidth(3), 0, TextWidth(1), h)));
}

TEST_F(DataViewTest, AutoScrollTextShowsTheEnd)
{
    SetPage(view, 80, 3);
    Append("L1\nL2\nL3\nL4\nL5");
    // Each line takes 3 bytes, and the last three of five rows start at the third, byte 6.
    EXPECT_EQ(win->GetTop(), 6u);  // rows L3, L4, L5
    wxImage img = Page();
    for (unsigned r = 0; r < 3; ++r)
        EXPECT_EQ(RowChars(img, r), 2) << r;
    // The Qs join L5 into one line of 302 characters: rows of 80, 80, 80 and 62, of which the page
    // shows the last three.
    Append(std::string(300, 'Q'));  // a last line longer than the page
    img = Page();
    EXPECT_EQ(RowChars(img, 0), 80);
    EXPECT_EQ(RowChars(img, 2), 302 - 240);
}

TEST_F(DataViewTest, HexRowsHoldNineteenBytesColouredByRules)
{
    SetPage(view, 80, 25);
    // Rules match byte values, not positions. The data below holds value i at position i, so value
    // 19 is also the first byte of the second row of 19.
    rules[0] = MakeColourRule(19, 19, 3, true);  // first byte of row 1: green
    rules[1] = MakeColourRule(37, 37, 0, true);  // last byte of row 1: red
    view->SetViewMode(1);
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += char(i);
    Append(bytes);
    ASSERT_EQ(win->BytesPerLine(), 19u);
    wxImage img = Page();
    EXPECT_TRUE(Near(Cell(img, 0, 0), kBlack));
    EXPECT_TRUE(Near(Cell(img, 0, 18), kBlack));
    EXPECT_TRUE(Near(Cell(img, 1, 0), Palette(3)));
    EXPECT_TRUE(Near(Cell(img, 1, 1), kBlack));
    EXPECT_TRUE(Near(Cell(img, 1, 18), Palette(0)));
    EXPECT_FALSE(Blank(Cell(img, 2, 1)));  // bytes 38 and 39
    EXPECT_TRUE(Blank(Cell(img, 2, 2)));
    // The character column begins 8 pixels after a full row of cells, in blue.
    int h = win->GetCharSize().y, hexEnd = 4 + 19 * win->GetCellWidth();
    EXPECT_TRUE(Blank(Ink(img, hexEnd, 0, 8, 3 * h)));
    EXPECT_TRUE(Near(Ink(img, hexEnd + 8, 0, 19 * win->GetCharSize().x, 3 * h), kBlue));
    EXPECT_TRUE(Blank(Ink(img, 0, 3 * h, img.GetWidth(), img.GetHeight())));
}

TEST_F(DataViewTest, HexCellColourFollowsTheFirstMatchingRule)
{
    SetPage(view, 80, 4);
    view->SetViewMode(1);
    Append(std::string("\x30\x41\x50\x7F", 4));
    struct Case { const char* name; ColourRule c[5]; int colour[4]; };  // -1 black
    // In "c2 before c5", 0x41 matches both rules and the earlier one wins. The disabled rule
    // covers all four bytes yet does not end the search, so 0x50 still reaches the fourth rule.
    // Colour 9 becomes 1, its low three bits.
    const Case cases[] = {
        {"no enabled rule", {0, 0, 0, 0, 0xFF00}, {-1, -1, -1, -1}},
        {"c2 before c5", {0, MakeColourRule(0x41, 0x41, 3, true), 0, 0,
                          MakeColourRule(0, 255, 6, true)}, {6, 3, 6, 6}},
        {"first above last matches nothing", {MakeColourRule(0x40, 0x20, 0, true), 0, 0, 0, 0},
         {-1, -1, -1, -1}},
        {"disabled rule keeps black", {MakeColourRule(0x30, 0x7F, 4, false), 0, 0,
                                       MakeColourRule(0x50, 0x50, 5, true), 0}, {-1, -1, 5, -1}},
        {"only the low 3 bits of the colour", {MakeColourRule(0x7F, 0x7F, 9, true), 0, 0, 0, 0},
         {-1, -1, -1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 5; ++i)
            rules[i] = c.c[i];
        view->RefreshView();
        wxImage img = Page();
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(Near(Cell(img, 0, i), c.colour[i] < 0 ? kBlack : Palette(c.colour[i])))
                << "cell " << i;
    }
}

TEST_F(DataViewTest, HexCharacterColumn)
{
    struct Case { uint8_t byte; char shown; };
    // 0x7D and 0x7E mark the upper edge: the tilde, though printable in ASCII, is shown as a dot.
    for (const Case& c : {Case{0x7E, '.'}, Case{0x85, '.'}, Case{0x41, 'A'}, Case{0x20, ' '},
                          Case{0x7D, '}'}, Case{0x00, '.'}, Case{0x7F, '.'}})
        EXPECT_EQ(win->Printable(c.byte), c.shown) << int(c.byte);
}

TEST_F(DataViewTest, HexAutoScrollEndsWithTheNewestRow)
{
    SetPage(view, 80, 25);
    rules[0] = MakeColourRule(20, 20, 3, true);  // byte 532 holds 20
    view->SetViewMode(1);
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += char(i % 256);
    Append(bytes);
    // 1000 bytes fill 53 rows of 19, the last with 12 bytes. A page of 25 rows starts at row 28,
    // and 28 * 19 is 532.
    EXPECT_EQ(win->GetTop(), 532u);
    wxImage img = Page();
    EXPECT_TRUE(Near(Cell(img, 0, 0), Palette(3)));
    EXPECT_TRUE(Near(Cell(img, 0, 1), kBlack));
    EXPECT_FALSE(Blank(Cell(img, 24, 11)));
    EXPECT_TRUE(Blank(Cell(img, 24, 12)));
    // The bar stays usable while the page follows, and shows the page at the end.
    EXPECT_TRUE(view->GetScrollBar()->IsEnabled());
    EXPECT_EQ(view->GetScrollBar()->GetRange(), 53);
    EXPECT_EQ(view->GetScrollBar()->GetThumbPosition(), 28);
}

TEST_F(DataViewTest, WideWindowsClipRows)
{
    SetPage(view, 300, 3);
    Append(std::string(600, 'W'));
    // The page is 300 columns wide, but a text row stops at 255 characters and a hex row at 63
    // bytes.
    EXPECT_EQ(RowChars(Page(), 0), 255);
    view->SetViewMode(1);
    view->RefreshView();
    EXPECT_EQ(win->BytesPerLine(), 63u);
    EXPECT_FALSE(Blank(Cell(Page(), 0, 62)));
    EXPECT_TRUE(Blank(Ink(Page(), 4 + 63 * win->GetCellWidth(), 0, 8, win->GetCharSize().y)));
}

TEST_F(DataViewTest, ScrollBarMovesTheTextPage)
{
    SetPage(view, 80, 3);
    view->SetAutoScroll(false);
    EXPECT_TRUE(view->GetScrollBar()->IsEnabled());
    Append("L0\nL1\nL2\nL3\nL4\nL5\nL6");
    EXPECT_EQ(view->GetScrollBar()->GetRange(), 7);
    struct Case { int thumb; uint64_t top; };
    for (const Case& c : {Case{3, 9}, Case{0, 0}, Case{6, 18}}) {
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, view->GetScrollBar()->GetId(), c.thumb,
                            wxVERTICAL);
        event.SetEventObject(view->GetScrollBar());
        view->GetScrollBar()->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(win->GetTop(), c.top) << c.thumb;
    }
    // New data does not move the page while auto-scroll is off.
    Append("\nL7\nL8");
    EXPECT_EQ(win->GetTop(), 18u);
    EXPECT_EQ(view->GetScrollBar()->GetRange(), 9);
}

TEST_F(DataViewTest, ClearDataAfterGrowth)
{
    SetPage(view, 80, 3);
    view->SetAutoScroll(false);
    // One-byte lines make line n start at byte n, and 200000 of them outgrow the first 65536
    // bytes, so the clear has a grown store to shrink.
    Append(std::string(200000, '\n'));
    win->ScrollToLine(100);
    ASSERT_EQ(win->GetTop(), 100u);
    view->ClearData();
    EXPECT_EQ(view->GetBuffer().GetCapacity(), 65536u);
    EXPECT_EQ(view->GetDataLength(), 0u);
    EXPECT_EQ(view->GetLineCount(), 0u);
    EXPECT_EQ(win->GetTop(), 0u);
    EXPECT_EQ(view->GetScrollBar()->GetRange(), 1);
}

TEST_F(DataViewTest, ReadDataAdvancesThePosition)
{
    Append("hello world");
    char out[8];
    // The type of the position picks the overload, 32 or 64 bits. Both move it on by the bytes
    // read, here from 6 to 11.
    unsigned pos32 = 6;
    EXPECT_EQ(view->ReadData(out, 8, pos32), 5u);
    EXPECT_EQ(std::string(out, 5), "world");
    EXPECT_EQ(pos32, 11u);
    EXPECT_EQ(view->ReadData(out, 8, pos32), 0u);
    uint64_t pos64 = 0;
    EXPECT_EQ(view->ReadData(out, 5, pos64), 5u);
    EXPECT_EQ(pos64, 5u);
}

TEST_F(DataViewTest, AssistiveToolsReadThePageAsDrawn)
{
    SetPage(view, 10, 3);
    EXPECT_EQ(ATK_ROLE_TEXT, AtkRoleOf(win));
    EXPECT_EQ("Output", AtkName(win));
    EXPECT_EQ("", AtkDescription(win));
    // The oldest row has scrolled away, a long line wraps, a tab is a blank.
    Append("old\nabcdefghijKLM\n\tx");
    // Only the last three of four rows are on the page; wrapped rows are separated by a newline
    // just as real lines are.
    EXPECT_EQ("abcdefghij\nKLM\n x", AtkDescription(win));
    // Two bytes a row in hex: the cells, then the characters.
    view->SetViewMode(1);
    view->ClearData();
    // The explicit length keeps the zero byte, which would otherwise end the string. In the result
    // a short row is not padded: two spaces follow its last cell too.
    Append(std::string("A\x00z", 3));
    EXPECT_EQ("41 00  A.\n7A  z", AtkDescription(win));
}

namespace {

TEST_F(DataViewTest, WhileDataStreamsTheScrollBarAndPageTextFollowAFewTimesASecond)
{
    SetPage(view, 80, 3);
    view->AppendData("L0\nL1\nL2\nL3\n", 12);
    view->RefreshStreaming();
    // Four line ends and the empty line after them make 5. That empty last row adds nothing to the
    // page text.
    ASSERT_TRUE(PumpUntil([&] { return view->GetScrollBar()->GetRange() == 5; }));
    EXPECT_EQ("L2\nL3", AtkDescription(win));
    // Each new range lays the window out again: right after one, the next is held back, and
    // so is the text assistive tools read ...
    view->AppendData("L4\nL5\n", 6);
    view->RefreshStreaming();
    // No events are pumped between the refresh and these checks, so a delayed update cannot slip
    // in. The page text is already new while the bar and the description are still old.
    EXPECT_EQ(view->GetScrollBar()->GetRange(), 5);
    EXPECT_EQ("L2\nL3", AtkDescription(win));
    EXPECT_EQ("L4\nL5", win->GetPageText());
    // ... and set a moment later, to the end the page shows.
    EXPECT_TRUE(PumpUntil([&] { return view->GetScrollBar()->GetRange() == 7; }));
    EXPECT_EQ(view->GetScrollBar()->GetThumbPosition() + view->GetScrollBar()->GetThumbSize(), 7);
    EXPECT_EQ("L4\nL5", AtkDescription(win));
}

} // namespace
