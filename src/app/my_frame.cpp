#include "app/my_frame.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>

#include "app/command_ids.h"
#include "app/options.h"
#include "app/settings_store.h"
#include "app/ticker.h"
#include "panels/module_rs232.h"
#include "views/console.h"
#include "views/data_view.h"
#include "widgets/awx_button.h"
#include "widgets/awx_toolbar.h"
#include "widgets/my_status_bar.h"
#include "widgets/tool_images.h"

bool dtr_state = false;
bool rts_state = false;

namespace {
/// True when a file (not a directory) of that name exists.
bool SettingsFileExists(const std::string& name)
{
    struct stat st;
    return !name.empty() && stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

/// Why a serial open failed, for the log.
wxString OpenFailureText(int rc, int err)
{
    if (rc == -2)
        return "the line settings were refused";
    if (rc != -1)
        return "the port cannot be set up";
    if (err == EWOULDBLOCK)
        return "the port is in use";
    return err ? wxString(std::strerror(err)) : wxString("cannot open the port");
}

const char* const timeout_names[] = {"None", "10us", "30us", "100us", "300us", "1ms",
                                     "3ms",  "10ms", "30ms", "100ms", "300ms", "1s",
                                     "3s",   "10s",  "30s",  "100s",  "300s",  "1000s"};
} // namespace

wxBEGIN_EVENT_TABLE(MyFrame, wxFrame)
    EVT_CONSOLE_CHAR(wxID_ANY, MyFrame::OnConsole)
    EVT_CONSOLE_LINE(wxID_ANY, MyFrame::OnConsole)
    EVT_CLOSE(MyFrame::OnCloseWindow)
    EVT_MENU(ID_QUIT, MyFrame::OnQuit)
    EVT_MENU(ID_OPEN, MyFrame::OnOpen)
    EVT_MENU(ID_CONNECT, MyFrame::OnConnect)
    EVT_MENU(ID_CLOSE, MyFrame::OnCloseConnection)
    EVT_MENU(ID_RESET, MyFrame::OnReset)
    EVT_MENU(ID_CLEAR, MyFrame::OnClear)
    EVT_MENU(ID_SEND_FILE, MyFrame::OnSendFile)
    EVT_MENU(ID_SAVE, MyFrame::OnSave)
    EVT_MENU(ID_LOG, MyFrame::OnLog)
    EVT_MENU(ID_TOGGLE_DTR, MyFrame::OnToggleDtr)
    EVT_BUTTON(ID_TOGGLE_DTR, MyFrame::OnToggleDtr)
    EVT_MENU(ID_TOGGLE_RTS, MyFrame::OnToggleRts)
    EVT_BUTTON(ID_TOGGLE_RTS, MyFrame::OnToggleRts)
    EVT_MENU(ID_VIEW_HEX, MyFrame::OnViewChange)
    EVT_MENU(ID_VIEW_ASCII, MyFrame::OnViewChange)
    EVT_MENU(ID_AUTOSCROLL, MyFrame::OnViewChange)
    EVT_UPDATE_UI(ID_TICK, MyFrame::OnTick)
    EVT_MENU(ID_TOOLBAR_TEXT, MyFrame::OnToolbarText)
    EVT_CHOICE(ID_INPUT_MODE, MyFrame::OnInputMode)
    EVT_CHOICE(ID_BAUDRATE, MyFrame::OnBaudrate)
    EVT_NOTEBOOK_PAGE_CHANGING(wxID_ANY, MyFrame::OnPageChanging)
    EVT_NOTEBOOK_PAGE_CHANGED(wxID_ANY, MyFrame::OnPageChanged)
wxEND_EVENT_TABLE()

MyFrame::MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size,
              wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN, "frame")
{
    SetIcon(wxIcon(vantri_xpm));

    if (debug_mode) {
        auto* log = new wxLogWindow(this, "Debug Log", true, true);
        wxLog::SetActiveTarget(log);
    }

    // No GPIB device support is built in yet: gpib_present stays false and the GPIB
    // page is never offered. No log runs and nothing was received yet (member defaults).

    if (SettingsFileExists(settings_file)) {
        LoadSettingsFile(settings_file, Setup);
    } else {
        GetPosition(&Setup.xpos, &Setup.ypos);
        GetSize(&Setup.width, &Setup.height);
        CreateSettingsFile(settings_file, Setup);
    }

    CreateContents();

    SetSize(Setup.xpos, Setup.ypos, Setup.width < 600 ? 600 : Setup.width, Setup.height);
    if (Setup.sashpos > 0)
        splitter->SetSashPosition(Setup.sashpos);

    wxModuleRS232* serial = GetSerialPanel();
    serial->SetEosIndex(Setup.eos);
    serial->SetInputMode(Setup.term);
    CloseConnection();
    view->SetViewMode(0);
    view->SetAutoScroll(Setup.refresh);

    SetStatusText("ASCII", 0);
    SetStatusText(DescribeConnection(Setup), 1);
    SetStatusText("Disconnected", 2);
    view->ClearData();

    ticker = new Ticker(this);
    ticker->Start(50, wxTIMER_CONTINUOUS);

    if (Setup.connect && !Connect()) {
        wxMessageBox(wxString::Format("Cannot open %s\nPlease check the parameter\nfor the "
                                      "connection!",
                                      Setup.winport.c_str()),
                     "Message", wxOK | wxCENTRE, this);
    }
    Update();
}

