#pragma once
/// One connection as the main window shows it: its output view, input line, splitter, chart
/// pane and panels notebook, its connection and the commands that act on it. The window shows
/// one tab at a time; a hidden tab keeps receiving, logging and counting without drawing.

#include <chrono>
#include <memory>
#include <string>

#include <wx/panel.h>
#include <wx/timer.h>

#include "app/connection.h"
#include "app/connection_commands.h"
#include "app/draw_pacer.h"
#include "app/file_commands.h"
#include "app/macro_commands.h"
#include "app/panel_page.h"
#include "app/tab_host.h"
#include "app/view_commands.h"
#include "model/setup.h"
#include "widgets/my_status_bar.h"

class ChartPane;
class Console;
class Ticker;
class wxConsoleEvent;
class wxDView;
class wxBoxSizer;
class wxMenuBar;
class wxModuleBase;
class wxModuleRS232;
class wxNotebook;
class wxSplitterWindow;

class ConnectionTab : public wxPanel, private ConnectionListener {
public:
    /// A tab in `parent` on `settings`: the first tab's are the program's record; a later
    /// tab passes its own in `owned` (and `settings` refers to it).
    ConnectionTab(wxWindow* parent, TabHost& host, SetupRecord& settings,
                  std::unique_ptr<SetupRecord> owned = nullptr);
    /// Ends the receive threads (they write into this tab) before its parts go.
    ~ConnectionTab() override;

    /// The settings this tab's connection and view follow.
    SetupRecord& Settings() { return *settings; }
    const SetupRecord& Settings() const { return *settings; }
    /// True when the window shows this tab (its commands reach the menus, tools and status bar).
    bool IsActive() const;
    /// The window that shows the tabs.
    TabHost& GetHost() { return host; }
    /// True when `window` is part of the window the tab is in (not of a dialog).
    bool InMainWindow(wxWindow* window);

    wxDView* GetView() const { return view; }
    ChartPane* GetChartPane();
    Console* GetConsole() const { return console; }
    wxSplitterWindow* GetSplitter() const { return splitter; }
    wxNotebook* GetNotebook() const { return notebook; }
    /// The splitter between the parts above and the panels' notebook below.
    wxSplitterWindow* GetPanelsSplitter() const { return lower; }
    /// The notebook's panel on page `page`; nullptr when there is none (no GPIB panel).
    wxModuleBase* GetPanel(PanelPage page) const { return panels[PanelPageNumber(page)]; }
    /// The page whose panel the connection uses (the record's `page`).
    PanelPage Page() const { return PanelPageOf(settings->page); }
    wxModuleRS232* GetSerialPanel() const;
    Connection& GetConnection() { return connection; }
    const Connection& GetConnection() const { return connection; }
    ConnectionCommands& GetConnectionCommands() { return connection_commands; }
    MacroCommands& GetMacroCommands() { return macro_commands; }
    ViewCommands& GetViewCommands() { return view_commands; }
    FileCommands& GetFileCommands() { return file_commands; }

    /// Sets a status bar field (MyStatusBar::MODE_FIELD...): kept for the tab, shown while
    /// the tab is.
    void SetStatusText(const wxString& text, int field);
    /// What field `field` says for this tab.
    wxString GetStatusText(int field) const;
    /// The tooltip of a status field (a new text of the field drops it).
    void SetStatusTip(const wxString& tip, int field);
    /// Presses or releases a toolbar tool while the tab is shown.
    void SetToolPressed(int id, bool pressed);
    /// Says something in the window's message line; a hidden tab's message names the tab.
    void ShowMessage(const wxString& text, const wxString& full = wxString());
    wxString GetMessageText() const;
    void DismissMessage();
    /// Makes the window's title follow the connection, while the tab is shown.
    void UpdateTitle();
    /// The window's menu bar and status bar while the tab is shown; nullptr while hidden.
    wxMenuBar* GetMenuBar() const;
    MyStatusBar* GetMyStatusBar() const;
    Ticker* GetTicker() const;
    /// A send or save runs its progress loop (see TabHost).
    void BeginTransfer();
    void EndTransfer();
    bool IsCloseRequested();
    /// Opens the settings dialog for this tab on page `page`.
    void EditSettings(int page);
    /// Runs a menu command of the window.
    bool ProcessCommand(int id);
    /// The input line takes the keyboard, while the tab is shown: after a dialog, a connect
    /// or a disconnect, nothing typed may go to a control that does not take text.
    void FocusInput();

