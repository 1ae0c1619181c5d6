#pragma once
/// The main window: lays out the views and panels and routes the commands to their groups.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "app/close_signals.h"
#include "app/connection.h"
#include "app/connection_tab.h"
#include "app/connection_commands.h"
#include "app/file_commands.h"
#include "app/macro_commands.h"
#include "app/view_commands.h"
#include "model/setup.h"
#include "widgets/cached_attributes.h"

class ChartPane;
class Console;
class wxNotebook;
class awxRadioButtonBox;
class awxToolbar;
class MyStatusBar;
class Ticker;
class wxCommandEvent;
class wxConsoleEvent;
class wxDView;
class wxModuleBase;
class wxModuleRS232;
class wxBookCtrlEvent;
class wxInfoBar;
class wxLogWindow;
class wxSplitterWindow;
class wxUpdateUIEvent;

/// Gives `to` what every tab shares with `from`: the macros, the window's place and size, the
/// toolbar text.
void ShareSettings(const SetupRecord& from, SetupRecord& to);

class MyFrame : public CachedAttributes<wxFrame> {
public:
    MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~MyFrame() override;

    /// Brings every view element in line with the active tab's settings record.
    void Update() override;
    /// The text of status field 1: line settings and port, or GPIB address and timeout.
    static wxString DescribeConnection(const SetupRecord& settings);
    /// The window title: the program's name and what it is connected to ("vantri 0.5.8 —
    /// /dev/ttyUSB0 115200 8N1", "... — GPIB 0, address 7"), or "... — not connected".
    static wxString WindowTitle(const wxString& name, const SetupRecord& settings, bool connected);
    /// Makes the title say where the active tab is connected now.
    void UpdateTitle();

    /// Says something the user must know (mostly why an action failed) in the message line
    /// above the output view: never modal, so data keeps flowing. Also logged; `full`, when
    /// given, is the whole text (long names uncut) for the log and the line's tooltip.
    /// `about`, when given, is the tab the message is about: it goes when that tab closes.
    void ShowMessage(const wxString& text, const wxString& full = wxString(),
                     const ConnectionTab* about = nullptr);
    /// What the message line says now; empty when it is hidden.
    wxString GetMessageText() const;
    /// Hides the message line (what it said is over).
    void DismissMessage();
    /// Presses or releases a toolbar tool; nothing when there is no such tool.
    void SetToolPressed(int id, bool pressed);
    /// Draws what the active tab received and did not draw yet, if anything.
    void DrawPending() { ActiveTab().DrawPending(); }
    /// Opens the settings dialog for the active tab on the page `page`; on OK the tab follows
    /// the record.
    void EditSettings(int page) { EditSettings(ActiveTab(), page); }
    /// Opens the settings dialog for `tab`.
    void EditSettings(ConnectionTab& tab, int page);
    /// After a dialog: the input line of `tab` gets the keyboard unless a control of the
    /// window that takes it has it again.
    void FocusInputWhenBack(ConnectionTab& tab);
    /// Makes the window's minimum hold every part of its contents, and grows it to that.
    void KeepContentsVisible();

    /// The tab shown now, whose connection the menus, tools and status bar act on.
    ConnectionTab& ActiveTab() const { return *tabs[active]; }
    /// The number of tabs, and tab `index` (0 the first).
    size_t GetTabCount() const { return tabs.size(); }
    ConnectionTab& GetTab(size_t index) const { return *tabs[index]; }
    /// Opens a tab on `settings` (a copy of the shown tab's, not connected, when none are
    /// given), shows it unless `show` is false, and returns it.
    ConnectionTab& AddTab(std::unique_ptr<SetupRecord> settings = nullptr, bool show = true);
    /// Closes tab `index` with its connection and its log; the last tab stays. False when
    /// nothing was closed.
    bool CloseTab(size_t index);
    /// Shows tab `index`.
    void SelectTab(size_t index);
    /// The window's notebook of tabs (its strip shows with two tabs or more).
    wxNotebook* GetTabStrip() const { return tab_strip; }
    /// The tab's number as the user counts them (1 the first).
    int TabNumber(const ConnectionTab& tab) const;
    /// Where a device another tab holds is open, as the messages say it: "it is open in tab 2
    /// (ttyUSB0)".
    wxString OpenInTab(const ConnectionTab& tab) const;
    /// Another tab that holds the device (or port) `tab` would open, or nullptr.
    const ConnectionTab* TabHolding(const ConnectionTab& tab) const;
    /// Another tab that holds the instrument at GPIB address `pad` of `tab`'s board or
    /// adapter, or nullptr.
    const ConnectionTab* TabHoldingAddress(const ConnectionTab& tab, int pad) const;
    /// Makes every tab's label and tooltip say its connection's state.
    void UpdateTabLabels();