MyFrame::~MyFrame()
{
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
    file->Append(ID_QUIT, _("E&xit\tCtrl-X"), "");

    auto* viewMenu = new wxMenu;
    viewMenu->Append(ID_CLEAR, _("&Clear Output\tCtrl-C"), "");
    viewMenu->AppendCheckItem(ID_AUTOSCROLL, _("&Scroll Output\tCtrl-Shift-S"), "");
    viewMenu->AppendSeparator();
    viewMenu->AppendRadioItem(ID_VIEW_ASCII, _("&Ascii Output\tCtrl-T"), "");
    viewMenu->AppendRadioItem(ID_VIEW_HEX, _("&Hex Output\tCtrl-H"), "");

    auto* options = new wxMenu;
    options->Append(ID_PREFERENCES, _("&Preference"), "");

    auto* extras = new wxMenu;
    extras->Append(ID_RESET, _("Send &Break\tCtrl-B"), "");
    extras->Append(ID_TOGGLE_DTR, _("Toggle &DTR\tCtrl-D"), "");
    extras->Append(ID_TOGGLE_RTS, _("Toggle &RTS\tCtrl-R"), "");
    extras->AppendCheckItem(ID_TOOLBAR_TEXT, _("Show toolbar text"), "");
    extras->Check(ID_TOOLBAR_TEXT, Setup.tbtext);

    auto* help = new wxMenu;
    help->Append(ID_HELP, _("Vantri &Help\tF1"), "");
    help->Append(ID_ABOUT, _("&About...\tCtrl-A"), "");

    auto* bar = new wxMenuBar;
    bar->Append(file, _("&File"));
    bar->Append(viewMenu, _("&View"));
    bar->Append(options, _("&Options"));
    bar->Append(extras, _("&Extras"));
    bar->Append(help, _("&Help"));
    SetMenuBar(bar);
}

