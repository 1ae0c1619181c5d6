// A text or hex page drawn by taking over the rows it shares with the page drawn before looks
// exactly like the same page drawn whole: pixels and the text assistive tools read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/scrolbar.h>

#include "support/test_frame.h"
#include "support/test_helpers.h"
#include "views/data_view.h"
#include "views/data_win.h"

namespace {

/// Numbered instrument lines from `from` to `to`, CR LF ended.
std::string Lines(int from, int to)
{
    std::string s;
    for (int i = from; i < to; ++i)
        s += wxString::Format("%04d +1.2345E-01 V\r\n", i).ToStdString();
    return s;
}

struct Steps {
    const char* what;
    std::vector<std::string> chunks; ///< appended and drawn one after the other
    bool timestamps;
    int scrollRows;                  ///< 0: the page follows the end; else from the start
    int mode = 0;                    ///< 0 text, 1 hex
    bool recolour = false;           ///< a colour rule is switched on before the last chunk
};

class PageReuse : public testing::Test {
protected:
    void SetUp() override
    {
        grown = new wxDView(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(400, 300), rules, 0);
        whole = new wxDView(frame.get(), wxID_ANY, wxPoint(0, 320), wxSize(400, 300), rules, 0);
        frame->Show();
        PumpEvents();
        ASSERT_TRUE(PumpUntil([&] {
            return grown->GetDataWin()->GetRows() > 5 &&
                   grown->GetDataWin()->GetRows() == whole->GetDataWin()->GetRows() &&
                   grown->GetDataWin()->GetColumns() == whole->GetDataWin()->GetColumns();
        }));
    }
    static void Scroll(wxDView* view, int rows)
    {
        if (rows == 0)
            return;
        view->SetAutoScroll(false);
        view->ScrollToStart();
        view->ScrollByRows(rows);
    }
    static wxImage Picture(wxDView* view) { return view->GetDataWin()->GetBacking().ConvertToImage(); }

    ColourRule rules[5] = {0, 0, 0, 0, 0};
    wxDView* grown = nullptr;
    wxDView* whole = nullptr;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"page reuse", wxPoint(0, 0), wxSize(900, 700)};
};

TEST_F(PageReuse, PagesDrawnInStepsLookLikePagesDrawnWhole)
{
    const std::string longRow(150, 'w');
    const Steps cases[] = {
        {"a line completed", {"0001 first\r\n0002 sec", "ond\r\n0003 third\r\n"}, false, 0},
        {"rows scroll off the top", {Lines(0, 3), Lines(3, 9), Lines(9, 60), Lines(60, 61)}, false, 0},
        {"one line at a time", {Lines(0, 20), Lines(20, 21), Lines(21, 22), "0022 par", "t\r\n"}, false, 0},
        {"nothing new", {Lines(0, 30), ""}, false, 0},
        {"a long row wraps", {longRow, "end\r\n" + Lines(0, 4)}, false, 0},
        {"arrival times", {Lines(0, 12), Lines(12, 14), Lines(14, 40), Lines(40, 42)}, true, 0},
        {"scrolled back, then down by rows", {Lines(0, 80)}, false, 3},
        {"hex: a row completed", {"0123456789", "abcdefghijklmnopqrstuvwxyz"}, false, 0, 1},
        {"hex: rows scroll off the top", {Lines(0, 5), Lines(5, 6), Lines(6, 40), "x"}, false, 0, 1},
        {"hex: arrival times", {Lines(0, 9), "12", "345", Lines(9, 30)}, true, 0, 1},
        {"hex: scrolled back, then down by rows", {Lines(0, 80)}, false, 3, 1},
        {"hex: colour rules changed", {Lines(0, 20), Lines(20, 21)}, false, 0, 1, true},
    };
    for (const Steps& c : cases) {
        SCOPED_TRACE(c.what);
        rules[0] = 0;
        for (wxDView* view : {grown, whole}) {
            view->SetViewMode(c.mode);
            view->SetAutoScroll(true);
            view->SetTimestamps(c.timestamps);
            view->ClearData();
        }
        int64_t ms = 1700000000000;
        std::string all;
        for (const std::string& chunk : c.chunks) {
            if (c.recolour && &chunk == &c.chunks.back())
                rules[0] = MakeColourRule('0', '9', 1, true);
            grown->AppendData(chunk.data(), chunk.size(), ms);
            grown->RefreshView();
            whole->AppendData(chunk.data(), chunk.size(), ms);
            all += chunk;
            ms += 1234;
        }
        if (c.scrollRows) {
            Scroll(grown, 1);
            grown->ScrollByRows(c.scrollRows - 1); // the page moves on by rows it shows
        }
        // The other view forgets its page and draws it whole.
        whole->SetJoinCrLf(whole->GetDataWin()->GetJoinCrLf());
        Scroll(whole, c.scrollRows);
        whole->RefreshView();
        ASSERT_EQ(grown->GetDataWin()->GetTop(), whole->GetDataWin()->GetTop());
        EXPECT_EQ(grown->GetDataWin()->GetPageText(), whole->GetDataWin()->GetPageText());
        const wxImage a = Picture(grown), b = Picture(whole);
        ASSERT_EQ(a.GetSize(), b.GetSize());
        const size_t bytes = size_t(a.GetWidth()) * a.GetHeight() * 3;
        size_t differ = 0;
        for (size_t i = 0; i < bytes; ++i)
            differ += a.GetData()[i] != b.GetData()[i];
        EXPECT_EQ(differ, 0u);
        EXPECT_FALSE(grown->GetDataWin()->GetPageText().empty());
    }
}

} // namespace
