#include "app/my_frame.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include <wx/display.h>
#include <wx/infobar.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stdpaths.h>

#include "app/about_box.h"
#include "widgets/window_ids.h"
#include "app/message_text.h"
#include "app/help_window.h"
#include "app/open_failure.h"
#include "app/options.h"
#include "app/startup_marks.h"
#include "app/tab_strip.h"
#include "app/window_frame.h"
#include "app/ticker.h"
#include "io/gpib.h"
#include "io/gpib_driver.h"
#include "model/settings_store.h"
#include "model/window_geometry.h"
#include "panels/module_gpib.h"
#include "panels/module_rs232.h"
#include "settings/settings_dialog.h"
#include "views/chart_pane.h"
#include "views/chart_view.h"
#include "views/console.h"
#include "views/data_view.h"
#include "widgets/awx_button.h"
#include "widgets/awx_toolbar.h"
#include "widgets/message_line.h"
#include "widgets/my_status_bar.h"
#include "widgets/quiet_splitter.h"
#include "widgets/tool_images.h"
#include "widgets/xpm_image.h"

namespace {
/// True when a file (not a directory) of that name exists.
bool SettingsFileExists(const std::string& name)
{
    struct stat st;
    return !name.empty() && stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

/// The smallest main window.
const wxSize minimum_size(600, 300);
/// The window of a first start, before any geometry was stored.
const wxSize first_start_size(800, 600);

/// Whether the first GPIB board answers. Only the board is asked: starting vantri never
/// addresses an instrument (no go-to-local, no clear); opening a connection is the first
/// time it talks to one.
bool ProbeGpib()
{
    const bool present = GpibBoardPresent(0);
    const char* driver = ni488::DriverName();
    wxLogDebug("GPIB probe: %s (%s)", present ? "board answers" : "no board",
               *driver ? driver : "no GPIB library");
    return present;
}
} // namespace

wxBEGIN_EVENT_TABLE(MyFrame, wxFrame)
    EVT_CLOSE(MyFrame::OnCloseWindow)
    EVT_MENU(ID_QUIT, MyFrame::OnQuit)
    EVT_MENU(ID_PREFERENCES, MyFrame::OnPreferences)
    EVT_MENU(ID_HELP, MyFrame::OnHelp)
    EVT_MENU(ID_ABOUT, MyFrame::OnAbout)
    EVT_CHAR_HOOK(MyFrame::OnCharHook)
    EVT_UPDATE_UI(ID_TICK, MyFrame::OnTick)
    EVT_MENU(ID_TOOLBAR_TEXT, MyFrame::OnToolbarText)
    EVT_MENU(ID_CHART, MyFrame::OnChart)
    EVT_MENU(ID_CLEAR_CHART, MyFrame::OnChart)
    EVT_MENU(ID_CHART_EVERY, MyFrame::OnChart)
wxEND_EVENT_TABLE()

void MyFrame::RouteCommands()
{
    // Every command acts on the tab shown when it arrives.
    auto to = [this](auto group, auto method) {
        return [this, group, method](auto& event) { ((ActiveTab().*group)().*method)(event); };
    };
    auto c = &ConnectionTab::GetConnectionCommands;
    Bind(wxEVT_MENU, to(c, &ConnectionCommands::OnOpen), ID_OPEN);
    Bind(wxEVT_MENU, to(c, &ConnectionCommands::OnConnect), ID_CONNECT);
    Bind(wxEVT_MENU, to(c, &ConnectionCommands::OnClose), ID_CLOSE);
    Bind(wxEVT_MENU, to(c, &ConnectionCommands::OnReset), ID_RESET);
    Bind(wxEVT_MENU, to(c, &ConnectionCommands::OnToggleDtr), ID_TOGGLE_DTR);
    Bind(wxEVT_BUTTON, to(c, &ConnectionCommands::OnToggleDtr), ID_TOGGLE_DTR);
    Bind(wxEVT_MENU, to(c, &ConnectionCommands::OnToggleRts), ID_TOGGLE_RTS);
    Bind(wxEVT_BUTTON, to(c, &ConnectionCommands::OnToggleRts), ID_TOGGLE_RTS);
    Bind(wxEVT_CHOICE, to(c, &ConnectionCommands::OnInputMode), ID_INPUT_MODE);
    Bind(wxEVT_CHOICE, to(c, &ConnectionCommands::OnBaudrate), ID_BAUDRATE);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, to(c, &ConnectionCommands::OnPageChanging), ID_NOTEBOOK);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, to(c, &ConnectionCommands::OnPageChanged), ID_NOTEBOOK);
    Bind(wxEVT_CHECKBOX, to(c, &ConnectionCommands::OnReconnectBox), ID_RECONNECT);

    // The file commands open a modal dialog: they run once the command that chose them has
    // returned. A menu item activated through the accessibility bridge would otherwise hold
    // the bridge (and with it every screen reader) until the dialog closed. They act on the
    // tab that was shown when they were chosen (and not at all when it has gone meanwhile).
    auto later = [this](void (FileCommands::*method)(wxCommandEvent&)) {
        return [this, method](wxCommandEvent& event) {
            wxCommandEvent copy(event);
            ConnectionTab* tab = &ActiveTab();
            tab->CallAfter([this, tab, method, copy]() mutable {
                (tab->GetFileCommands().*method)(copy);
                FocusInputWhenBack(*tab);
            });
        };
    };
    Bind(wxEVT_MENU, later(&FileCommands::OnSendFile), ID_SEND_FILE);
    Bind(wxEVT_MENU, later(&FileCommands::OnSave), ID_SAVE);
    Bind(wxEVT_MENU, later(&FileCommands::OnLog), ID_LOG);
    Bind(wxEVT_MENU, later(&FileCommands::OnSaveSelection), wxID_SAVEAS);
    Bind(wxEVT_MENU, later(&FileCommands::OnSaveTimestamps), ID_SAVE_TIMESTAMPS);
    Bind(wxEVT_MENU, later(&FileCommands::OnExportChart), ID_EXPORT_CHART);

    auto v = &ConnectionTab::GetViewCommands;
    Bind(wxEVT_MENU, to(v, &ViewCommands::OnClear), ID_CLEAR);
    for (int id : {ID_VIEW_HEX, ID_VIEW_ASCII, ID_AUTOSCROLL, ID_JOIN_CRLF, ID_TIMESTAMPS,
                   ID_SHOW_SENT})
        Bind(wxEVT_MENU, to(v, &ViewCommands::OnViewChange), id);
    Bind(wxEVT_MENU, to(v, &ViewCommands::OnCopy), wxID_COPY);
    Bind(wxEVT_MENU, to(v, &ViewCommands::OnCut), wxID_CUT);
    Bind(wxEVT_MENU, to(v, &ViewCommands::OnPaste), wxID_PASTE);
    Bind(wxEVT_MENU, to(v, &ViewCommands::OnSelectAll), wxID_SELECTALL);
    for (int id : {int(wxID_FIND), int(ID_FIND_NEXT), int(ID_FIND_PREVIOUS)})
        Bind(wxEVT_MENU, to(v, &ViewCommands::OnFind), id);

    Bind(wxEVT_MENU, &MyFrame::OnNewTab, this, ID_NEW_TAB);
    Bind(wxEVT_MENU, &MyFrame::OnCloseTab, this, ID_CLOSE_TAB);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &MyFrame::OnTabChanged, this, ID_TAB_STRIP);

    auto m = &ConnectionTab::GetMacroCommands;
    Bind(wxEVT_MENU, to(m, &MacroCommands::OnMacro), ID_MACRO_FIRST, ID_MACRO_LAST);
    Bind(wxEVT_MENU, to(m, &MacroCommands::OnEditMacros), ID_EDIT_MACROS);
    Bind(wxEVT_MENU, to(m, &MacroCommands::OnStopPolling), ID_STOP_POLLING);
}