void MyFrame::CreateContents()
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    CreateMenuBar();
    CreateToolbar();
    sizer->Add(toolbar, 0, wxEXPAND, 0);

    status_bar = new MyStatusBar(this);
    SetStatusBar(status_bar);
    SetStatusBarPane(-1);
    status_bar->Show();
    PositionStatusBar();

    splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxWANTS_CHARS, "splitter");
    splitter->SetMinimumPaneSize(10);
    view = new wxDView(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, Setup.c, 0);
    console = new Console(splitter, ID_CONSOLE, "", wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxHSCROLL);
    console->SetFont(wxFont(12, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD,
                            false, "", wxFONTENCODING_DEFAULT));
    splitter->SplitHorizontally(view, console, 0);
    sizer->Add(splitter, 1, wxEXPAND, 0);

    auto* notebook = new wxNotebook(this, ID_NOTEBOOK, wxDefaultPosition, wxSize(-1, 100),
                                    wxNB_FIXEDWIDTH | wxNB_TOP, "notebook");
    panels[0] = new wxModuleRS232(notebook, wxID_ANY);
    notebook->AddPage(panels[0], "Serial", true);
    active_panel = panels[0];
    // GTK's controls are taller than the 100 pixels the notebook was laid out for:
    // never cut the panel's lower row off.
    notebook->SetMinSize(wxSize(-1, std::max(100, notebook->GetBestSize().y)));
    sizer->Add(notebook, 0, wxEXPAND, 0);

    SetSizer(sizer);
    SetAutoLayout(true);
    sizer->Fit(this);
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
        {ID_CLEAR, 'p', "Clear output window (Ctrl-c)", "Clear"},
        {ID_SEND_FILE, 'p', "Open file to send (Ctrl-o)", "Open"},
        {ID_SAVE, 'p', "Save received data as...", "Save as"},
        {-1, 's', nullptr, nullptr},
        {ID_VIEW_HEX, 'r', "Show data as hex (Ctrl-h)", "Hex"},
        {ID_VIEW_ASCII, 'r', "Show data as normal text (Ctrl-a)", "Ascii"},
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

bool MyFrame::OpenConnection(SetupRecord& settings)
{
    if (active_panel->IsOpen())
        return true;
    if (active_panel == panels[0]) {
        SerialSettings copy = settings.serial;
        errno = 0;
        int rc = active_panel->OpenDevice(settings.winport.c_str(), &copy);
        if (rc < 0) {
            wxLogWarning("Cannot open %s: %s", settings.winport.c_str(), OpenFailureText(rc, errno));
            return false;
        }
    } else {
        GpibSettings copy = settings.gpib;
        int rc = active_panel->OpenDevice("gpib1", &copy);
        if (rc < 0) {
            wxLogDebug("Open GPIB board 1 = %i", rc);
            return false;
        }
    }
    active_panel->UpdateStatus(true);
    SetStatusText("Connected", 2);
    active_panel->Refresh(true);
    read_failed = false;
    return true;
}

bool MyFrame::CloseConnection()
{
    if (active_panel->IsOpen()) {
        active_panel->CloseDevice();
        SetStatusText("Disconnected", 2);
        // The log goes on without a connection; its lamp stays lit while it runs.
        status_bar->ShowLogging(log_file != nullptr);
    }
    return true;
}

wxString MyFrame::DescribeConnection(const SetupRecord& settings)
{
    if (settings.page == 0)
        return wxString::Format("%s %s", settings.serial.Text(), settings.winport.c_str());
    int code = settings.gpib.timeout;
    const char* name = code >= 0 && code < 18 ? timeout_names[code] : "?";
    return wxString::Format("Adr: (%i,%i) to:%s GPIB1", settings.gpib.adr1, settings.gpib.adr2,
                            name);
}

void MyFrame::Update()
{
    if (!view) { // not built yet: only the toolkit's own repaint
        wxFrame::Update();
        return;
    }
    if (Setup.viewas == 0) {
        view->SetViewMode(0);
        SetStatusText("ASCII", 0);
        GetMenuBar()->Check(ID_VIEW_ASCII, true);
    } else {
        view->SetViewMode(1);
        SetStatusText("HEX", 0);
        GetMenuBar()->Check(ID_VIEW_HEX, true);
    }
    SetToolPressed(ID_CONNECT, active_panel->IsOpen());
    SetToolPressed(ID_VIEW_ASCII, Setup.viewas == 0);
    SetToolPressed(ID_VIEW_HEX, Setup.viewas != 0);
    SetToolPressed(ID_AUTOSCROLL, Setup.refresh);
    GetMenuBar()->Check(ID_AUTOSCROLL, Setup.refresh);
    view->RefreshView();
    console->SetRaw(active_panel->GetInputMode() == 2);
    wxFrame::Update();
}

