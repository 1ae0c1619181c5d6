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
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stdpaths.h>

#include "app/about_box.h"
#include "app/command_ids.h"
#include "app/message_text.h"
#include "app/help_window.h"
#include "app/open_failure.h"
#include "app/options.h"
#include "app/ticker.h"
#include "io/gpib.h"
#include "io/gpib_driver.h"
#include "io/net_port.h"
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

/// A pane of the splitter smaller than this hides what it shows.
constexpr int min_pane_height = 50;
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
    EVT_CONSOLE_CHAR(wxID_ANY, MyFrame::OnConsole)
    EVT_CONSOLE_LINE(wxID_ANY, MyFrame::OnConsole)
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
wxEND_EVENT_TABLE()

void MyFrame::RouteCommands()
{
    ConnectionCommands* c = &connection_commands;
    Bind(wxEVT_MENU, &ConnectionCommands::OnOpen, c, ID_OPEN);
    Bind(wxEVT_MENU, &ConnectionCommands::OnConnect, c, ID_CONNECT);
    Bind(wxEVT_MENU, &ConnectionCommands::OnClose, c, ID_CLOSE);
    Bind(wxEVT_MENU, &ConnectionCommands::OnReset, c, ID_RESET);
    Bind(wxEVT_MENU, &ConnectionCommands::OnToggleDtr, c, ID_TOGGLE_DTR);
    Bind(wxEVT_BUTTON, &ConnectionCommands::OnToggleDtr, c, ID_TOGGLE_DTR);
    Bind(wxEVT_MENU, &ConnectionCommands::OnToggleRts, c, ID_TOGGLE_RTS);
    Bind(wxEVT_BUTTON, &ConnectionCommands::OnToggleRts, c, ID_TOGGLE_RTS);
    Bind(wxEVT_CHOICE, &ConnectionCommands::OnInputMode, c, ID_INPUT_MODE);
    Bind(wxEVT_CHOICE, &ConnectionCommands::OnBaudrate, c, ID_BAUDRATE);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &ConnectionCommands::OnPageChanging, c);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &ConnectionCommands::OnPageChanged, c);
    Bind(wxEVT_CHECKBOX, &ConnectionCommands::OnReconnectBox, c, ID_RECONNECT);

    // The file commands open a modal dialog: they run once the command that chose them has
    // returned. A menu item activated through the accessibility bridge would otherwise hold
    // the bridge (and with it every screen reader) until the dialog closed.
    auto later = [this](void (FileCommands::*method)(wxCommandEvent&)) {
        return [this, method](wxCommandEvent& event) {
            wxCommandEvent copy(event);
            CallAfter([this, method, copy]() mutable { (file_commands.*method)(copy); });
        };
    };
    Bind(wxEVT_MENU, later(&FileCommands::OnSendFile), ID_SEND_FILE);
    Bind(wxEVT_MENU, later(&FileCommands::OnSave), ID_SAVE);
    Bind(wxEVT_MENU, later(&FileCommands::OnLog), ID_LOG);
    Bind(wxEVT_MENU, later(&FileCommands::OnSaveSelection), wxID_SAVEAS);
    Bind(wxEVT_MENU, later(&FileCommands::OnSaveTimestamps), ID_SAVE_TIMESTAMPS);
    Bind(wxEVT_MENU, later(&FileCommands::OnExportChart), ID_EXPORT_CHART);

    ViewCommands* v = &view_commands;
    Bind(wxEVT_MENU, &ViewCommands::OnClear, v, ID_CLEAR);
    for (int id : {ID_VIEW_HEX, ID_VIEW_ASCII, ID_AUTOSCROLL, ID_JOIN_CRLF, ID_TIMESTAMPS})
        Bind(wxEVT_MENU, &ViewCommands::OnViewChange, v, id);
    Bind(wxEVT_MENU, &ViewCommands::OnCopy, v, wxID_COPY);
    Bind(wxEVT_MENU, &ViewCommands::OnCut, v, wxID_CUT);
    Bind(wxEVT_MENU, &ViewCommands::OnPaste, v, wxID_PASTE);
    Bind(wxEVT_MENU, &ViewCommands::OnSelectAll, v, wxID_SELECTALL);
    for (int id : {int(wxID_FIND), int(ID_FIND_NEXT), int(ID_FIND_PREVIOUS)})
        Bind(wxEVT_MENU, &ViewCommands::OnFind, v, id);

    MacroCommands* m = &macro_commands;
    Bind(wxEVT_MENU, &MacroCommands::OnMacro, m, ID_MACRO_FIRST, ID_MACRO_LAST);
    Bind(wxEVT_MENU, &MacroCommands::OnEditMacros, m, ID_EDIT_MACROS);
    Bind(wxEVT_MENU, &MacroCommands::OnStopPolling, m, ID_STOP_POLLING);
}