MyFrame::MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : CachedAttributes<wxFrame>(nullptr, wxID_ANY, title, pos, size,
              wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN, "frame")
{
    StartupMark("frame made");
    RouteCommands();
    SetIcon(XpmIcon(vantri_xpm));
    base_title = title;

    if (debug_mode) {
        // Shown once the main window has its place, beside it.
        log_window = new wxLogWindow(this, "Debug Log", false, true);
        wxLog::SetActiveTarget(log_window);
    }

    // Without -x: is there a GPIB board? (No log runs and nothing was received yet.)
    gpib_present = gpib_probe && ProbeGpib();

    // What went wrong with the settings file is said once the message line exists.
    wxString settings_problem;
    std::vector<SetupRecord> more_tabs;
    if (SettingsFileExists(settings_file)) {
        LoadReport report;
        const bool loaded = LoadSettingsFile(settings_file, Setup, &report);
        save_settings = report.save_allowed;
        // The tabs after the first; a tab table that cannot be read leaves one tab, and the
        // close leaves it in the file as it is.
        std::string why;
        const bool tabs_read =
            !loaded || LoadTabSettings(settings_file, Setup, more_tabs, &why, &report);
        settings_kept = report.kept;
        settings_problem = SettingsProblemText(settings_file, loaded, report);
        if (!tabs_read) {
            const wxString text = wxString::Format(
                "The further tabs of %s could not be read (%s): the window opens with one tab, "
                "and they are kept in the file as they are",
                ShortName(settings_file), wxString::FromUTF8(why));
            settings_problem = settings_problem.empty() ? text : settings_problem + "\n" + text;
        }
    } else {
        // A first start opens a window with room for both panes (the toolkit's default
        // frame is too small for the contents).
        SetSize(first_start_size);
        GetPosition(&Setup.xpos, &Setup.ypos);
        GetSize(&Setup.width, &Setup.height);
        std::string error;
        if (!CreateSettingsFile(settings_file, Setup, &error)) {
            save_settings = false;
            settings_problem = wxString::Format(
                "Cannot create the settings file %s (%s): settings will not be saved",
                ShortName(settings_file), wxString::FromUTF8(error));
        }
    }
    // A port named on the command line is the first tab's, opened at start.
    if (!start_port.empty()) {
        Setup.winport = start_port;
        if (start_baudrate > 0)
            Setup.serial.baudrate = start_baudrate;
        Setup.connect = true;
        Setup.connpage = PanelPageNumber(PanelPage::Serial);
    }
    StartupMark("settings read");

    CreateContents();
    if (!settings_problem.empty())
        ShowMessage(settings_problem);
    for (const SetupRecord& record : more_tabs)
        AddTab(std::make_unique<SetupRecord>(record), false);

    ApplyGeometry(); // each tab's sash follows once its splitter has its real size
    // Made at that size and place before it is shown (see PrepareFirstShow).
    PrepareFirstShow(this);
    if (log_window)
        PlaceDebugLog();
    ActiveTab().Shown();

    ticker = std::make_unique<Ticker>(this);
    ticker->Start(Ticker::poll_ms, wxTIMER_CONTINUOUS); // paced by each tick

    // The connections open at the last close are reopened on their own pages. A failed
    // reopen is said in the message line like every other failed open: nothing modal stands
    // between the user (or a close signal) and the window.
    for (ConnectionTab* tab : tabs)
        tab->Reconnect();
    StartupMark("port opened");
    Update();
    starting = false;
}

