// Several connections in one window, each in its own tab.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/testing.h>

#include "app/connection_tab.h"
#include "app/frame_fixture.h"
#include "app/message_text.h"
#include "views/data_win.h"

namespace {

class Tabs : public Frame {
protected:
    /// Opens a second tab on the second pseudo-terminal, connected; tab 1 stays shown when
    /// `back` is set.
    ConnectionTab& SecondTab(bool back)
    {
        ConnectionTab& tab = frame->AddTab();
        tab.Settings().winport = pty2.path();
        EXPECT_TRUE(tab.GetConnectionCommands().Connect());
        if (back)
            frame->SelectTab(0);
        return tab;
    }
    /// What tab `tab`'s output view drew last (its accessible page text).
    std::string Drawn(ConnectionTab& tab) { return tab.GetView()->GetDataWin()->GetPageText(); }
    /// Presses a key in the window as the keyboard would (before any control sees it).
    void HookKey(int code, int modifiers)
    {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        key.m_altDown = (modifiers & wxMOD_ALT) != 0;
        key.SetEventObject(ActiveTab().GetConsole());
        frame->GetEventHandler()->ProcessEvent(key);
    }
    bool CloseTabEnabled() { return frame->GetMenuBar()->IsEnabled(ID_CLOSE_TAB); }

    PtyPair pty2;
};

TEST_F(Tabs, NewTabHasItsOwnConnectionAndCloseTabEndsIt)
{
    Start();
    EXPECT_EQ(frame->GetTabCount(), 1u);
    EXPECT_FALSE(CloseTabEnabled()); // the last tab cannot be closed
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());

    Command(ID_NEW_TAB);
    ASSERT_EQ(frame->GetTabCount(), 2u);
    EXPECT_EQ(&frame->ActiveTab(), &frame->GetTab(1));
    EXPECT_EQ(frame->GetTabStrip()->GetPageCount(), 2u);
    EXPECT_TRUE(CloseTabEnabled());
    // The new tab starts as the shown one did, but not connected and without the port the
    // first holds; the first stays open.
    ConnectionTab& second = frame->GetTab(1);
    EXPECT_EQ(second.Settings().winport, "");
    EXPECT_EQ(second.Settings().serial.baudrate, ::Setup.serial.baudrate);
    Command(ID_CONNECT);
    EXPECT_FALSE(second.GetConnection().IsOpen());
    EXPECT_EQ(frame->GetMessageText(),
              "No port is chosen for this tab: choose one in Options > Preference");
    EXPECT_FALSE(second.GetConnection().IsOpen());
    EXPECT_TRUE(frame->GetTab(0).GetConnection().IsOpen());
    EXPECT_EQ(Field(2), "Disconnected");
    EXPECT_NE(&second.Settings(), &::Setup);

    second.Settings().winport = pty2.path();
    Command(ID_CONNECT);
    EXPECT_TRUE(second.GetConnection().IsOpen());
    EXPECT_EQ(Field(2), "Connected");
    // A log of the closing tab ends with it.
    frame->SetFileSelector([&](const wxString&, const wxString&, const wxString&, const wxString&,
                               const wxString&, int) { return wxString(dir.file("two.log")); });
    ASSERT_EQ(ActiveTab().GetFileCommands().StartLog(), 0);
    EXPECT_FALSE(frame->GetTab(0).GetConnection().IsLogging());

    Command(ID_CLOSE_TAB);
    ASSERT_EQ(frame->GetTabCount(), 1u);
    EXPECT_EQ(&frame->ActiveTab(), &frame->GetTab(0));
    EXPECT_FALSE(CloseTabEnabled());
    EXPECT_FALSE(frame->CloseTab(0)); // the last one stays whatever asks
    EXPECT_EQ(frame->GetTabCount(), 1u);
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(Field(2), "Connected"); // the status bar shows the first tab again
    // The closed tab's port was let go: the first tab's connection can have it now.
    frame->ActiveTab().GetConnectionCommands().Close();
    ::Setup.winport = pty2.path();
    Command(ID_CONNECT);
    EXPECT_TRUE(IsOpen());
}