MyFrame::MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : CachedAttributes<wxFrame>(nullptr, wxID_ANY, title, pos, size,
              wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN, "frame")
{
    RouteCommands();
    SetIcon(XpmIcon(vantri_xpm));
    base_title = title;

    if (debug_mode) {
        auto* log = new wxLogWindow(this, "Debug Log", true, true);
        wxLog::SetActiveTarget(log);
    }

    // Without -x: is there a GPIB board? (No log runs and nothing was received yet.)
    gpib_present = gpib_probe && ProbeGpib();

    // What went wrong with the settings file is said once the message line exists.
    wxString settings_problem;
    if (SettingsFileExists(settings_file)) {
        LoadReport report;
        const bool loaded = LoadSettingsFile(settings_file, Setup, &report);
        save_settings = report.save_allowed;
        settings_problem = SettingsProblemText(settings_file, loaded, report);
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

    CreateContents();
    redraw_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &MyFrame::OnRedrawTimer, this, redraw_timer.GetId());
    if (!settings_problem.empty())
        ShowMessage(settings_problem);

    ApplyGeometry();
    ApplySash();

    wxModuleRS232* serial = GetSerialPanel();
    serial->SetEosIndex(Setup.eos);
    serial->SetInputMode(Setup.term);
    serial->SetReconnect(Setup.reconnect);
    connection_commands.Close();
    view->SetViewMode(0);
    view->SetAutoScroll(Setup.refresh);
    view->SetJoinCrLf(Setup.joincrlf);
    view->SetTimestamps(Setup.timestamps);
    view->Bind(wxEVT_DVIEW_FOLLOWING, &ViewCommands::OnFollowing, &view_commands);

    SetStatusText("ASCII", 0);
    SetStatusText(DescribeConnection(Setup), 1);
    SetStatusText("Disconnected", 2);
    UpdateTitle();
    view->ClearData();

    ticker = new Ticker(this);
    ticker->Start(50, wxTIMER_CONTINUOUS);

    // The connection open at the last close is reopened on its own page. A failed reopen is
    // said in the message line like every other failed open: nothing modal stands between
    // the user (or a close signal) and the window.
    if (Setup.connect && Setup.connpage == 1 && !panels[1]) {
        ShowMessage("The GPIB connection of the last session was not reopened: no GPIB board "
                    "was found");
    } else if (Setup.connect) {
        if (Setup.connpage == 1)
            connection_commands.SelectPage(1);
        connection_commands.Connect();
    }
    Update();
    starting = false;
}

MyFrame::~MyFrame()
{
    // The receive thread writes into members of this window: it ends before they go.
    connection.End();
    delete toolbar;
    toolbar = nullptr;
    delete ticker;
    ticker = nullptr;
}

void MyFrame::CreateMenuBar()
{
    auto* file = new wxMenu;
    file->Append(ID_OPEN, _("&Open COM"), "");
    file->Append(ID_CLOSE, _("&Close COM"), "");
    file->AppendCheckItem(ID_LOG, _("&Log to file..."), "");
    file->Append(wxID_SAVEAS, _("Save &selection as..."), "");
    file->Append(ID_SAVE_TIMESTAMPS, _("Save with &timestamps..."), "");
    file->Append(ID_EXPORT_CHART, _("&Export chart data..."), "");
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
    viewMenu->AppendSeparator();
    viewMenu->AppendCheckItem(ID_CHART, _("Cha&rt"), "");
    viewMenu->Append(ID_CLEAR_CHART, _("Clear c&hart"), "");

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
    macro_commands.UpdateMenu();
}