MyFrame::~MyFrame()
{
    // The receive threads write into the tabs: they end before the tabs go.
    for (ConnectionTab* tab : tabs)
        tab->GetConnection().End();
    if (toolbar)
        toolbar->Destroy();
    ticker.reset();
}

void MyFrame::CreateMenuBar()
{
    auto* file = new wxMenu;
    file->Append(ID_OPEN, _("&Open COM"), "");
    file->Append(ID_CLOSE, _("&Close COM"), "");
    file->AppendSeparator();
    file->Append(ID_SEND_FILE, _("Sen&d File...\tCtrl-O"), "");
    file->Append(ID_SAVE, _("Save &Output As...\tCtrl-S"), "");
    file->AppendCheckItem(ID_LOG, _("&Log to file..."), "");
    file->Append(wxID_SAVEAS, _("Save &selection as..."), "");
    file->Append(ID_SAVE_TIMESTAMPS, _("Save with &timestamps..."), "");
    file->Append(ID_EXPORT_CHART, _("&Export chart data..."), "");
    file->AppendSeparator();
    file->Append(ID_NEW_TAB, _("&New Tab\tCtrl-Shift-T"), "");
    file->Append(ID_CLOSE_TAB, _("Close T&ab\tCtrl-Shift-W"), "");
    file->Enable(ID_CLOSE_TAB, false); // the last tab stays
    file->AppendSeparator();
    file->Append(ID_QUIT, _("E&xit\tCtrl-Q"), "");

    auto* edit = new wxMenu;
    edit->Append(wxID_CUT, _("Cu&t\tCtrl-X"), "");
    edit->Append(wxID_COPY, _("&Copy\tCtrl-C"), "");
    edit->Append(wxID_PASTE, _("&Paste\tCtrl-V"), "");
    edit->Append(wxID_SELECTALL, _("Select &all\tCtrl-A"), "");
    edit->AppendSeparator();
    edit->Append(wxID_FIND, _("&Find...\tCtrl-F"), "");
    edit->Append(ID_FIND_NEXT, _("Find &next\tF3"), "");
    edit->Append(ID_FIND_PREVIOUS, _("Find &previous\tShift-F3"), "");

    auto* viewMenu = new wxMenu;
    viewMenu->Append(ID_CLEAR, _("&Clear Output\tCtrl-L"), "");
    viewMenu->AppendCheckItem(ID_AUTOSCROLL, _("&Scroll Output\tCtrl-Shift-S"), "");
    viewMenu->AppendSeparator();
    viewMenu->AppendRadioItem(ID_VIEW_ASCII, _("&Ascii Output\tCtrl-T"), "");
    viewMenu->AppendRadioItem(ID_VIEW_HEX, _("&Hex Output\tCtrl-H"), "");
    viewMenu->AppendSeparator();
    viewMenu->AppendCheckItem(ID_JOIN_CRLF, _("&Join CR LF"), "");
    viewMenu->AppendCheckItem(ID_TIMESTAMPS, _("Ti&mestamps"), "");
    viewMenu->AppendCheckItem(ID_SHOW_SENT, _("Show S&ent"), "");
    viewMenu->AppendSeparator();
    auto* chartMenu = new wxMenu;
    chartMenu->AppendCheckItem(ID_CHART, _("&Show Chart"), "");
    chartMenu->Append(ID_CLEAR_CHART, _("Clear c&hart"), "");
    chartMenu->AppendCheckItem(ID_CHART_EVERY, _("Chart every answer"), "");
    viewMenu->AppendSubMenu(chartMenu, _("Cha&rt"));

    auto* options = new wxMenu;
    options->Append(ID_PREFERENCES, _("&Preference"), "");

    auto* extras = new wxMenu;
    extras->Append(ID_RESET, _("Send &Break\tCtrl-B"), "");
    extras->Append(ID_TOGGLE_DTR, _("Toggle &DTR\tCtrl-D"), "");
    extras->Append(ID_TOGGLE_RTS, _("Toggle &RTS\tCtrl-R"), "");
    extras->AppendCheckItem(ID_TOOLBAR_TEXT, _("Show toolbar text"), "");
    extras->Check(ID_TOOLBAR_TEXT, Setup.tbtext);

    auto* macroMenu = new wxMenu;
    for (int i = 0; i < kMacroCount; ++i)
        macroMenu->Append(ID_MACRO_FIRST + i, MacroMenuLabel(i, Setup.macros[i]), "");
    macroMenu->AppendSeparator();
    macroMenu->Append(ID_STOP_POLLING, _("&Stop polling"), "");
    macroMenu->Enable(ID_STOP_POLLING, false);
    macroMenu->Append(ID_EDIT_MACROS, _("&Edit Macros..."), "");

    auto* help = new wxMenu;
    help->Append(ID_HELP, _("Vantri &Help\tF1"), "");
    help->Append(ID_ABOUT, _("&About..."), "");

    auto* bar = new wxMenuBar;
    bar->Append(file, _("&File"));
    bar->Append(edit, _("&Edit"));
    bar->Append(viewMenu, _("&View"));
    bar->Append(options, _("&Options"));
    bar->Append(extras, _("&Extras"));
    bar->Append(macroMenu, _("&Macros"));
    bar->Append(help, _("&Help"));
    SetMenuBar(bar);
}

