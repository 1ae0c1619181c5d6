// The output view in a real window: wheel and keys scroll it, scrolling back pauses the
// following and the end resumes it, drag selects and copies, the find bar finds and marks,
// CR LF pairs show single-spaced and arrival times take a column.
#include <gtest/gtest.h>

#include <string>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/scrolbar.h>
#include <wx/textctrl.h>

#include "support/atk_probe.h"
#include "support/test_frame.h"
#include "support/test_helpers.h"
#include "support/view_page.h"
#include "views/data_view.h"
#include "views/store_export.h"
#include "views/data_win.h"
#include "views/find_bar.h"
#include "widgets/accessible.h"

namespace {

class ViewComfortTest : public testing::Test {
protected:
    void SetUp() override
    {
        view = new wxDView(frame.get(), wxID_ANY, wxDefaultPosition, wxDefaultSize, rules, 0);
        win = view->GetDataWin();
        view->Bind(wxEVT_DVIEW_FOLLOWING, [this](wxCommandEvent& e) {
            following.push_back(e.GetInt());
        });
        frame->Show();
        PumpEvents();
        SetPage(view, 40, 5);
    }
    /// Lines "L00".."Lnn", each ending with CR LF.
    void AppendLines(int from, int to)
    {
        std::string s;
        for (int i = from; i < to; ++i)
            s += wxString::Format("L%02d\r\n", i).ToStdString();
        view->AppendData(s.data(), s.size());
        view->RefreshView();
    }
    void Wheel(int notches)
    {
        wxMouseEvent e(wxEVT_MOUSEWHEEL);
        e.m_wheelRotation = -120 * notches;
        e.m_wheelDelta = 120;
        e.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        e.SetEventObject(win);
        win->GetEventHandler()->ProcessEvent(e);
    }
    void Key(int code, int modifiers = wxMOD_NONE)
    {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = code;
        e.SetControlDown(modifiers & wxMOD_CONTROL);
        e.SetShiftDown(modifiers & wxMOD_SHIFT);
        e.SetEventObject(win);
        win->GetEventHandler()->ProcessEvent(e);
    }
    void Mouse(wxEventType type, int x, int y, bool leftDown)
    {
        wxMouseEvent e(type);
        e.m_x = x;
        e.m_y = y;
        e.m_leftDown = leftDown;
        e.SetEventObject(win);
        win->GetEventHandler()->ProcessEvent(e);
    }
    /// Pixel point of the gap before character `column` of text row `row`.
    wxPoint TextPoint(unsigned column, unsigned row) const
    {
        const wxSize ch = win->GetCharSize();
        return wxPoint(win->TextLeft() + int(column) * ch.x, int(row) * ch.y + ch.y / 2);
    }
    std::string Row(unsigned r) const
    {
        // The first characters of row r, read back from the store through the page's rows.
        const uint64_t at = win->PositionAt(TextPoint(0, r));
        const uint64_t end = win->PositionAt(TextPoint(win->GetColumns(), r));
        std::string s(end - at, ' ');
        uint64_t pos = at;
        view->ReadData(&s[0], s.size(), pos);
        return s;
    }

    ColourRule rules[5] = {0, 0, 0, 0, 0};
    wxDView* view = nullptr;
    wxDataWin* win = nullptr;
    std::vector<int> following;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"view test", wxPoint(0, 0), wxSize(1000, 700)};
};

} // namespace

TEST_F(ViewComfortTest, CrLfJoinedShowsSingleSpacedAcrossAppends)
{
    view->SetJoinCrLf(true);
    const std::string parts[] = {"V=1.0\r", "\nV=2.0\r", "\nV=3.0"};
    for (const std::string& p : parts)
        view->AppendData(p.data(), p.size());
    view->RefreshView();
    EXPECT_EQ(Row(0), "V=1.0");
    EXPECT_EQ(Row(1), "V=2.0");
    EXPECT_EQ(Row(2), "V=3.0");
    view->SetJoinCrLf(false);
    view->RefreshView();
    EXPECT_EQ(Row(0), "V=1.0"); // CR and LF each end a row: double-spaced
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(Row(2), "V=2.0");
    EXPECT_EQ(Row(4), "V=3.0");
}

