#pragma once
/// The main window: lays out the views and panels and routes the commands to their groups.

#include <chrono>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "app/close_signals.h"
#include "app/connection.h"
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
class wxSplitterWindow;
class wxUpdateUIEvent;

class MyFrame : public CachedAttributes<wxFrame>, private ConnectionListener {
public:
    MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~MyFrame() override;

    /// Brings every view element in line with the settings record.
    void Update() override;
    /// The text of status field 1: line settings and port, or GPIB address and timeout.
    static wxString DescribeConnection(const SetupRecord& settings);
    /// The window title: the program's name and what it is connected to ("vantri 0.5.8 —
    /// /dev/ttyUSB0 115200 8N1", "... — GPIB 0, address 7"), or "... — not connected".
    static wxString WindowTitle(const wxString& name, const SetupRecord& settings, bool connected);
    /// Makes the title say where the window is connected now.
    void UpdateTitle();

    /// Says something the user must know (mostly why an action failed) in the message line
    /// above the output view: never modal, so data keeps flowing. Also logged; `full`, when
    /// given, is the whole text (long names uncut) for the log and the line's tooltip.
    void ShowMessage(const wxString& text, const wxString& full = wxString());
    /// What the message line says now; empty when it is hidden.
    wxString GetMessageText() const;
    /// Hides the message line (what it said is over).
    void DismissMessage();
    /// Presses or releases a toolbar tool; nothing when there is no such tool.
    void SetToolPressed(int id, bool pressed);
    /// Draws what was received and not drawn yet, if anything.
    void DrawPending();
    /// Opens the settings dialog on the page `page`; on OK the window follows the record.
    void EditSettings(int page);

    wxDView* GetView() const { return view; }
    /// The chart pane beside the output view (hidden unless View › Chart is ticked).
    ChartPane* GetChartPane() const { return chart_pane; }
    Console* GetConsole() const { return console; }
    MyStatusBar* GetMyStatusBar() const { return status_bar; }
    wxModuleBase* GetActivePanel() const { return connection.GetPanel(); }
    /// The connection the window shows.
    Connection& GetConnection() { return connection; }
    /// Puts another file dialog in place of the toolkit's (tests answer it themselves).
    void SetFileSelector(FileSelector selector) { file_commands.SetFileSelector(std::move(selector)); }
    /// Last file chosen for sending (the next send dialog's default).
    const std::string& GetLastSendFile() const { return file_commands.GetLastSendFile(); }
    wxModuleRS232* GetSerialPanel() const;
    /// The notebook's panel on page `page` (0 serial, 1 GPIB); nullptr when there is none.
    wxModuleBase* GetPanel(int page) const { return page >= 0 && page < 2 ? panels[page] : nullptr; }
    wxSplitterWindow* GetSplitter() const { return splitter; }
    awxToolbar* GetToolbar() const { return toolbar; }
    Ticker* GetTicker() const { return ticker; }

    /// The macro commands (send, poll); see MacroCommands.
    MacroCommands& GetMacroCommands() { return macro_commands; }
    /// The file commands (send, save, log); see FileCommands.
    FileCommands& GetFileCommands() { return file_commands; }
    int SendFile(const std::string& path) { return file_commands.SendFile(path); }
    int SaveOutput(const std::string& path) { return file_commands.SaveOutput(path); }
    int SaveOutput(const std::string& path, uint64_t start, uint64_t end)
    {
        return file_commands.SaveOutput(path, start, end);
    }
    int SaveWithTimestamps(const std::string& path)
    {
        return file_commands.SaveWithTimestamps(path);
    }
    int StartLog() { return file_commands.StartLog(); }
    int StopLog() { return file_commands.StopLog(); }
    bool IsLogging() const { return connection.IsLogging(); }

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

    /// One receive tick: takes what came since the last one into the view and the counter,
    /// draws once and refreshes the lamps.
    void OnTick(wxUpdateUIEvent& event);
    /// How long the device took to answer the last line or macro sent; negative before the
    /// first answer.
    std::chrono::nanoseconds GetAnswerTime() const { return connection.GetAnswerTime(); }