void MyFrame::CreateContents()
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    CreateMenuBar();
    StartupMark("menu bar");
    CreateToolbar();
    StartupMark("toolbar");
    sizer->Add(toolbar, 0, wxEXPAND, 0);

    status_bar = new MyStatusBar(this);
    // The connection field holds its longest text in full.
    status_bar->FitFieldTo(MyStatusBar::STATE_FIELD, "Disconnected: device removed");
    status_bar->FitFieldTo(MyStatusBar::MODE_FIELD, "ASCII");
    status_bar->FitFieldTo(MyStatusBar::COUNT_FIELD, "8.88 MB"); // the widest byte count
    SetStatusBar(status_bar);
    SetStatusBarPane(-1);
    status_bar->Show();
    PositionStatusBar();
    StartupMark("status bar");

    // Each connection's own parts (output view, input line, chart pane and panels) are a
    // tab; the strip of tabs shows once there are two.
    // Made at the size of a first start: a page laid out smaller than its notebook needs
    // would make the toolkit complain.
    tab_strip = new wxNotebook(this, ID_TAB_STRIP, wxDefaultPosition, first_start_size, 0, "tabs");
    tabs.push_back(new ConnectionTab(tab_strip, *this, Setup));
    StartupMark("connection tab");
    active = 0;
    arranging_tabs = true;
    tab_strip->AddPage(tabs.front(), tabs.front()->MarkedLabel(), true);
    arranging_tabs = false;
    ShowTabStrip(tab_strip, false);
    sizer->Add(tab_strip, 1, wxEXPAND, 0);
    // The message line (under the toolbar) is made when there is first something to say.
    if (message_bar)
        sizer->Insert(1, message_bar, 0, wxEXPAND, 0);

    SetSizer(sizer);
    SetAutoLayout(true);
    sizer->Fit(this);
    KeepContentsVisible();
    StartupMark("laid out");
}

void MyFrame::KeepContentsVisible()
{
    // The tab strip needs what its largest page needs, and its own tabs and border.
    if (tab_strip && !tabs.empty()) {
        wxSize page(0, 0);
        for (ConnectionTab* tab : tabs)
            page.IncTo(tab->GetSizer()->GetMinSize());
        tab_strip->SetMinSize(tab_strip->CalcSizeFromPage(page));
    }
    const wxSize need = GetSizer()->ComputeFittingWindowSize(this); // with menu and status bar
    const wxSize least(std::max(minimum_size.x, need.x), std::max(minimum_size.y, need.y));
    SetMinSize(least);
    const wxSize now = GetSize();
    if (now.x < least.x || now.y < least.y)
        SetSize(wxSize(std::max(now.x, least.x), std::max(now.y, least.y)));
}

void MyFrame::ApplyGeometry()
{
    std::vector<wxRect> areas;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
        areas.push_back(wxDisplay(i).GetClientArea());
    // No stored size (0 x 0) means the size of a first start.
    const bool stored = Setup.width > 0 && Setup.height > 0;
    const wxRect rect = FitWindowRect(
        wxRect(wxPoint(Setup.xpos, Setup.ypos),
               stored ? wxSize(Setup.width, Setup.height) : first_start_size),
        areas, GetMinSize());
    SetSize(rect);
}