TEST_F(ViewComfortTest, WheelAndKeysScrollAndPauseTheFollowing)
{
    view->SetJoinCrLf(true);
    AppendLines(0, 20); // rows L00..L19 and an empty last row
    const uint64_t endTop = win->GetTop();
    EXPECT_EQ(Row(0), "L16");
    EXPECT_TRUE(view->IsFollowing());
    EXPECT_EQ(view->GetScrollBar()->GetThumbPosition() + view->GetScrollBar()->GetThumbSize(),
              view->GetScrollBar()->GetRange());

    Wheel(-1); // back three rows: following pauses
    EXPECT_FALSE(view->IsFollowing());
    EXPECT_EQ(following, std::vector<int>{0});
    EXPECT_EQ(Row(0), "L13");
    // Data keeps arriving and is kept; the page stays.
    AppendLines(20, 30);
    EXPECT_EQ(Row(0), "L13");
    EXPECT_EQ(view->GetLineCount(), 60u);
    EXPECT_EQ(view->GetScrollBar()->GetThumbPosition(), 26); // line 13, counted by line ends

    struct Step { int key; int mods; const char* top; };
    const Step steps[] = {
        {WXK_PAGEUP, wxMOD_NONE, "L09"},   {WXK_UP, wxMOD_NONE, "L08"},
        {WXK_PAGEDOWN, wxMOD_NONE, "L12"}, {WXK_DOWN, wxMOD_NONE, "L13"},
        {WXK_HOME, wxMOD_CONTROL, "L00"},  {WXK_PAGEUP, wxMOD_NONE, "L00"},
    };
    for (const Step& s : steps) {
        Key(s.key, s.mods);
        EXPECT_EQ(Row(0), s.top) << s.key;
    }
    EXPECT_FALSE(view->IsFollowing());
    Wheel(1);
    EXPECT_EQ(Row(0), "L03");
    // Ctrl+End: back at the end, following again.
    Key(WXK_END, wxMOD_CONTROL);
    EXPECT_TRUE(view->IsFollowing());
    EXPECT_EQ(following, (std::vector<int>{0, 1}));
    EXPECT_EQ(Row(0), "L26");
    EXPECT_GT(win->GetTop(), endTop);
    // Scrolling down to the end by wheel resumes too.
    Wheel(-1);
    EXPECT_FALSE(view->IsFollowing());
    Wheel(5);
    EXPECT_TRUE(view->IsFollowing());
    // With auto-scroll off the end does not start following.
    view->SetAutoScroll(false);
    Key(WXK_HOME, wxMOD_CONTROL);
    Key(WXK_END, wxMOD_CONTROL);
    EXPECT_FALSE(view->IsFollowing());
    EXPECT_EQ(Row(0), "L26");
}

TEST_F(ViewComfortTest, HexPagesScrollByRows)
{
    view->SetViewMode(1);
    std::string bytes(1000, 'x');
    view->AppendData(bytes.data(), bytes.size());
    view->RefreshView();
    const unsigned n = win->BytesPerLine();
    ASSERT_EQ(n, 9u); // (40 - 1) / 4
    EXPECT_EQ(win->GetTop(), (112u - 5) * n);
    Wheel(-1);
    EXPECT_EQ(win->GetTop(), (112u - 8) * n);
    Key(WXK_PAGEUP);
    EXPECT_EQ(win->GetTop(), (112u - 12) * n);
    Key(WXK_HOME, wxMOD_CONTROL);
    EXPECT_EQ(win->GetTop(), 0u);
    EXPECT_EQ(view->GetScrollBar()->GetThumbPosition(), 0);
    Key(WXK_PAGEDOWN);
    EXPECT_EQ(win->GetTop(), 4u * n);
    Key(WXK_END, wxMOD_CONTROL);
    EXPECT_TRUE(view->IsFollowing());
}

