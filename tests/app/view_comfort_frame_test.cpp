// The main window's side of the output view's comforts: the Join CR LF and Timestamps menu
// items are stored, a paused auto-scroll shows on the Scroll tool and menu, the console's
// Shift+PageUp pages the view, copy and find from the menu, arrival times of received data
// and which saves carry them.
#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "app/frame_fixture.h"
#include "views/data_buffer.h"
#include "views/data_win.h"
#include "views/find_bar.h"
#include "widgets/awx_button.h"
#include "widgets/awx_toolbar.h"

namespace {

class ViewComfortFrame : public Frame {
protected:
    bool ScrollToolPressed()
    {
        for (wxWindow* child : frame->GetToolbar()->GetChildren())
            if (auto* b = dynamic_cast<awxButton*>(child))
                if (b->GetId() == ID_AUTOSCROLL)
                    return b->IsPressed();
        ADD_FAILURE() << "no Scroll tool";
        return false;
    }
    /// A key as it reaches the main window before the focused window (the console) has it.
    void HookKey(int code, int modifiers)
    {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        key.SetShiftDown(modifiers & wxMOD_SHIFT);
        key.SetControlDown(modifiers & wxMOD_CONTROL);
        key.SetEventObject(ActiveTab().GetConsole());
        frame->GetEventHandler()->ProcessEvent(key);
    }
};

} // namespace

TEST_F(ViewComfortFrame, ViewOptionsHaveMenuItemsAndAreStored)
{
    Start();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar->FindItem(ID_JOIN_CRLF), nullptr);
    EXPECT_EQ(bar->FindItem(ID_JOIN_CRLF)->GetItemLabelText(), "Join CR LF");
    EXPECT_TRUE(bar->FindItem(ID_JOIN_CRLF)->IsCheckable());
    EXPECT_TRUE(bar->IsChecked(ID_JOIN_CRLF)); // a new settings file joins
    EXPECT_FALSE(bar->IsChecked(ID_TIMESTAMPS));
    Command(ID_JOIN_CRLF, false);
    Command(ID_TIMESTAMPS, true);
    EXPECT_FALSE(::Setup.joincrlf);
    EXPECT_TRUE(::Setup.timestamps);
    EXPECT_FALSE(ActiveTab().GetView()->GetDataWin()->GetJoinCrLf());
    EXPECT_TRUE(ActiveTab().GetView()->GetDataWin()->GetTimestamps());
    frame->Close(true);
    frame = nullptr;
    PumpEvents();
    SetupRecord stored;
    ASSERT_TRUE(LoadSettingsFile(settings_file, stored));
    EXPECT_FALSE(stored.joincrlf);
    EXPECT_TRUE(stored.timestamps);
    // The next start shows them.
    ::Setup = stored;
    Start();
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_JOIN_CRLF));
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_TIMESTAMPS));
}