void MyFrame::PlaceDebugLog()
{
    wxFrame* log = log_window->GetFrame();
    const wxRect main = GetRect();
    wxRect area = wxDisplay(0u).GetClientArea();
    const int display = wxDisplay::GetFromWindow(this);
    if (display != wxNOT_FOUND)
        area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
    // Right of the main window where there is room for a useful width, else left of it,
    // else over its right half; as tall as the main window.
    const int useful = 320;
    const int right = area.GetRight() + 1 - (main.GetRight() + 1);
    const int left = main.x - area.x;
    wxRect place(main.GetRight() + 1, main.y, std::min(main.width * 3 / 4, right), main.height);
    if (right < useful && left >= useful)
        place = wxRect(main.x - std::min(main.width * 3 / 4, left), main.y,
                       std::min(main.width * 3 / 4, left), main.height);
    else if (right < useful)
        place = wxRect(main.x + main.width / 2, main.y, main.width / 2, main.height);
    log->SetSize(place);
    PrepareFirstShow(log);
    log_window->Show();
}

void MyFrame::CreateToolbar()
{
    struct Tool {
        int id;            ///< command id, or -1 for a separator
        char kind;         ///< 'p' push, 't' toggle, 'r' radio of the view group, 's' separator
        const char* tip;
        const char* label; ///< shown only with toolbar text on; always the name a screen reader says
    };
    static const Tool tools[] = {
        {ID_QUIT, 'p', "Quit", "Quit"},
        {-1, 's', nullptr, nullptr},
        {ID_CONNECT, 't', "Connect or disconnect", "Connect"},
        {-1, 's', nullptr, nullptr},
        {ID_CLEAR, 'p', "Clear output window (Ctrl-l)", "Clear"},
        {ID_SEND_FILE, 'p', "Open file to send (Ctrl-o)", "Open"},
        {ID_SAVE, 'p', "Save received data as...", "Save as"},
        {-1, 's', nullptr, nullptr},
        {ID_VIEW_HEX, 'r', "Show data as hex (Ctrl-h)", "Hex"},
        {ID_VIEW_ASCII, 'r', "Show data as normal text (Ctrl-t)", "Ascii"},
        {ID_AUTOSCROLL, 't', "Switch on/off autoscrolling", "Scroll"},
        {-1, 's', nullptr, nullptr},
        {ID_RESET, 'p', "Send a break (Ctrl+B)", "Break"},
        {ID_PREFERENCES, 'p', "Preferences", "Settings"},
    };

    toolbar = new awxToolbar(this, wxID_ANY);
    toolbar->SetGradient(true);
    if (!Setup.tbtext)
        toolbar->SetBorder(2);
    auto* group = new awxRadioButtonBox(toolbar, ID_VIEW_GROUP);
    for (const Tool& t : tools) {
        awxButton* button;
        if (t.kind == 's') {
            button = new awxSeparator(toolbar, wxID_ANY, wxDefaultPosition, wxSize(8, 32));
        } else {
            ToolImages img = GetToolImages(t.id);
            if (t.kind == 'p')
                button = new awxButton(toolbar, t.id, wxDefaultPosition, wxDefaultSize,
                                       img.normal, img.hover, img.pressed, img.disabled);
            else if (t.kind == 't')
                button = new awxCheckButton(toolbar, t.id, wxDefaultPosition, wxDefaultSize,
                                            img.normal, img.hover, img.pressed, img.disabled);
            else
                button = new awxRadioButton(toolbar, t.id, wxDefaultPosition, wxSize(40, 32), group,
                                            img.normal, img.hover, img.pressed, img.disabled);
            button->SetToolTip(t.tip);
            if (Setup.tbtext)
                button->SetText(t.label);
            else
                button->SetSpokenName(t.label);
        }
        toolbar->Add(button);
    }
    group->Select(ID_VIEW_ASCII);
    toolbar->Redraw();
}

void MyFrame::SetToolPressed(int id, bool pressed)
{
    if (toolbar)
        ::SetToolPressed(toolbar, id, pressed);
}

void MyFrame::UpdateTitle()
{
    if (tabs.empty())
        return;
    const Connection& connection = ActiveTab().GetConnection();
    const SetupRecord& settings = ActiveTab().Settings();
    const bool connected = connection.GetPanel() && connection.IsOpen();
    // Every tick asks: the title is made again only when what it shows changed.
    const SerialSettings& line = settings.serial;
    TitleKey key(connected, settings.page, long(settings.gpib.adr1), settings.winport,
                 long(line.baudrate), int(line.wordlen), int(line.parity), int(line.stopbits));
    if (key == title_key)
        return;
    title_key = std::move(key);
    const wxString title = WindowTitle(base_title, settings, connected);
    if (title != GetTitle())
        SetTitle(title);
}