TEST_F(Tabs, KeysAndTheStripMoveBetweenTabs)
{
    Start();
    frame->AddTab();
    frame->AddTab();
    ASSERT_EQ(frame->GetTabCount(), 3u);
    EXPECT_EQ(frame->TabNumber(frame->ActiveTab()), 3);
    const struct {
        int key, modifiers, shown;
    } steps[] = {
        {WXK_PAGEDOWN, wxMOD_CONTROL, 1}, // wraps round to the first
        {WXK_PAGEDOWN, wxMOD_CONTROL, 2}, {WXK_PAGEUP, wxMOD_CONTROL, 1},
        {WXK_PAGEUP, wxMOD_CONTROL, 3},   {'2', wxMOD_ALT, 2},
        {'1', wxMOD_ALT, 1},              {'9', wxMOD_ALT, 1}, // no ninth tab: nothing moves
        {'3', wxMOD_ALT, 3},
    };
    for (const auto& step : steps) {
        HookKey(step.key, step.modifiers);
        EXPECT_EQ(frame->TabNumber(frame->ActiveTab()), step.shown) << step.key;
        EXPECT_EQ(frame->GetTabStrip()->GetSelection(), step.shown - 1);
    }
    // Choosing a tab in the strip shows it as the keys do.
    frame->GetTabStrip()->SetSelection(1);
    PumpEvents();
    EXPECT_EQ(frame->TabNumber(frame->ActiveTab()), 2);
    EXPECT_EQ(ActiveTab().GetConsole(), frame->GetTab(1).GetConsole());
}

TEST_F(Tabs, HiddenTabReceivesAndCountsWithoutDrawingAndCatchesUpWhenShown)
{
    Store([&] {
        SetupRecord r;
        r.winport = pty.path();
        r.connect = true;
        return r;
    }());
    Start();
    ASSERT_TRUE(IsOpen());
    ConnectionTab& hidden = SecondTab(true);
    ConnectionTab& shown = frame->GetTab(0);
    ASSERT_EQ(&frame->ActiveTab(), &shown);
    PumpEvents(); // the new tab's first layout is over
    const std::string before = Drawn(hidden);

    pty2.Send("hidden line\n");
    ASSERT_TRUE(PumpUntil([&] {
        Tick();
        return hidden.GetView()->GetDataLength() == 12;
    }));
    Receive("shown line\n");
    ActiveTab().DrawPending();
    EXPECT_NE(Drawn(shown).find("shown line"), std::string::npos);
    // Received, counted, marked as unseen, but not drawn.
    EXPECT_EQ(hidden.GetConnection().ReceivedBytes(), 12);
    EXPECT_EQ(Drawn(hidden), before);
    EXPECT_TRUE(hidden.HasUnseenData());
    EXPECT_EQ(frame->GetTabStrip()->GetPageText(1), hidden.Label() + wxString::FromUTF8(" \u25CF *"));
    EXPECT_TRUE(FieldShows(4, "11 B")); // the status bar counts the shown tab's bytes

    frame->SelectTab(1);
    EXPECT_NE(Drawn(hidden).find("hidden line"), std::string::npos);
    EXPECT_FALSE(hidden.HasUnseenData());
    EXPECT_EQ(frame->GetTabStrip()->GetPageText(1), hidden.Label() + wxString::FromUTF8(" \u25CF"));
    EXPECT_EQ(Field(4), "12 B");
    // Nothing of one device reached the other tab.
    EXPECT_EQ(shown.GetView()->GetDataLength(), 11u);
}

TEST_F(Tabs, APortOpenInOneTabIsRefusedInAnotherNamingTheTab)
{
    Start();
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    ConnectionTab& second = frame->AddTab();
    second.Settings().winport = pty.path(); // the port the first has open
    Command(ID_CONNECT);
    EXPECT_FALSE(second.GetConnection().IsOpen());
    const wxString tab1 = frame->GetTab(0).Label();
    EXPECT_EQ(frame->GetMessageText(),
              wxString::Format("Cannot open %s: it is open in tab 1 (%s)", second.DeviceName(), tab1));
    // The same device through a link is the same device.
    const std::string link = dir.file("port-link");
    ASSERT_EQ(symlink(pty.path().c_str(), link.c_str()), 0);
    second.Settings().winport = link;
    EXPECT_FALSE(second.GetConnectionCommands().Connect());
    // Once the first tab lets it go, the second may have it.
    frame->SelectTab(0);
    Command(ID_CLOSE);
    frame->SelectTab(1);
    Command(ID_CONNECT);
    EXPECT_TRUE(second.GetConnection().IsOpen());
}