void MyFrame::CreateContents()
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    CreateMenuBar();
    CreateToolbar();
    sizer->Add(toolbar, 0, wxEXPAND, 0);

    status_bar = new MyStatusBar(this);
    // The connection field holds its longest text in full.
    status_bar->FitFieldTo(2, "Disconnected: device removed");
    status_bar->FitFieldTo(0, "ASCII");
    SetStatusBar(status_bar);
    SetStatusBarPane(-1);
    status_bar->Show();
    PositionStatusBar();

    // The message line: hidden until there is something to say.
    message_bar = new wxInfoBar(this);
    sizer->Add(message_bar, 0, wxEXPAND, 0);

    splitter = new QuietSplitter(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxWANTS_CHARS, "splitter");
    // Neither pane can be dragged or shrunk below a usable height.
    splitter->SetMinimumPaneSize(min_pane_height);
    // A taller window gives the output view the room; the console keeps its height.
    splitter->SetSashGravity(1.0);
    splitter->Bind(wxEVT_SIZE, &MyFrame::OnSplitterSize, this);
    view = new wxDView(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, Setup.c, 0);
    console = new Console(splitter, ID_CONSOLE, "", wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxHSCROLL);
    console->SetFont(wxFont(12, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD,
                            false, "", wxFONTENCODING_DEFAULT));
    splitter->SplitHorizontally(view, console, 0);
    // The chart, when shown, stands beside the output view and the input line.
    auto* panes = new wxBoxSizer(wxHORIZONTAL);
    panes->Add(splitter, 3, wxEXPAND, 0);
    chart_pane = new ChartPane(this, wxID_ANY);
    chart_pane->Hide();
    panes->Add(chart_pane, 2, wxEXPAND, 0);
    sizer->Add(panes, 1, wxEXPAND, 0);

    auto* notebook = new wxNotebook(this, ID_NOTEBOOK, wxDefaultPosition, wxSize(-1, 100),
                                    wxNB_FIXEDWIDTH | wxNB_TOP, "notebook");
    panels[0] = new wxModuleRS232(notebook, wxID_ANY);
    connection.AddPanel(panels[0]);
    notebook->AddPage(panels[0], "Serial", true);
    // A board the library found, or an adapter the settings name, drives the GPIB page.
    if (gpib_present || Setup.gpib.controller == GPIB_CONTROLLER_ADAPTER)
        AddGpibPanel(notebook);
    connection.SetActivePanel(panels[0]);
    // GTK's controls are taller than the 100 pixels the notebook was laid out for:
    // never cut the panel's lower row off.
    notebook->SetMinSize(wxSize(-1, std::max(100, notebook->GetBestSize().y)));
    sizer->Add(notebook, 0, wxEXPAND, 0);

    // Both panes keep a visible height: the window never gets smaller than its contents.
    splitter->SetMinSize(wxSize(-1, 2 * min_pane_height + splitter->GetSashSize()));
    SetSizer(sizer);
    SetAutoLayout(true);
    sizer->Fit(this);
    KeepContentsVisible();
}