void MyFrame::OnTick(wxUpdateUIEvent&)
{
    const auto start = std::chrono::steady_clock::now();
    // Every tab receives, logs and counts; only the shown one draws.
    for (ConnectionTab* tab : tabs)
        tab->Tick();
    UpdateTitle(); // a connection may also end or come back behind the commands' backs
    UpdateTabLabels();
    if (!focus_given) {
        focus_given = true;
        ActiveTab().GetConsole()->SetFocusFromKbd();
    }
    PaceTicks();
    longest_tick = std::max(longest_tick, std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start));
}

void MyFrame::PaceTicks()
{
    if (!ticker)
        return;
    int ms = Ticker::quiet_ms;
    for (ConnectionTab* tab : tabs)
        ms = std::min(ms, tab->NextTickInterval());
    ticker->Pace(ms);
}

void MyFrame::ShowMessage(const wxString& text, const wxString& full, const ConnectionTab* about)
{
    wxLogWarning("%s", full.empty() ? text : full);
    message_tab = about;
    // What the start has to say is said together; later a new message replaces the old.
    if (!message_bar) {
        message_bar = new wxInfoBar(this);
        if (GetSizer()) // else the contents are being made and take it in
            GetSizer()->Insert(1, message_bar, 0, wxEXPAND, 0);
        if (toolbar)
            message_bar->MoveAfterInTabOrder(toolbar);
    }
    if (starting && message_bar->IsShown() && !message_text.empty())
        message_text += "\n" + text;
    else
        message_text = text;
    message_bar->ShowMessage(message_text, wxICON_WARNING);
    // A long message wraps at the window's width (three lines at most); the tooltip has all of it.
    FitMessageLine(message_bar);
    message_bar->SetToolTip(full.empty() ? message_text : full);
    KeepContentsVisible(); // the message line takes room from the panes
}

void MyFrame::DismissMessage()
{
    if (message_bar && message_bar->IsShown())
        message_bar->Dismiss();
}

wxString MyFrame::GetMessageText() const
{
    return message_bar && message_bar->IsShown() ? message_text : wxString();
}

void MyFrame::Update()
{
    if (!tabs.empty())
        ActiveTab().ShowState();
    wxFrame::Update();
}

void MyFrame::OnCloseWindow(wxCloseEvent& event)
{
    if (closing) { // a second close while the window says why the save failed
        farewell_timer.Stop();
        Destroy();
        return;
    }
    if (in_transfer && event.CanVeto()) {
        // A send or save runs its loop below us: stop it, and close when it has ended.
        close_requested = true;
        event.Veto();
        return;
    }
    ticker->Stop();
    // The frame's place on the screen; its size within the window manager's frame, which
    // is what the next start sets (the frame comes around it again).
    GetPosition(&Setup.xpos, &Setup.ypos);
    const wxSize size = SizeWithinFrame(this);
    Setup.width = size.x;
    Setup.height = size.y;
    for (ConnectionTab* tab : tabs)
        tab->StoreState();
    // The first tab's settings are the `setup` row, with what every tab shares; the others
    // are the rows of the tab table, in their order.
    SetupRecord first = tabs.front()->Settings();
    ShareSettings(Setup, first);
    std::vector<SetupRecord> more;
    for (size_t i = 1; i < tabs.size(); ++i)
        more.push_back(tabs[i]->Settings());
    std::string error;
    const bool saved =
        !save_settings || SaveSettingsFile(settings_file, first, more, &error, settings_kept);
    for (ConnectionTab* tab : tabs)
        tab->GetFileCommands().StopLog();
    if (saved) {
        event.Skip();
        return;
    }
    // Said in the window before it goes: the window stays a moment with the message line
    // showing why, and takes no more commands meanwhile.
    ShowMessage(wxString::Format("The settings could not be saved to %s: %s",
                                 ShortName(settings_file), wxString::FromUTF8(error)),
                wxString::Format("The settings could not be saved to %s: %s",
                                 wxString::FromUTF8(settings_file), wxString::FromUTF8(error)));
    for (wxWindow* child : GetChildren())
        if (child != message_bar && child != status_bar)
            child->Disable();
    for (size_t i = 0; GetMenuBar() && i < GetMenuBar()->GetMenuCount(); ++i)
        GetMenuBar()->EnableTop(i, false);
    closing = true;
    farewell_timer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Destroy(); }, farewell_timer.GetId());
    farewell_timer.StartOnce(static_cast<int>(farewell_time.count()));
}

void MyFrame::EndTransfer()
{
    in_transfer = false;
    if (close_requested) {
        close_requested = false;
        CallAfter([this] { Close(true); });
    }
}

void MyFrame::OnQuit(wxCommandEvent&)
{
    Close(false);
}

void MyFrame::OnToolbarText(wxCommandEvent& event)
{
    if (toolbar)
        toolbar->Destroy();
    Setup.tbtext = event.IsChecked();
    CreateToolbar();
    GetSizer()->Insert(0, toolbar, 0, wxEXPAND, 0);
    Layout();
    toolbar->Redraw();
    Update();
}