TEST_F(ViewComfortTest, DragSelectsTextAndCopiesIt)
{
    view->SetJoinCrLf(true);
    view->SetAutoScroll(false);
    AppendLines(0, 3); // L00, L01, L02
    Mouse(wxEVT_LEFT_DOWN, TextPoint(1, 0).x, TextPoint(1, 0).y, true);
    Mouse(wxEVT_MOTION, TextPoint(2, 1).x, TextPoint(2, 1).y, true);
    Mouse(wxEVT_LEFT_UP, TextPoint(2, 1).x, TextPoint(2, 1).y, false);
    ASSERT_TRUE(view->HasSelection());
    EXPECT_EQ(view->GetSelectionStart(), 1u);
    EXPECT_EQ(view->GetSelectionEnd(), 7u); // "00\r\nL0"
    EXPECT_EQ(view->SelectionText(), "00\nL0");
    // The selected characters are drawn on the selection colour.
    wxImage img = win->GetBacking().ConvertToImage();
    const wxPoint inside = TextPoint(1, 0);
    EXPECT_EQ(wxColour(img.GetRed(inside.x + 1, inside.y - 6), img.GetGreen(inside.x + 1, inside.y - 6),
                       img.GetBlue(inside.x + 1, inside.y - 6)),
              wxColour(173, 214, 255));

    wxString why;
    ASSERT_TRUE(view->CopySelection(&why)) << why;
    {
        wxClipboardLocker lock;
        ASSERT_TRUE(!!lock);
        wxTextDataObject text;
        ASSERT_TRUE(wxTheClipboard->GetData(text));
        EXPECT_EQ(text.GetText(), "00\nL0");
    }
    // The hex view copies hex pairs.
    view->SetViewMode(1);
    view->RefreshView();
    EXPECT_EQ(view->SelectionText(), "30 30 0D 0A 4C 30");
    view->Select(0, 0);
    EXPECT_FALSE(view->CopySelection(&why));
    EXPECT_FALSE(why.empty());
}

TEST_F(ViewComfortTest, HexDragSelectsBytesInCellsAndCharacters)
{
    view->SetViewMode(1);
    view->SetAutoScroll(false);
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += char('A' + i % 26);
    view->AppendData(bytes.data(), bytes.size());
    view->RefreshView();
    const int h = win->GetCharSize().y, cell = win->GetCellWidth();
    const int charX = win->TextLeft() + 9 * cell + 8;
    // From cell 2 of row 0 to the character of byte 3 of row 1 (byte 12).
    Mouse(wxEVT_LEFT_DOWN, win->TextLeft() + 2 * cell + 2, h / 2, true);
    Mouse(wxEVT_MOTION, charX + 3 * win->GetCharSize().x + 2, h + h / 2, true);
    Mouse(wxEVT_LEFT_UP, charX + 3 * win->GetCharSize().x + 2, h + h / 2, false);
    EXPECT_EQ(view->GetSelectionStart(), 2u);
    EXPECT_EQ(view->GetSelectionEnd(), 13u);
    wxImage img = win->GetBacking().ConvertToImage();
    auto at = [&](int x, int y) {
        return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
    };
    const wxColour selected(173, 214, 255);
    // Both the hex cells and the character column of the selected bytes are marked.
    EXPECT_EQ(at(win->TextLeft() + 2 * cell + cell - 2, 1), selected);
    EXPECT_EQ(at(charX + 2 * win->GetCharSize().x + 1, h + 1), selected);
    EXPECT_NE(at(win->TextLeft() + cell - 2, 1), selected);
    EXPECT_NE(at(charX + 4 * win->GetCharSize().x + 2, h + 1), selected);
}