TEST_F(ViewComfortFrame, ScrollingBackPausesTheScrollToolAndTheConsoleKeysPage)
{
    Start();
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    Receive(lines);
    wxDView* view = ActiveTab().GetView();
    EXPECT_TRUE(view->IsFollowing());
    EXPECT_TRUE(ScrollToolPressed());
    // The page follows the data at the pace of the drawing: the last lines may not be drawn
    // yet when the store holds them. The page at the end is the one drawn now.
    view->GetDataWin()->Redraw();
    const uint64_t end = view->GetDataWin()->GetTop();

    HookKey(WXK_PAGEUP, wxMOD_SHIFT); // from the console
    EXPECT_FALSE(view->IsFollowing());
    EXPECT_LT(view->GetDataWin()->GetTop(), end);
    EXPECT_FALSE(ScrollToolPressed());
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_AUTOSCROLL));
    EXPECT_TRUE(::Setup.refresh) << "a pause is not the user's setting";
    // Data keeps coming and is kept; the page stays.
    const uint64_t top = view->GetDataWin()->GetTop();
    Receive("more\r\n");
    EXPECT_EQ(view->GetDataWin()->GetTop(), top);
    HookKey(WXK_HOME, wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_EQ(view->GetDataWin()->GetTop(), 0u);
    // The Scroll menu item resumes.
    Command(ID_AUTOSCROLL, true);
    EXPECT_TRUE(view->IsFollowing());
    EXPECT_TRUE(ScrollToolPressed());
    HookKey(WXK_PAGEUP, wxMOD_SHIFT);
    HookKey(WXK_END, wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_TRUE(view->IsFollowing());
    EXPECT_TRUE(ScrollToolPressed());
}

TEST_F(ViewComfortFrame, CopyAndFindFromTheMenus)
{
    Start();
    Command(ID_OPEN);
    Receive("alpha\r\nbeta\r\n");
    wxDView* view = ActiveTab().GetView();
    Command(wxID_COPY);
    EXPECT_NE(frame->GetMessageText().Find("Nothing is selected"), wxNOT_FOUND);
    view->Select(7, 11);
    Command(wxID_COPY);
    {
        wxClipboardLocker lock;
        ASSERT_TRUE(!!lock);
        wxTextDataObject text;
        ASSERT_TRUE(wxTheClipboard->GetData(text));
        EXPECT_EQ(text.GetText(), "beta");
    }
    Command(wxID_FIND);
    ASSERT_TRUE(view->IsFindBarShown());
    view->GetFindBar()->SetText("ALPHA");
    view->GetFindBar()->SetMatchCase(true);
    Command(ID_FIND_NEXT);
    ASSERT_TRUE(PumpUntil([&] {
        return !view->IsSearching() && view->GetFindBar()->GetStatus() != "Searching...";
    }));
    EXPECT_EQ(view->GetFindBar()->GetStatus(), "Not found");
    view->GetFindBar()->SetMatchCase(false);
    Command(ID_FIND_NEXT);
    ASSERT_TRUE(PumpUntil([&] { return view->GetCurrentMatch() == 0; }));
    // From the selection on, it went round the end to the start.
    EXPECT_NE(view->GetFindBar()->GetStatus().Find("round"), wxNOT_FOUND);
}

TEST_F(ViewComfortFrame, ReceivedBytesCarryArrivalTimesOnlyIntoTheTimestampedSave)
{
    Start();
    Command(ID_OPEN);
    const std::string log = dir.file("log.dat");
    // Pretend the user chose the file in the log dialog.
    frame->SetFileSelector([&](const wxString&, const wxString&, const wxString&,
                               const wxString&, const wxString&, int) { return wxString(log); });
    ASSERT_EQ(ActiveTab().GetFileCommands().StartLog(), 0);
    using namespace std::chrono;
    const int64_t before =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    Receive("V=1\r\n");
    wxMilliSleep(150);
    Receive("V=2\r\n");
    const int64_t after =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    ActiveTab().GetFileCommands().StopLog();
    const DataBuffer& buffer = ActiveTab().GetView()->GetBuffer();
    int64_t first = 0, second = 0;
    ASSERT_TRUE(buffer.ArrivalAt(0, first));
    ASSERT_TRUE(buffer.ArrivalAt(5, second));
    EXPECT_GE(first, before);
    EXPECT_LE(second, after);
    EXPECT_GE(second - first, 100);
    uint64_t burst = 0;
    int64_t ms = 0;
    ASSERT_TRUE(buffer.BurstIn(1, 10, burst, ms)); // the pause made a new burst
    EXPECT_EQ(burst, 5u);

    EXPECT_EQ(ReadFileBytes(log), "V=1\r\nV=2\r\n");
    ASSERT_EQ(ActiveTab().GetFileCommands().SaveOutput(dir.file("plain.dat")), 0);
    EXPECT_EQ(ReadFileBytes(dir.file("plain.dat")), "V=1\r\nV=2\r\n");
    ASSERT_EQ(ActiveTab().GetFileCommands().SaveWithTimestamps(dir.file("times.txt")), 0);
    const std::string timed = ReadFileBytes(dir.file("times.txt"));
    ASSERT_EQ(timed.size(), 2 * 13 + 10u) << timed;
    EXPECT_EQ(timed.substr(13, 5), "V=1\r\n");
    EXPECT_EQ(timed[2], ':');
    EXPECT_EQ(timed[8], '.');
    EXPECT_EQ(timed.substr(18 + 13), "V=2\r\n");
}

TEST_F(ViewComfortFrame, EachTabsStoreKeepsInMemoryWhatTheSettingsSay)
{
    Start();
    const DataBuffer& store = ActiveTab().GetView()->GetBuffer();
    EXPECT_TRUE(store.Spilling());
    EXPECT_EQ(store.GetResidentBound(), size_t(256) << 20);
    ActiveTab().Settings().keepmib = 64;
    ActiveTab().SettingsChanged();
    EXPECT_EQ(store.GetResidentBound(), size_t(64) << 20);
}