    /// Brings the view, the menu items and the tools in line with the settings record.
    void ShowState();
    /// The tab is shown now: the status bar, the menus, the tools and the title show its
    /// connection, and what arrived while it was hidden is drawn.
    void Shown();
    /// Opens the connection when the stored settings say it was open at the last close.
    void Reconnect();
    /// The settings dialog changed the record: the panels, the log file, the status text and
    /// the view follow.
    void SettingsChanged();
    /// The output store keeps as much received data in memory as the settings say.
    void ApplyStoreBound();
    /// The serial panel shows the port and the rate the next open uses.
    void ShowPortSettings();
    /// Puts the splitter's sash where the record says, once the splitter has its size.
    void ApplySash();
    /// Keeps the state a close stores (connection, choices, sash) in the record.
    void StoreState();
    /// Closes the connection and the log for good (the tab goes).
    void End();

    /// One receive tick: takes what came since the last one; the shown tab draws it.
    void Tick();
    /// Milliseconds to the next tick this tab needs: a polled device every 50 ms, lamps
    /// that follow modem lines at their own pace, else four times a second.
    int NextTickInterval() const;
    /// Sets the receive timer's pace for what the tabs have to do now (after a connection
    /// opened or closed).
    void PaceTicks();
    /// Draws what was received and not drawn yet, if anything.
    void DrawPending();
    /// Bytes arrived while the tab was hidden and were not shown yet.
    bool HasUnseenData() const { return unseen; }
    /// Forgets the unseen data (the tab is shown).
    void MarkSeen() { unseen = false; }
    /// Shows or hides the chart pane as the record says.
    void ShowChart();
    /// A polling macro's line goes out at `ms` (ArrivalClockMs): the chart takes its answer.
    void PollGoesOut(int64_t ms);
    /// Polling started or stopped: the answer field says what is true now.
    void PollingChanged();
    /// What went out, for View > Show Sent (nothing while it is off): a line without its
    /// EOS or a note such as a file send's (`line`) gets a row of its own at once; raw keys
    /// gather into one row until an answer, a line end or the next tick.
    void ShowSent(const char* bytes, size_t n, bool line);
    /// The name of what the tab connects to: "ttyUSB0", "GPIB 7", "ser2net:2000".
    wxString Label() const;
    /// The label with marks for the connection's state (connected, waiting for the device to
    /// come back, device lost) and for data that arrived while the tab was hidden.
    wxString MarkedLabel() const;
    /// The tab's tooltip: the whole port name and the line settings.
    wxString Tip() const;
    /// The device as the messages name it: the port, or the GPIB address.
    wxString DeviceName() const;
    /// What identifies the device the tab opens (the port, or the board or adapter port with
    /// the address).
    std::string DeviceKey() const;
    /// The device key the tab's GPIB page has at primary address `pad`, secondary `sad`.
    std::string GpibDeviceKey(int pad, int sad = 0) const;
    /// What identifies the port the tab's connection uses (its serial port, or its GPIB
    /// adapter's); empty for a GPIB board.
    std::string PortKey() const;
    /// True when the tab's GPIB page talks through a "++" adapter.
    bool UsesAdapter() const;
    /// True when this tab cannot have its device open while `other` has its own: the same
    /// device, or a serial connection on the port of an adapter (tabs on one adapter at
    /// different addresses share its port).
    bool Clashes(const ConnectionTab& other) const;
    /// What the tab cannot open while `other` has it: its device, or its adapter's port
    /// when that is the clash.
    wxString ClashName(const ConnectionTab& other) const;
    /// True while the tab's connection is open or waits for its device to come back.
    bool HoldsDevice() const;

private:
    /// Typed input: sends a character or a line to the device.
    void OnConsole(wxConsoleEvent& event);
    void CreateContents();
    /// Makes the GPIB panel and its notebook page.
    void AddGpibPanel();
    void OnSplitterSize(wxSizeEvent& event);
    /// Gives the notebook the height its page needs: `exact` for a new page, else only
    /// never less (a user may have dragged it taller).
    void FitNotebook(bool exact);
    void OnLowerSize(wxSizeEvent& event);