TEST_F(ViewComfortTest, FindBarFindsMarksAndGoesRound)
{
    view->SetJoinCrLf(true);
    AppendLines(0, 30);
    view->ShowFindBar();
    EXPECT_TRUE(view->IsFindBarShown());
    FindBar* bar = view->GetFindBar();
    EXPECT_EQ(GetAccessibleName(bar->GetTextField()), "Find text or hex bytes");
    EXPECT_EQ(GetAccessibleName(view->GetScrollBar()), "Output position");
    bar->SetText("l1");
    bar->SetMatchCase(false);
    auto find = [&](bool forward) {
        EXPECT_TRUE(view->Find(forward));
        EXPECT_TRUE(PumpUntil([&] { return !view->IsSearching() &&
                                           bar->GetStatus() != "Searching..."; }));
    };
    view->ScrollToStart();
    find(true);
    EXPECT_EQ(view->GetCurrentMatch(), 50u); // "L10" is the eleventh line of five bytes
    EXPECT_FALSE(view->IsFollowing());
    // Every "L1x" on the page is marked; the selection is the match.
    // (the find bar took rows from the page)
    ASSERT_GE(win->GetPageMatches().size(), 2u);
    EXPECT_EQ(win->GetPageMatches()[0], 50u);
    EXPECT_EQ(win->GetPageMatches()[1], 55u);
    EXPECT_EQ(view->GetSelectionStart(), 50u);
    find(true);
    EXPECT_EQ(view->GetCurrentMatch(), 55u);
    find(false);
    EXPECT_EQ(view->GetCurrentMatch(), 50u);
    find(false); // none before: goes round to the last
    EXPECT_EQ(view->GetCurrentMatch(), 95u);
    EXPECT_NE(bar->GetStatus().Find("round"), wxNOT_FOUND);
    // Hex bytes: the CR LF across rows.
    bar->SetHex(true);
    bar->SetText("39 0D 0A 4C");
    find(true);
    EXPECT_EQ(view->GetCurrentMatch(), 97u); // "L19" CR LF "L20": 9 at 97
    bar->SetText("0D 0");
    EXPECT_FALSE(view->Find(true));
    view->HideFindBar();
    EXPECT_FALSE(view->IsFindBarShown());
    EXPECT_TRUE(win->GetPageMatches().empty());
}

TEST_F(ViewComfortTest, TimestampsTakeAColumnAndMarkHexBursts)
{
    view->SetJoinCrLf(true);
    view->SetTimestamps(true);
    const int64_t t0 = 1'700'000'000'000LL;
    view->AppendData("A1\r\n", 4, t0);
    view->AppendData("A2\r\n", 4, t0 + 50);
    view->AppendData("B1\r\n", 4, t0 + 400);
    view->RefreshView();
    // The text moves right by the time column and rows keep their characters.
    EXPECT_GT(win->TextLeft(), 10 * win->GetCharSize().x);
    EXPECT_EQ(Row(0), "A1");
    EXPECT_EQ(Row(2), "B1");
    wxImage img = win->GetBacking().ConvertToImage();
    const int h = win->GetCharSize().y;
    auto inked = [&](int x0, int x1, int row) {
        for (int y = row * h; y < (row + 1) * h; ++y)
            for (int x = x0; x < x1; ++x)
                if (img.GetRed(x, y) < 200)
                    return true;
        return false;
    };
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(inked(4, win->TextLeft() - 4, r)) << r;
    // Assistive tools read the times too, before their rows, as they are drawn.
    EXPECT_EQ(AtkDescription(win), FormatArrival(t0) + " A1\n" + FormatArrival(t0 + 50) + " A2\n" +
                                       FormatArrival(t0 + 400) + " B1");
    EXPECT_FALSE(inked(4, win->TextLeft() - 4, 3)); // the empty last row has no time
    // Hex view: two bursts (the 50 ms step is no gap); 9 bytes a row.
    view->SetViewMode(1);
    view->RefreshView();
    ASSERT_EQ(win->BytesPerLine(), (40u - 13u - 1u) / 4u);
    img = win->GetBacking().ConvertToImage();
    EXPECT_TRUE(inked(4, win->TextLeft() - 4, 0));  // bytes 0..5: the first burst
    EXPECT_TRUE(inked(4, win->TextLeft() - 4, 1));  // bytes 6..11: the burst at byte 8
    EXPECT_EQ(AtkDescription(win).substr(0, FormatArrival(t0).size() + 4),
              FormatArrival(t0) + " 41 ");
    EXPECT_NE(AtkDescription(win).find("\n" + FormatArrival(t0 + 400) + " "), std::string::npos)
        << AtkDescription(win);
    view->SetTimestamps(false);
    view->RefreshView();
    EXPECT_EQ(win->TextLeft(), 4);
}
