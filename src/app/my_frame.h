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
#include <wx/weakref.h>

#include "app/close_signals.h"
#include "app/connection.h"
#include "app/connection_tab.h"
#include "app/file_commands.h"
#include "app/tab_host.h"
#include "model/settings_store.h"
#include "model/setup.h"
#include "widgets/cached_attributes.h"

class wxNotebook;
class awxRadioButtonBox;
class awxToolbar;
class MyStatusBar;
class Ticker;
class wxCommandEvent;
class wxBookCtrlEvent;
class wxInfoBar;
class wxLogWindow;
class wxUpdateUIEvent;

/// Gives `to` what every tab shares with `from`: the macros, the window's place and size, the
/// toolbar text.
void ShareSettings(const SetupRecord& from, SetupRecord& to);

class MyFrame : public CachedAttributes<wxFrame>, private TabHost {
public:
    MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~MyFrame() override;

    /// Brings every view element in line with the active tab's settings record.
    void Update() override;
    /// Makes the title say where the active tab is connected now.
    void UpdateTitle() override;

    /// Says something the user must know (mostly why an action failed) in the message line
    /// above the output view: never modal, so data keeps flowing. Also logged; `full`, when
    /// given, is the whole text (long names uncut) for the log and the line's tooltip.
    /// `about`, when given, is the tab the message is about: it goes when that tab closes.
    void ShowMessage(const wxString& text, const wxString& full = wxString(),
                     const ConnectionTab* about = nullptr) override;
    /// What the message line says now; empty when it is hidden.
    wxString GetMessageText() const override;
    /// Hides the message line (what it said is over).
    void DismissMessage() override;
    /// Presses or releases a toolbar tool; nothing when there is no such tool.
    void SetToolPressed(int id, bool pressed) override;
    /// Opens the settings dialog for the active tab on the page `page`; on OK the tab follows
    /// the record.
    void EditSettings(int page) { EditSettings(ActiveTab(), page); }
    /// Opens the settings dialog for `tab`.
    void EditSettings(ConnectionTab& tab, int page) override;
    /// After a dialog: the input line of `tab` gets the keyboard unless a control of the
    /// window that takes it has it again.
    void FocusInputWhenBack(ConnectionTab& tab);
    /// Makes the window's minimum hold every part of its contents, and grows it to that.
    void KeepContentsVisible() override;

    /// The tab shown now, whose connection the menus, tools and status bar act on.
    ConnectionTab& ActiveTab() const { return *tabs[active]; }
    /// The number of tabs, and tab `index` (0 the first).
    size_t GetTabCount() const override { return tabs.size(); }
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
    int TabNumber(const ConnectionTab& tab) const override;
    /// Where a device another tab holds is open, as the messages say it: "it is open in tab 2
    /// (ttyUSB0)".
    wxString OpenInTab(const ConnectionTab& tab) const override;
    /// Another tab that holds the device (or port) `tab` would open, or nullptr.
    const ConnectionTab* TabHolding(const ConnectionTab& tab) const override;
    /// Another tab that holds the instrument at GPIB address `pad` of `tab`'s board or
    /// adapter, or nullptr.
    const ConnectionTab* TabHoldingAddress(const ConnectionTab& tab, int pad) const override;
    /// Makes every tab's label and tooltip say its connection's state.
    void UpdateTabLabels();

    MyStatusBar* GetMyStatusBar() const override { return status_bar; }
    /// Puts another file dialog in place of the toolkit's in every tab, and in the tabs made
    /// later (tests answer it themselves).
    void SetFileSelector(FileSelector selector);
    awxToolbar* GetToolbar() const { return toolbar; }
    Ticker* GetTicker() const override { return ticker.get(); }
    /// True when a GPIB board answered at the start.
    bool IsGpibPresent() const override { return gpib_present; }

    /// A send or save starts its progress loop: a close waits for its end.
    void BeginTransfer() override { in_transfer = true; }
    /// Ends a send or save: a close asked for meanwhile (a signal) is carried out now.
    void EndTransfer() override;
    /// True when a close arrived during the running send or save (it should stop): the
    /// close box, or a close signal, which the event loop cannot take meanwhile.
    bool IsCloseRequested() override
    {
        if (CloseSignalArrived())
            close_requested = true;
        return close_requested;
    }

    /// One receive tick: every tab takes what came since the last one; the shown tab draws
    /// once; the lamps are refreshed.
    void OnTick(wxUpdateUIEvent& event);

    /// The longest tick so far (for the benchmark).
    std::chrono::microseconds GetLongestTick() const { return longest_tick; }
    /// Sets the receive timer's pace for what the tabs have to do now: the quickest any
    /// of them needs.
    void PaceTicks() override;

private:
    // What only the tabs ask of the window (see TabHost).
    bool IsActiveTab(const ConnectionTab& tab) const override;
    wxMenuBar* TabMenuBar() const override { return GetMenuBar(); }
    bool RunCommand(int id) override { return ProcessCommand(id); }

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
    wxWeakRef<wxFrame> help_window; ///< the manual's window while it is open
    wxLogWindow* log_window = nullptr; ///< the "Debug Log" of -d
    bool gpib_present = false;
    wxWeakRef<awxToolbar> toolbar;
    MyStatusBar* status_bar = nullptr;
    std::unique_ptr<Ticker> ticker;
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
    KeptParts settings_kept;   ///< the parts of the settings file the start could not read: the close leaves them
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