void MyFrame::OnCloseWindow(wxCloseEvent& event)
{
    ticker->Stop();
    GetPosition(&Setup.xpos, &Setup.ypos);
    GetSize(&Setup.width, &Setup.height);
    Setup.connect = active_panel->IsOpen() != 0;
    Setup.eos = GetSerialPanel()->GetEosIndex();
    Setup.term = GetSerialPanel()->GetInputMode();
    Setup.sashpos = splitter->GetSashPosition();
    SaveSettingsFile(settings_file, Setup);
    event.Skip();
}

void MyFrame::OnQuit(wxCommandEvent&)
{
    Close(false);
}

bool MyFrame::Connect()
{
    bool ok = OpenConnection(Setup);
    SetToolPressed(ID_CONNECT, ok);
    if (ok)
        active_panel->UpdateStatus(true);
    return ok;
}

void MyFrame::OnOpen(wxCommandEvent&)
{
    if (!active_panel->IsOpen())
        Connect();
}

void MyFrame::OnConnect(wxCommandEvent&)
{
    bool ok;
    if (active_panel->IsOpen()) {
        ok = CloseConnection();
    } else {
        ok = OpenConnection(Setup);
        if (!ok)
            SetToolPressed(ID_CONNECT, false);
    }
    if (ok)
        active_panel->UpdateStatus(active_panel->IsOpen() != 0);
}

void MyFrame::OnCloseConnection(wxCommandEvent&)
{
    if (active_panel->IsOpen() && CloseConnection()) {
        SetToolPressed(ID_CONNECT, false);
        active_panel->UpdateStatus(false);
    }
}

void MyFrame::OnReset(wxCommandEvent&)
{
    if (active_panel->IsOpen())
        active_panel->SendBreak();
}

void MyFrame::OnClear(wxCommandEvent&)
{
    view->ClearData();
    view->RefreshView();
    received_bytes = 0;
}

void MyFrame::OnToggleDtr(wxCommandEvent&)
{
    if (active_panel->IsOpen() && active_panel == panels[0]) {
        dtr_state = !dtr_state;
        GetSerialPanel()->SetDtr(dtr_state);
    }
}

void MyFrame::OnToggleRts(wxCommandEvent&)
{
    if (active_panel->IsOpen() && active_panel == panels[0]) {
        rts_state = !rts_state;
        GetSerialPanel()->SetRts(rts_state);
    }
}

void MyFrame::OnViewChange(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_VIEW_HEX: Setup.viewas = 1; break;
    case ID_VIEW_ASCII: Setup.viewas = 0; break;
    case ID_AUTOSCROLL:
        Setup.refresh = event.IsChecked();
        view->SetAutoScroll(Setup.refresh);
        break;
    default: return;
    }
    Update();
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

void MyFrame::OnInputMode(wxCommandEvent& event)
{
    console->SetRaw(event.GetSelection() == 2);
    Update();
}

void MyFrame::OnBaudrate(wxCommandEvent& event)
{
    if (active_panel->IsOpen() && active_panel == panels[0])
        GetSerialPanel()->ChangeBaudrate(std::atoi(event.GetString().mb_str()));
}

void MyFrame::OnPageChanging(wxBookCtrlEvent& event)
{
    if (active_panel && active_panel->IsOpen())
        event.Veto();
}

void MyFrame::OnPageChanged(wxBookCtrlEvent& event)
{
    auto* notebook = static_cast<wxNotebook*>(FindWindow(ID_NOTEBOOK));
    if (!notebook)
        return;
    int page = notebook->GetSelection();
    if (page < 0 || page > 1 || !panels[page])
        return;
    Setup.page = page;
    active_panel = panels[page];
    SetStatusText(DescribeConnection(Setup), 1);
    console->SetRaw(active_panel->GetInputMode() == 2);
}