    wxDView* GetView() const { return ActiveTab().GetView(); }
    /// The chart pane beside the output view (hidden unless View › Chart is ticked).
    ChartPane* GetChartPane() const { return ActiveTab().GetChartPane(); }
    Console* GetConsole() const { return ActiveTab().GetConsole(); }
    MyStatusBar* GetMyStatusBar() const { return status_bar; }
    wxModuleBase* GetActivePanel() const { return ActiveTab().GetConnection().GetPanel(); }
    /// The connection the window shows.
    Connection& GetConnection() { return ActiveTab().GetConnection(); }
    /// Puts another file dialog in place of the toolkit's (tests answer it themselves).
    void SetFileSelector(FileSelector selector);
    /// Last file chosen for sending (the next send dialog's default).
    const std::string& GetLastSendFile() const
    {
        return ActiveTab().GetFileCommands().GetLastSendFile();
    }
    wxModuleRS232* GetSerialPanel() const { return ActiveTab().GetSerialPanel(); }
    /// The active tab's panel on page `page` (0 serial, 1 GPIB); nullptr when there is none.
    wxModuleBase* GetPanel(int page) const { return ActiveTab().GetPanel(page); }
    wxSplitterWindow* GetSplitter() const { return ActiveTab().GetSplitter(); }
    awxToolbar* GetToolbar() const { return toolbar; }
    Ticker* GetTicker() const { return ticker; }
    /// True when a GPIB board answered at the start.
    bool IsGpibPresent() const { return gpib_present; }

    /// The macro commands (send, poll) of the active tab; see MacroCommands.
    MacroCommands& GetMacroCommands() { return ActiveTab().GetMacroCommands(); }
    /// The file commands (send, save, log) of the active tab; see FileCommands.
    FileCommands& GetFileCommands() { return ActiveTab().GetFileCommands(); }
    int SendFile(const std::string& path) { return GetFileCommands().SendFile(path); }
    int SaveOutput(const std::string& path) { return GetFileCommands().SaveOutput(path); }
    int SaveOutput(const std::string& path, uint64_t start, uint64_t end)
    {
        return GetFileCommands().SaveOutput(path, start, end);
    }
    int SaveWithTimestamps(const std::string& path)
    {
        return GetFileCommands().SaveWithTimestamps(path);
    }
    int StartLog() { return GetFileCommands().StartLog(); }
    int StopLog() { return GetFileCommands().StopLog(); }
    bool IsLogging() const { return ActiveTab().GetConnection().IsLogging(); }

    /// A send or save starts its progress loop: a close waits for its end.
    void BeginTransfer() { in_transfer = true; }
    /// Ends a send or save: a close asked for meanwhile (a signal) is carried out now.
    void EndTransfer();
    /// True when a close arrived during the running send or save (it should stop): the
    /// close box, or a close signal, which the event loop cannot take meanwhile.
    bool IsCloseRequested()
    {
        if (CloseSignalArrived())
            close_requested = true;
        return close_requested;
    }

    /// One receive tick: every tab takes what came since the last one; the shown tab draws
    /// once; the lamps are refreshed.
    void OnTick(wxUpdateUIEvent& event);
    /// How long the device took to answer the last line or macro sent; negative before the
    /// first answer.
    std::chrono::nanoseconds GetAnswerTime() const
    {
        return ActiveTab().GetConnection().GetAnswerTime();
    }