void MyFrame::OnChart(wxCommandEvent& event)
{
    ConnectionTab& tab = ActiveTab();
    if (event.GetId() == ID_CLEAR_CHART) {
        tab.GetChartPane()->ClearChart();
        return;
    }
    if (event.GetId() == ID_CHART_EVERY) {
        tab.Settings().chartall = event.IsChecked();
        tab.ShowState();
        return;
    }
    tab.Settings().chart = event.IsChecked();
    GetMenuBar()->Check(ID_CHART, tab.Settings().chart);
    tab.ShowChart();
}

void MyFrame::SetFileSelector(FileSelector selector)
{
    file_selector = selector;
    for (ConnectionTab* tab : tabs)
        tab->GetFileCommands().SetFileSelector(selector);
}

void MyFrame::OnPreferences(wxCommandEvent&)
{
    // The modal dialog opens once the command has returned, like the file commands' dialogs.
    CallAfter([this] { EditSettings(0); });
}

void MyFrame::EditSettings(ConnectionTab& tab, int page)
{
    SetupRecord& settings = tab.Settings();
    Connection& connection = tab.GetConnection();
    // The logging page edits the log dialog's default file.
    settings.logfile = connection.GetLogFile();
    // The macros are every tab's: a later tab's record edits them and hands them back.
    if (&settings != &Setup)
        std::copy(std::begin(Setup.macros), std::end(Setup.macros), std::begin(settings.macros));
    // The GPIB page also sets up an adapter, so it is there without a board too.
    const bool changed = ShowSettingsDialog(this, &settings, !connection.IsOpen(), true, page);
    FocusInputWhenBack(tab);
    if (!changed)
        return;
    if (&settings != &Setup)
        std::copy(std::begin(settings.macros), std::end(settings.macros), std::begin(Setup.macros));
    tab.SettingsChanged();
    for (ConnectionTab* other : tabs)
        other->GetMacroCommands().UpdateMenu();
}

void MyFrame::FocusInputWhenBack(ConnectionTab& tab)
{
    // A dialog just closed: the window gives the keyboard back to where it was; where that
    // was nowhere (a control that went or was disabled meanwhile), the input line takes it.
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus || wxGetTopLevelParent(focus) != this || !focus->IsEnabled())
        tab.FocusInput();
}

void MyFrame::OnHelp(wxCommandEvent&)
{
    if (!help_window || help_window->IsBeingDeleted()) {
        const std::string program(wxStandardPaths::Get().GetExecutablePath().utf8_str());
        help_window = new HelpWindow(this, wxString::FromUTF8(
                                               ManualText(ManualPlacesFor(program)).c_str()));
    }
    help_window->Show();
    help_window->Raise();
}

void MyFrame::OnAbout(wxCommandEvent&)
{
    const std::string library = gpib_probe ? ni488::DriverName() : "";
    auto* about = new AboutBox(this, AboutText(FullPath(settings_file), gpib_probe, library));
    about->CentreOnParent();
    about->Show(); // not modal: data keeps flowing
}

void MyFrame::OnCharHook(wxKeyEvent& event)
{
    const int mods = event.GetModifiers();
    const int key = event.GetKeyCode();
    if (wxGetTopLevelParent(wxDynamicCast(event.GetEventObject(), wxWindow)) == this) {
        if (mods == wxMOD_CONTROL && (key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEUP)) {
            SelectTab((active + tabs.size() - 1) % tabs.size());
            return;
        }
        if (mods == wxMOD_CONTROL && (key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN)) {
            SelectTab((active + 1) % tabs.size());
            return;
        }
        if (mods == wxMOD_ALT && key >= '1' && key <= '9') {
            const size_t index = static_cast<size_t>(key - '1');
            if (index < tabs.size()) {
                SelectTab(index);
                return;
            }
        }
    }
    if (tabs.empty() || !ActiveTab().GetViewCommands().HandleKey(event))
        event.Skip();
}

void ShareSettings(const SetupRecord& from, SetupRecord& to)
{
    if (&from == &to)
        return;
    std::copy(std::begin(from.macros), std::end(from.macros), std::begin(to.macros));
    to.xpos = from.xpos;
    to.ypos = from.ypos;
    to.width = from.width;
    to.height = from.height;
    to.tbtext = from.tbtext;
}

ConnectionTab& MyFrame::AddTab(std::unique_ptr<SetupRecord> settings, bool show)
{
    if (!settings) {
        // A new tab starts as the shown one, without its connection.
        ActiveTab().StoreState();
        settings = std::make_unique<SetupRecord>(ActiveTab().Settings());
        settings->connect = false;
        settings->history.clear(); // each tab recalls its own lines
        // The port the shown tab holds cannot be opened here too: the new tab starts without
        // it (its settings offer the ports that can be opened, not that one "(cannot open)").
        if (ActiveTab().HoldsDevice() && ActiveTab().Page() == PanelPage::Serial)
            settings->winport.clear();
    }
    SetupRecord& record = *settings;
    arranging_tabs = true;
    auto* tab = new ConnectionTab(tab_strip, *this, record, std::move(settings));
    tabs.push_back(tab);
    tab_strip->AddPage(tab, tab->MarkedLabel(), false);
    arranging_tabs = false;
    if (file_selector)
        tab->GetFileCommands().SetFileSelector(file_selector);
    ShowTabStrip(tab_strip, tabs.size() > 1);
    Layout();
    KeepContentsVisible();
    if (show)
        SelectTab(tabs.size() - 1);
    else
        GetMenuBar()->Enable(ID_CLOSE_TAB, tabs.size() > 1);
    UpdateTabLabels();
    return *tab;
}