TEST_F(Tabs, LabelsNameTheConnection)
{
    Start();
    ConnectionTab& tab = frame->ActiveTab();
    const struct {
        const char* port;
        int page;
        int address;
        const char* label;
    } cases[] = {
        {"/dev/ttyUSB0", 0, 0, "ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI", 0, 0, "serial/by-id/usb-FTDI"},
        {"/tmp/demo/instrument", 0, 0, "instrument"},
        {"rfc2217://ser2net:2000", 0, 0, "ser2net:2000"},
        {"socket://[::1]:4000", 0, 0, "[::1]:4000"},
        {"/dev/ttyUSB0", 1, 7, "GPIB 7"},
    };
    for (const auto& c : cases) {
        tab.Settings().winport = c.port;
        tab.Settings().page = c.page;
        tab.Settings().gpib.adr1 = c.address;
        EXPECT_EQ(tab.Label(), c.label) << c.port;
    }
    tab.Settings().page = 0;
    tab.Settings().winport = pty.path();
    EXPECT_EQ(tab.Tip(), DescribeConnection(tab.Settings()));
}

TEST_F(Tabs, TypedLinesReachOnlyTheShownTabsDevice)
{
    Start();
    Command(ID_CONNECT);
    ConnectionTab& second = SecondTab(false);
    ASSERT_EQ(&frame->ActiveTab(), &second);
    SendLine("to two");
    EXPECT_EQ(pty2.Receive(7), "to two\n");
    EXPECT_EQ(pty.ReceiveAll(), "");
    frame->SelectTab(0);
    SendLine("to one");
    EXPECT_EQ(pty.Receive(7), "to one\n");
    EXPECT_EQ(pty2.ReceiveAll(), "");
}

TEST_F(Tabs, AnUnplugInAHiddenTabIsSaidWithItsNameAndTheShownTabStreamsOn)
{
    Start();
    Command(ID_CONNECT);
    ConnectionTab& hidden = SecondTab(true);
    const wxString label = hidden.Label();
    pty2.CloseMaster();
    ASSERT_TRUE(PumpUntil([&] {
        Tick();
        return !hidden.GetConnection().IsOpen();
    }));
    EXPECT_TRUE(frame->GetMessageText().StartsWith(wxString::Format("Tab 2 (%s): ", label)))
        << frame->GetMessageText();
    EXPECT_EQ(frame->GetTabStrip()->GetPageText(1), label + wxString::FromUTF8(" \u2715"));
    // The shown tab's status bar and connection are untouched.
    EXPECT_EQ(Field(2), "Connected");
    Receive("still here\n");
    EXPECT_TRUE(IsOpen());
}