    /// The longest tick so far (for the benchmark).
    std::chrono::microseconds GetLongestTick() const { return longest_tick; }
    /// Sets the receive timer's pace for what the tabs have to do now: the quickest any
    /// of them needs.
    void PaceTicks();

private:
    /// Binds the commands of the menus, the tool bar and the panels to the active tab's groups.
    void RouteCommands();
    void CreateMenuBar();
    /// Builds a new toolbar with the tools, labelled when `tbtext` is set.
    void CreateToolbar();
    void CreateContents();
    /// Moves and sizes the window to the stored rectangle, kept on a visible screen.
    void ApplyGeometry();
    /// Shows the "Debug Log" (-d) beside the main window.
    void PlaceDebugLog();

    void OnCloseWindow(wxCloseEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnToolbarText(wxCommandEvent& event);
    /// View › Chart: shows or hides the chart pane; "Clear chart" forgets its points.
    void OnChart(wxCommandEvent& event);
    void OnConsole(wxConsoleEvent& event);
    /// The settings dialog: on OK the connection text and the view follow the record.
    void OnPreferences(wxCommandEvent& event);
    /// Shows the manual in its window.
    void OnHelp(wxCommandEvent& event);
    /// Shows the version, the settings file, the GPIB library and the licence.
    void OnAbout(wxCommandEvent& event);
    /// The view's keys that work wherever the keyboard is in the window (see ViewCommands),
    /// and the keys that move between tabs (Ctrl+PageUp, Ctrl+PageDown, Alt+1 to Alt+9).
    void OnCharHook(wxKeyEvent& event);
    void OnNewTab(wxCommandEvent& event);
    void OnCloseTab(wxCommandEvent& event);
    /// The user chose another tab.
    void OnTabChanged(wxBookCtrlEvent& event);
    /// The shown tab changed: the window follows it.
    void ShowActiveTab();

    wxString base_title;         ///< the program's name and version
    /// What the title was last made from: connected, page, GPIB address, port, line settings.
    using TitleKey = std::tuple<bool, int, long, std::string, long, int, int, int>;
    TitleKey title_key{false, -1, 0, std::string(), 0, 0, 0, 0};
    wxFrame* help_window = nullptr; ///< the manual's window while it is open
    wxLogWindow* log_window = nullptr; ///< the "Debug Log" of -d
    bool gpib_present = false;
    awxToolbar* toolbar = nullptr;
    MyStatusBar* status_bar = nullptr;
    Ticker* ticker = nullptr;
    std::vector<ConnectionTab*> tabs; ///< in their order; owned by the window tree
    wxNotebook* tab_strip = nullptr; ///< the tabs' notebook
    bool arranging_tabs = false; ///< tabs are added or removed: the strip's events wait
    std::map<const ConnectionTab*, wxString> tab_tips; ///< the tooltip each tab's label has
    FileSelector file_selector; ///< the file dialog put in place of the toolkit's, if any
    size_t active = 0;           ///< the tab shown
    bool focus_given = false;    ///< the console got the keyboard focus at the first tick
    std::chrono::microseconds longest_tick{0};
    wxInfoBar* message_bar = nullptr; ///< made when there is first something to say
    wxString message_text;     ///< what the message line shows
    const ConnectionTab* message_tab = nullptr; ///< the tab the message is about, if one
    bool save_settings = true; ///< the settings file was read (or made) and may be written
    bool in_transfer = false;  ///< a send or save runs its progress loop
    bool close_requested = false; ///< a close arrived during a transfer
    bool starting = true;      ///< the constructor runs: its messages are shown together
    bool closing = false;      ///< the save at close failed: the window goes when the timer ends
    wxTimer farewell_timer;    ///< ends the window after a failed save was said
public:
    /// How long the window stays to say that the settings could not be saved.
    static constexpr std::chrono::milliseconds farewell_time{2500};
    /// True while the window says why the save at close failed, before it goes.
    bool IsClosing() const { return closing; }
private:

    wxDECLARE_EVENT_TABLE();
};