    /// The longest tick so far (for the benchmark).
    std::chrono::microseconds GetLongestTick() const { return longest_tick; }

private:
    /// Binds the commands of the menus, the tool bar and the panels to their groups.
    void RouteCommands();
    void CreateMenuBar();
    /// Builds a new toolbar with the tools, labelled when `tbtext` is set.
    void CreateToolbar();
    void CreateContents();
    /// Makes the window's minimum hold every part of its contents, and grows it to that.
    void KeepContentsVisible();
    /// Moves and sizes the window to the stored rectangle, kept on a visible screen.
    void ApplyGeometry();
    /// Puts the sash where it was stored, or at three quarters when that leaves a pane too small;
    /// waits for the splitter's first real size when it has none yet.
    void ApplySash();
    void OnSplitterSize(wxSizeEvent& event);

    void OnCloseWindow(wxCloseEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnToolbarText(wxCommandEvent& event);
    /// View › Chart: shows or hides the chart pane; "Clear chart" forgets its points.
    void OnChart(wxCommandEvent& event);
    /// Shows the chart pane when the record says so, else hides it.
    void ShowChart();
    void OnConsole(wxConsoleEvent& event);
    /// The settings dialog: on OK the connection text and the view follow the record.
    void OnPreferences(wxCommandEvent& event);
    /// Shows the manual in its window.
    void OnHelp(wxCommandEvent& event);
    /// Shows the version, the settings file, the GPIB library and the licence.
    void OnAbout(wxCommandEvent& event);
    /// The view's keys that work wherever the keyboard is in the window (see ViewCommands).
    void OnCharHook(wxKeyEvent& event);
    /// Appends received bytes that arrived at arrivalMs to the view's store; they are drawn
    /// by the next Redraw.
    void ConnectionReceived(const char* bytes, size_t n, int64_t arrivalMs) override;
    void ConnectionMessage(const wxString& text, const wxString& full = wxString()) override
    {
        ShowMessage(text, full);
    }
    /// The status bar shows that an answer is awaited.
    void ConnectionSent() override;
    /// The status bar shows the answer time.
    void ConnectionAnswered(AnswerTime::Clock::duration time) override;
    void ConnectionLost() override { connection_commands.DeviceLost(); }
    void ConnectionBack() override { connection_commands.DeviceBack(); }
    /// Asks the GUI thread to take the queued bytes soon.
    void ConnectionWake() override;
    /// Draws what came since the last drawing and shows the byte count.
    void Redraw();
    /// Shows the byte count when it changed, at once when `now`, else when the last change
    /// shown is a quarter second old (a tick shows it later otherwise).
    void ShowByteCount(bool now);
    /// The receive thread has queued bytes: show them soon, at most about 30 times a second.
    void OnReceiveWake();
    void OnRedrawTimer(wxTimerEvent& event);
    /// Makes the GPIB panel and its notebook page.
    void AddGpibPanel(wxNotebook* notebook);

    wxString base_title;         ///< the program's name and version
    /// What the title was last made from: connected, page, GPIB address, port, line settings.
    using TitleKey = std::tuple<bool, int, long, std::string, long, int, int, int>;
    TitleKey title_key{false, -1, 0, std::string(), 0, 0, 0, 0};
    wxFrame* help_window = nullptr; ///< the manual's window while it is open
    bool gpib_present = false;
    awxToolbar* toolbar = nullptr;
    wxDView* view = nullptr;
    ChartPane* chart_pane = nullptr;
    Console* console = nullptr;
    wxSplitterWindow* splitter = nullptr;
    MyStatusBar* status_bar = nullptr;
    Ticker* ticker = nullptr;
    Connection connection{*this};
    ConnectionCommands connection_commands{*this};
    MacroCommands macro_commands{*this};
    ViewCommands view_commands{*this};
    bool focus_given = false;    ///< the console got the keyboard focus at the first tick
    FileCommands file_commands{*this};
    bool redraw_pending = false; ///< bytes came that are not drawn yet
    std::chrono::steady_clock::time_point last_redraw;
    wxTimer redraw_timer;        ///< a drawing held back to keep to ~30 per second
    bool count_pending = false;  ///< the byte count changed since it was last shown
    std::chrono::steady_clock::time_point last_count;
    std::chrono::microseconds longest_tick{0};
    wxModuleBase* panels[2] = {nullptr, nullptr};
    wxInfoBar* message_bar = nullptr;
    wxString message_text;     ///< what the message line shows
    bool save_settings = true; ///< the settings file was read (or made) and may be written
    bool sash_pending = true;  ///< the stored sash waits for the splitter's real size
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