TEST_F(Tabs, CloseAndRestartBringBackEveryTabAndItsConnection)
{
    Start();
    Command(ID_CONNECT);
    ConnectionTab& second = SecondTab(false);
    second.GetSerialPanel()->SetInputMode(InputMode::Raw);
    ConnectionTab& third = frame->AddTab();
    third.Settings().winport = dir.file("not-there");
    third.Settings().serial.baudrate = 4800;
    frame->SelectTab(1);
    CloseWindow();

    SetupRecord first;
    ASSERT_TRUE(LoadSettingsFile(settings_file, first));
    EXPECT_EQ(first.winport, pty.path());
    EXPECT_TRUE(first.connect);
    std::vector<SetupRecord> more;
    std::string why;
    ASSERT_TRUE(LoadTabSettings(settings_file, first, more, &why)) << why;
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0].winport, pty2.path());
    EXPECT_TRUE(more[0].connect);
    EXPECT_EQ(more[0].term, InputMode::Raw);
    EXPECT_EQ(more[1].winport, dir.file("not-there"));
    EXPECT_FALSE(more[1].connect);
    EXPECT_EQ(more[1].serial.baudrate, 4800);

    ::Setup = SetupRecord();
    Start();
    ASSERT_EQ(frame->GetTabCount(), 3u);
    EXPECT_EQ(&frame->ActiveTab(), &frame->GetTab(0)); // the first tab is shown at start
    EXPECT_TRUE(frame->GetTab(0).GetConnection().IsOpen());
    EXPECT_TRUE(frame->GetTab(1).GetConnection().IsOpen());
    EXPECT_FALSE(frame->GetTab(2).GetConnection().IsOpen());
    EXPECT_EQ(frame->GetTab(1).Settings().winport, pty2.path());
    EXPECT_EQ(frame->GetTab(1).GetSerialPanel()->GetInputMode(), InputMode::Raw);
    EXPECT_EQ(frame->GetTab(2).Settings().serial.baudrate, 4800);
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(ID_CLOSE_TAB));
    // Each reopened tab receives from its own device.
    pty2.Send("two\n");
    ASSERT_TRUE(PumpUntil([&] {
        Tick();
        return frame->GetTab(1).GetConnection().ReceivedBytes() == 4;
    }));
    EXPECT_EQ(frame->GetTab(0).GetConnection().ReceivedBytes(), 0);

    // Closing down to one tab leaves a file of one tab.
    frame->CloseTab(2);
    frame->CloseTab(1);
    CloseWindow();
    ASSERT_TRUE(LoadTabSettings(settings_file, first, more, &why)) << why;
    EXPECT_TRUE(more.empty());
}

TEST_F(Tabs, WhenTheFirstTabWasClosedTheNextOneIsStoredAsTheFirst)
{
    ::Setup.macros[0].text = "MEAS?";
    Start();
    ConnectionTab& second = SecondTab(false);
    frame->CloseTab(0);
    ASSERT_EQ(frame->GetTabCount(), 1u);
    EXPECT_EQ(&frame->ActiveTab(), &second);
    EXPECT_TRUE(second.GetConnection().IsOpen());
    CloseWindow();
    SetupRecord first;
    ASSERT_TRUE(LoadSettingsFile(settings_file, first));
    EXPECT_EQ(first.winport, pty2.path());
    EXPECT_TRUE(first.connect);
    EXPECT_EQ(first.macros[0].text, "MEAS?"); // what all tabs share stays
}