    void ConnectionReceived(const char* bytes, size_t n, int64_t arrivalMs) override;
    void ConnectionMessage(const wxString& text, const wxString& full = wxString()) override
    {
        ShowMessage(text, full);
    }
    void ConnectionSent() override;
    void ConnectionWrote(const char* bytes, size_t n, bool line) override
    {
        ShowSent(bytes, n, line);
    }
    /// Puts the raw keys gathered for Show Sent into the view.
    void FlushSentKeys();
    void ConnectionAnswered(AnswerTime::Clock::duration time) override;
    void ConnectionLost() override { connection_commands.DeviceLost(); }
    void ConnectionBack() override { connection_commands.DeviceBack(); }
    void ConnectionWake() override;
    /// Draws what came since the last drawing and shows the byte count.
    void Redraw();
    /// Shows the byte count when it changed, at once when `now`, else when the last change
    /// shown is a quarter second old.
    void ShowByteCount(bool now);
    /// Shows the answer field when it changed: at once, or while a macro polls when the last
    /// change shown is a quarter second old (a text at every poll is more than anyone reads,
    /// and each one repaints the status bar).
    void ShowAnswer(bool now);
    /// The receive thread has queued bytes: take them soon, at most about 10 times a second.
    void OnReceiveWake();
    /// Draws now, or starts the drawing timer unless it runs, as the pacer says.
    void FollowPacer(const DrawPacer::Step& step);
    /// A take left bytes queued (`more`): the next take follows at the next turn of the
    /// event loop, so a flood goes in in short steps with paints and keys between them.
    void TakeBacklog(bool more);
    /// Takes the next part of what is queued.
    void OnBacklog();
    void OnRedrawTimer(wxTimerEvent& event);

    TabHost& host;
    std::unique_ptr<SetupRecord> own_settings; ///< a later tab's own record
    SetupRecord* settings;
    wxDView* view = nullptr;
    ChartPane* chart_pane = nullptr; ///< made when first asked for
    wxSplitterWindow* lower = nullptr; ///< the parts above, then the panels' notebook
    wxSplitterWindow* sides = nullptr; ///< the output view's splitter, then the chart pane
    int notebook_need = 0;             ///< the height the notebook's page needs
    Console* console = nullptr;
    wxSplitterWindow* splitter = nullptr;
    wxNotebook* notebook = nullptr;
    wxModuleBase* panels[panel_page_count] = {nullptr, nullptr}; ///< in the notebook's order
    Connection connection{*this};
    ConnectionCommands connection_commands{*this};
    MacroCommands macro_commands{*this};
    ViewCommands view_commands{*this};
    FileCommands file_commands{*this};
    static constexpr int kTextFields = MyStatusBar::TEXT_FIELDS; ///< the fields the tab keeps
    wxString status_text[kTextFields];
    wxString status_tip[kTextFields];
    /// The answer field: empty, waiting (negative), or the last answer time.
    enum class Answer { none, waiting, time } answer = Answer::none;
    double answer_ms = 0;
    bool answer_pending = false; ///< the answer field changed since it was last shown
    bool answer_known = false;   ///< `answer_ms` holds an answer's time
    bool answer_missed = false;  ///< the line before the one awaited went unanswered
    std::chrono::steady_clock::time_point last_answer;
    DrawPacer pacer;             ///< when what came is taken and drawn
    bool unseen = false;         ///< bytes came while the tab was hidden
    wxTimer redraw_timer;        ///< a drawing held back to keep to the pacer's pace
    bool count_pending = false;  ///< the byte count changed since it was last shown
    std::chrono::steady_clock::time_point last_count;
    bool sash_pending = true;    ///< the stored sash waits for the splitter's real size
    bool dollar_explained = false; ///< the cooked hex notation was said after a stray '$'
    std::string sent_keys;       ///< raw keys sent and not shown yet (Show Sent)
    int64_t sent_keys_ms = 0;    ///< when the first of them went out
};