bool MyFrame::CloseTab(size_t index)
{
    if (tabs.size() < 2 || index >= tabs.size())
        return false;
    ConnectionTab* tab = tabs[index];
    // Its connection and its log end with it; the other tabs' connections go on.
    tab->End();
    // What was said about it goes with it.
    if (message_tab == tab) {
        DismissMessage();
        message_tab = nullptr;
    }
    arranging_tabs = true;
    tabs.erase(tabs.begin() + static_cast<long>(index));
    if (active > index || active == tabs.size())
        active = active == 0 ? 0 : active - 1;
    tab_strip->DeletePage(index);
    tab_strip->ChangeSelection(active);
    arranging_tabs = false;
    tab_tips.erase(tab);
    ShowTabStrip(tab_strip, tabs.size() > 1);
    Layout();
    ShowActiveTab();
    return true;
}

void MyFrame::SelectTab(size_t index)
{
    if (index >= tabs.size())
        return;
    if (index == active && tab_strip->GetSelection() == static_cast<int>(index))
        return;
    arranging_tabs = true;
    tab_strip->ChangeSelection(index);
    arranging_tabs = false;
    active = index;
    ShowActiveTab();
}

void MyFrame::OnTabChanged(wxBookCtrlEvent& event)
{
    if (event.GetEventObject() != tab_strip || arranging_tabs)
        return;
    const int selected = tab_strip->GetSelection();
    if (selected < 0 || static_cast<size_t>(selected) >= tabs.size())
        return;
    active = static_cast<size_t>(selected);
    ShowActiveTab();
}

void MyFrame::ShowActiveTab()
{
    ConnectionTab& tab = ActiveTab();
    GetMenuBar()->Enable(ID_CLOSE_TAB, tabs.size() > 1);
    tab.Shown();
    UpdateTabLabels();
    tab.GetConsole()->SetFocus();
}

bool MyFrame::IsActiveTab(const ConnectionTab& tab) const
{
    return !tabs.empty() && tabs[active] == &tab;
}

int MyFrame::TabNumber(const ConnectionTab& tab) const
{
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i] == &tab)
            return static_cast<int>(i) + 1;
    return 0;
}

const ConnectionTab* MyFrame::TabHolding(const ConnectionTab& tab) const
{
    for (const ConnectionTab* other : tabs)
        if (other != &tab && other->HoldsDevice() && tab.Clashes(*other))
            return other;
    return nullptr;
}

wxString MyFrame::OpenInTab(const ConnectionTab& tab) const
{
    return wxString::Format("it is open in tab %d (%s)", TabNumber(tab), tab.Label());
}

const ConnectionTab* MyFrame::TabHoldingAddress(const ConnectionTab& tab, int pad) const
{
    const std::string key = tab.GpibDeviceKey(pad);
    for (const ConnectionTab* other : tabs)
        if (other != &tab && other->HoldsDevice() && other->DeviceKey() == key)
            return other;
    return nullptr;
}

void MyFrame::UpdateTabLabels()
{
    for (size_t i = 0; i < tabs.size(); ++i) {
        const wxString label = tabs[i]->MarkedLabel();
        if (tab_strip->GetPageText(i) != label)
            tab_strip->SetPageText(i, label);
        const wxString tip = tabs[i]->Tip();
        wxString& shown = tab_tips[tabs[i]];
        if (shown != tip) {
            shown = tip;
            SetTabTip(tab_strip, i, tip);
        }
    }
}

void MyFrame::OnNewTab(wxCommandEvent&)
{
    AddTab();
}

void MyFrame::OnCloseTab(wxCommandEvent&)
{
    if (tabs.size() < 2)
        return;
    // What a connected tab received is asked about before it goes; an idle tab just goes.
    ConnectionTab& tab = ActiveTab();
    // Received bytes: the notes of what was sent (Show Sent) are none.
    const DataBuffer& held = tab.GetView()->GetBuffer();
    const uint64_t received = held.ReceivedIn(0, held.GetLength());
    if (tab.GetConnection().IsOpen() && received > 0) {
        wxMessageDialog ask(this,
                            wxString::Format("Tab %d (%s) is connected and its output holds "
                                             "%s received bytes. Close it and its connection?",
                                             TabNumber(tab), tab.Label(),
                                             ByteCount(static_cast<long long>(received))),
                            "Close Tab", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        ask.SetYesNoLabels("Close Tab", "Keep It");
        if (ask.ShowModal() != wxID_YES) {
            tab.FocusInput();
            return;
        }
    }
    CloseTab(active);
}