void MyFrame::KeepContentsVisible()
{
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

void MyFrame::ApplySash()
{
    const int height = splitter->GetClientSize().y;
    const int sash = splitter->GetSashSize();
    if (height < 2 * min_pane_height + sash)
        return; // not laid out yet: OnSplitterSize comes back here
    sash_pending = false;
    const int stored = Setup.sashpos;
    const bool fits = stored >= min_pane_height && stored <= height - sash - min_pane_height;
    // The output view gets the larger share by default: three quarters.
    splitter->SetSashPosition(fits ? stored : (height - sash) * 3 / 4);
}

void MyFrame::OnSplitterSize(wxSizeEvent& event)
{
    event.Skip(); // the splitter's own handler moves the sash by its gravity
    if (sash_pending)
        CallAfter([this] {
            if (sash_pending)
                ApplySash();
        });
}

wxModuleRS232* MyFrame::GetSerialPanel() const
{
    return static_cast<wxModuleRS232*>(panels[0]);
}

void MyFrame::CreateToolbar()
{
    struct Tool {
        int id;            ///< command id, or -1 for a separator
        char kind;         ///< 'p' push, 't' toggle, 'r' radio of the view group, 's' separator
        const char* tip;
        const char* label; ///< shown only with toolbar text on
    };
    static const Tool tools[] = {
        {ID_QUIT, 'p', "Quit", "Quit"},
        {-1, 's', nullptr, nullptr},
        {ID_CONNECT, 't', "(Dis)Connect", nullptr},
        {-1, 's', nullptr, nullptr},
        {ID_CLEAR, 'p', "Clear output window (Ctrl-l)", "Clear"},
        {ID_SEND_FILE, 'p', "Open file to send (Ctrl-o)", "Open"},
        {ID_SAVE, 'p', "Save received data as...", "Save as"},
        {-1, 's', nullptr, nullptr},
        {ID_VIEW_HEX, 'r', "Show data as hex (Ctrl-h)", "Hex"},
        {ID_VIEW_ASCII, 'r', "Show data as normal text (Ctrl-t)", "Ascii"},
        {ID_AUTOSCROLL, 't', "Switch on/off autoscrolling", "Scroll"},
        {-1, 's', nullptr, nullptr},
        {ID_RESET, 'p', "Reset device", "Reset"},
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
            if (Setup.tbtext && t.label)
                button->SetText(t.label);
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

wxString MyFrame::DescribeConnection(const SetupRecord& settings)
{
    NetPortAddress address;
    if (settings.page == 0 && ParseNetPortName(settings.winport, &address)) {
        // Raw TCP has no line settings to show.
        const std::string where = NetPortHostPort(settings.winport);
        return address.telnet ? wxString::Format("%s %s", settings.serial.Text(), where)
                              : wxString::Format("TCP %s", where);
    }
    if (settings.page == 0)
        return wxString::Format("%s %s", settings.serial.Text(), settings.winport.c_str());
    if (settings.gpib.controller == GPIB_CONTROLLER_ADAPTER)
        return wxString::Format("%s adapter %s", settings.gpib.Text().c_str(),
                                settings.gpib.adapterPort.c_str());
    return wxString::Format("%s GPIB1", settings.gpib.Text().c_str());
}

wxString MyFrame::WindowTitle(const wxString& name, const SetupRecord& settings, bool connected)
{
    const wxString dash = wxString::FromUTF8(" \u2014 ");
    if (!connected)
        return name + dash + "not connected";
    if (settings.page != 0)
        return name + dash + wxString::Format("GPIB 0, address %d", settings.gpib.adr1);
    const SerialSettings& line = settings.serial;
    const wxString port = wxString::FromUTF8(settings.winport.c_str());
    NetPortAddress address;
    if (ParseNetPortName(settings.winport, &address) && !address.telnet)
        return name + dash + port; // a plain byte stream has no line settings
    return name + dash + wxString::Format("%s %d %d%c%d", port, line.baudrate, int(line.wordlen),
                                          ParityLetter(line.parity), int(line.stopbits));
}

void MyFrame::UpdateTitle()
{
    const bool connected = connection.GetPanel() && connection.IsOpen();
    // Every tick asks: the title is made again only when what it shows changed.
    const SerialSettings& line = Setup.serial;
    TitleKey key(connected, Setup.page, long(Setup.gpib.adr1), Setup.winport, long(line.baudrate),
                 int(line.wordlen), int(line.parity), int(line.stopbits));
    if (key == title_key)
        return;
    title_key = std::move(key);
    const wxString title = WindowTitle(base_title, Setup, connected);
    if (title != GetTitle())
        SetTitle(title);
}

void MyFrame::ShowMessage(const wxString& text, const wxString& full)
{
    wxLogWarning("%s", full.empty() ? text : full);
    // What the start has to say is said together; later a new message replaces the old.
    if (starting && message_bar->IsShown() && !message_text.empty())
        message_text += "\n" + text;
    else
        message_text = text;
    message_bar->ShowMessage(message_text, wxICON_WARNING);
    // A long message is shortened to the window's width; the tooltip has all of it.
    FitMessageLine(message_bar);
    message_bar->SetToolTip(full.empty() ? message_text : full);
    KeepContentsVisible(); // the message line takes room from the panes
}

void MyFrame::DismissMessage()
{
    if (message_bar->IsShown())
        message_bar->Dismiss();
}

wxString MyFrame::GetMessageText() const
{
    return message_bar && message_bar->IsShown() ? message_text : wxString();
}

void MyFrame::Update()
{
    if (!view) { // not built yet: only the toolkit's own repaint
        wxFrame::Update();
        return;
    }
    SetToolPressed(ID_CONNECT, connection.IsOpen());
    view_commands.ShowSettings();
    GetMenuBar()->Check(ID_CHART, Setup.chart);
    if (chart_pane->IsShown() != Setup.chart)
        ShowChart();
    console->SetRaw(connection.GetPanel()->GetInputMode() == 2);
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
    GetPosition(&Setup.xpos, &Setup.ypos);
    GetSize(&Setup.width, &Setup.height);
    // A connection waited for (the device is to come back) is still wanted.
    Setup.connect = connection.IsOpen() || connection.IsWatching();
    Setup.connpage = connection.GetPanel() == panels[1] ? 1 : 0;
    Setup.eos = GetSerialPanel()->GetEosIndex();
    Setup.term = GetSerialPanel()->GetInputMode();
    Setup.reconnect = GetSerialPanel()->GetReconnect();
    if (!sash_pending)
        Setup.sashpos = splitter->GetSashPosition();
    std::string error;
    const bool saved = !save_settings || SaveSettingsFile(settings_file, Setup, &error);
    StopLog();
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
    delete toolbar;
    toolbar = nullptr;
    Setup.tbtext = event.IsChecked();
    CreateToolbar();
    GetSizer()->Insert(0, toolbar, 0, wxEXPAND, 0);
    Layout();
    toolbar->Redraw();
    Update();
}

void MyFrame::OnChart(wxCommandEvent& event)
{
    if (event.GetId() == ID_CLEAR_CHART) {
        chart_pane->ClearChart();
        return;
    }
    Setup.chart = event.IsChecked();
    GetMenuBar()->Check(ID_CHART, Setup.chart);
    ShowChart();
}

void MyFrame::ShowChart()
{
    if (chart_pane->IsShown() == Setup.chart)
        return;
    // Points are taken only while the chart is shown; a hidden chart starts afresh.
    if (Setup.chart)
        chart_pane->ClearChart();
    chart_pane->Show(Setup.chart);
    Layout();
    KeepContentsVisible();
}

void MyFrame::AddGpibPanel(wxNotebook* notebook)
{
    panels[1] = new wxModuleGPIB(notebook, wxID_ANY);
    // What the panel has to say goes to the message line; an address it moved to is kept.
    panels[1]->Bind(EVT_PANEL_MESSAGE, [this](wxCommandEvent& event) {
        ShowMessage(event.GetString());
    });
    panels[1]->Bind(EVT_GPIB_ADDRESS, [this](wxCommandEvent& event) {
        Setup.gpib.adr1 = event.GetInt();
        Setup.gpib.adr2 = 0;
        SetStatusText(DescribeConnection(Setup), 1);
    });
    connection.AddPanel(panels[1]);
    notebook->AddPage(panels[1], "GPIB", false);
}

void MyFrame::OnPreferences(wxCommandEvent&)
{
    // The modal dialog opens once the command has returned, like the file commands' dialogs.
    CallAfter([this] { EditSettings(0); });
}

void MyFrame::EditSettings(int page)
{
    // The logging page edits the log dialog's default file.
    Setup.logfile = connection.GetLogFile();
    // The GPIB page also sets up an adapter, so it is there without a board too.
    if (!ShowSettingsDialog(this, &Setup, !connection.IsOpen(), true, page))
        return;
    if (!panels[1] && Setup.gpib.controller == GPIB_CONTROLLER_ADAPTER)
        if (auto* notebook = dynamic_cast<wxNotebook*>(FindWindow(ID_NOTEBOOK)))
            AddGpibPanel(notebook);
    connection.SetLogFile(Setup.logfile);
    SetStatusText(DescribeConnection(Setup), 1);
    macro_commands.UpdateMenu();
    view->RefreshView();
}

void MyFrame::OnHelp(wxCommandEvent&)
{
    if (!help_window) {
        const std::string program(wxStandardPaths::Get().GetExecutablePath().utf8_str());
        help_window = new HelpWindow(this, wxString::FromUTF8(
                                               ManualText(ManualPlacesFor(program)).c_str()));
        help_window->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == help_window)
                help_window = nullptr;
            event.Skip();
        });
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
    if (!view_commands.HandleKey(event))
        event.Skip();
}