TEST_F(Tabs, AFileWhoseTabTableCannotBeReadOpensOneTabAndSaysSo)
{
    Store(::Setup);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(settings_file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE VIEW tabs AS SELECT 2 AS position, '/dev/x' AS winport;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    Start();
    EXPECT_EQ(frame->GetTabCount(), 1u);
    EXPECT_NE(frame->GetMessageText().Find("could not be read"), wxNOT_FOUND)
        << frame->GetMessageText();
    EXPECT_EQ(frame->GetTab(0).Settings().winport, pty.path()); // the rest was read
}

/// Every row of a table of the file and how it is made, as they are on disk.
std::vector<std::string> TableOnDisk(const std::string& file, const std::string& table)
{
    std::vector<std::string> cells;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    for (const std::string& sql : {"SELECT sql FROM sqlite_master WHERE name = '" + table + "';",
                                   "SELECT * FROM " + table + " ORDER BY rowid;"}) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        while (st && sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* text = sqlite3_column_text(st, i);
                cells.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return cells;
}

TEST_F(Tabs, TabsAndMacrosThatCannotBeReadAreKeptInTheFileAtTheClose)
{
    ::Setup.macros[0] = {"Identify", "*IDN?"};
    ::Setup.macros[1] = {"Volts", "MEAS:VOLT?"};
    Store(::Setup);
    SetupRecord second = ::Setup;
    second.winport = pty2.path();
    SetupRecord third = ::Setup;
    third.serial.baudrate = 4800;
    ASSERT_TRUE(SaveSettingsFile(settings_file, ::Setup, {second, third}));
    // A port name and a macro of two MiB: more than the store reads of one value.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(settings_file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE tabs SET winport = hex(zeroblob(1048576)) WHERE position = 3;"
                           "UPDATE macros SET command = hex(zeroblob(1048576)) WHERE slot = 2;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const std::vector<std::string> tabs_before = TableOnDisk(settings_file, "tabs");
    const std::vector<std::string> macros_before = TableOnDisk(settings_file, "macros");

    Start();
    EXPECT_EQ(frame->GetTabCount(), 1u);
    const wxString said = frame->GetMessageText();
    EXPECT_NE(said.Find("The further tabs of " + ShortName(settings_file) + " could not be read ("),
              wxNOT_FOUND)
        << said;
    EXPECT_NE(said.Find("the window opens with one tab, and they are kept in the file as they are"),
              wxNOT_FOUND)
        << said;
    const wxString macros = said.Mid(said.Find("the macros cannot be read (")).BeforeFirst('\n');
    EXPECT_TRUE(macros.EndsWith("; they are kept in the file as they are")) << said;

    // What was read is saved as usual; the tabs and macros stay as they are on disk.
    ActiveTab().GetSerialPanel()->SetInputMode(InputMode::Raw);
    CloseWindow();
    EXPECT_TRUE(TableOnDisk(settings_file, "tabs") == tabs_before) << "the tabs were written";
    EXPECT_TRUE(TableOnDisk(settings_file, "macros") == macros_before) << "the macros were written";
    SetupRecord first;
    ASSERT_TRUE(LoadSettingsFile(settings_file, first));
    EXPECT_EQ(first.term, InputMode::Raw);
}

} // namespace

/// Answers the question before a connected tab with data closes.
class AnswerCloseTab : public wxExpectModalBase<wxMessageDialog, AnswerCloseTab> {
public:
    AnswerCloseTab(int answer, int* asked) : answer(answer), asked(asked) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        ++*asked;
        EXPECT_NE(dialog->GetMessage().find("is connected"), wxString::npos);
        return answer;
    }

private:
    int answer;
    int* asked;
};

TEST_F(Tabs, AConnectedTabWithDataIsClosedOnlyWhenTheUserSaysSoAndItsMessagesGoWithIt)
{
    Start();
    Command(ID_CONNECT);
    ConnectionTab& second = SecondTab(false);
    // Nothing received: it goes without a question, and so does what was said about it.
    second.ShowMessage("about the second tab");
    int asked = 0;
    Command(ID_CLOSE_TAB);
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(frame->GetTabCount(), 1u);
    EXPECT_EQ(frame->GetMessageText(), "");

    // With data, it asks: "no" keeps the tab, "yes" closes it.
    ConnectionTab& third = SecondTab(false);
    pty2.Send("reading 1\r\n");
    ASSERT_TRUE(PumpUntil([&] {
        Tick();
        return third.GetView()->GetDataLength() > 0;
    }));
    {
        wxTestingModalHook hook;
        const AnswerCloseTab keep(wxID_NO, &asked);
        hook.AddExpectation(keep);
        Command(ID_CLOSE_TAB);
        hook.CheckUnmetExpectations();
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(frame->GetTabCount(), 2u);
    // A message about another tab stays when this one goes.
    frame->GetTab(0).ShowMessage("about the first tab");
    {
        wxTestingModalHook hook;
        const AnswerCloseTab close(wxID_YES, &asked);
        hook.AddExpectation(close);
        Command(ID_CLOSE_TAB);
        hook.CheckUnmetExpectations();
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(frame->GetTabCount(), 1u);
    EXPECT_EQ(frame->GetMessageText(), "Tab 1 (" + frame->GetTab(0).Label() + "): about the first tab");
}

TEST_F(Tabs, BreakSaysThatItWasSent)
{
    Start();
    Command(ID_RESET);
    EXPECT_EQ(frame->GetMessageText(), "No break was sent: no connection is open");
    Command(ID_CONNECT);
    Command(ID_RESET);
    EXPECT_EQ(frame->GetMessageText(), "Sent a break");
}
