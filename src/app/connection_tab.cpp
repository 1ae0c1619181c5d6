#include "app/connection_tab.h"

#include <algorithm>
#include <chrono>

#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/splitter.h>

#include "widgets/window_ids.h"
#include "app/message_text.h"
#include "app/ticker.h"
#include "io/gpib_adapter_link.h"
#include "io/net_port.h"
#include "model/cooked_hex.h"
#include "model/settings_store.h"
#include "panels/module_base.h"
#include "panels/module_gpib.h"
#include "panels/module_rs232.h"
#include "views/chart_pane.h"
#include "views/chart_view.h"
#include "views/data_buffer.h"
#include "views/console.h"
#include "views/data_view.h"
#include "widgets/my_status_bar.h"
#include "widgets/quiet_splitter.h"
#include "widgets/short_text.h"

namespace {
/// A pane of the splitter smaller than this hides what it shows.
constexpr int min_pane_height = 50;
} // namespace

ConnectionTab::ConnectionTab(wxWindow* parent, TabHost& host_, SetupRecord& settings_,
                             std::unique_ptr<SetupRecord> owned)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, parent->GetClientSize(), wxTAB_TRAVERSAL,
              "tab"),
      host(host_),
      own_settings(std::move(owned)),
      settings(own_settings ? own_settings.get() : &settings_)
{
    status_text[MyStatusBar::MODE_FIELD] = "ASCII";
    status_text[MyStatusBar::CONNECTION_FIELD] = DescribeConnection(*settings);
    status_text[MyStatusBar::STATE_FIELD] = "Disconnected";
    CreateContents();
    redraw_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &ConnectionTab::OnRedrawTimer, this, redraw_timer.GetId());
    Bind(wxEVT_CONSOLE_CHAR, &ConnectionTab::OnConsole, this);
    Bind(wxEVT_CONSOLE_LINE, &ConnectionTab::OnConsole, this);

    wxModuleRS232* serial = GetSerialPanel();
    serial->SetEosIndex(settings->eos);
    serial->SetInputMode(settings->term);
    serial->SetReconnect(settings->reconnect);
    ShowPortSettings();
    connection.SetLogFile(settings->logfile);
    view->SetViewMode(0);
    view->SetAutoScroll(settings->refresh);
    view->SetJoinCrLf(settings->joincrlf);
    view->SetTimestamps(settings->timestamps);
    view->Bind(wxEVT_DVIEW_FOLLOWING, &ViewCommands::OnFollowing, &view_commands);
    view->ClearData();
    std::vector<wxString> lines;
    for (const std::string& line : settings->history)
        lines.push_back(wxString::FromUTF8(line.data(), line.size()));
    console->SetHistory(std::move(lines));
    // Keys typed in the output view, and the keyboard after the find bar, go to the input line.
    view->SetInput(console, [this](wxKeyEvent& event) { console->TypeKey(event); });
}

ConnectionTab::~ConnectionTab()
{
    // The receive thread writes into this tab's members: it ends before they go.
    connection.End();
}

void ConnectionTab::CreateContents()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The panels' notebook under a splitter: as tall as its page needs, and taller as far
    // as the user drags it. A taller window gives the room to the part above.
    lower = new QuietSplitter(this, wxID_ANY, wxDefaultPosition, GetClientSize(),
                              wxSP_3D | wxSP_LIVE_UPDATE, "lower");
    lower->SetSashGravity(1.0);
    lower->Bind(wxEVT_SIZE, &ConnectionTab::OnLowerSize, this);
    // The chart, when shown, stands beside the output view and the input line and takes a
    // share of their width.
    sides = new QuietSplitter(lower, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxSP_3D | wxSP_LIVE_UPDATE, "sides");
    sides->SetSashGravity(0.6);
    sides->SetMinimumPaneSize(min_pane_height);
    splitter = new QuietSplitter(sides, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS,
                                 "splitter");
    // Neither pane can be dragged or shrunk below a usable height.
    splitter->SetMinimumPaneSize(min_pane_height);
    // A taller window gives the output view the room; the console keeps its height.
    splitter->SetSashGravity(1.0);
    splitter->Bind(wxEVT_SIZE, &ConnectionTab::OnSplitterSize, this);
    view = new wxDView(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, settings->c, 0);
    console = new Console(splitter, ID_CONSOLE, "", wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxHSCROLL);
    console->SetFont(wxFont(12, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD,
                            false, "", wxFONTENCODING_DEFAULT));
    splitter->SplitHorizontally(view, console, 0);
    ApplyStoreBound();
    sides->Initialize(splitter);
    // The console hands what is typed to its splitter's parent.
    sides->Bind(wxEVT_CONSOLE_CHAR, &ConnectionTab::OnConsole, this);
    sides->Bind(wxEVT_CONSOLE_LINE, &ConnectionTab::OnConsole, this);

    notebook = new wxNotebook(lower, ID_NOTEBOOK, wxDefaultPosition, wxSize(-1, 100),
                              wxNB_FIXEDWIDTH | wxNB_TOP, "notebook");
    panels[0] = new wxModuleRS232(notebook, wxID_ANY);
    connection.AddPanel(panels[0]);
    notebook->AddPage(panels[0], "Serial", true);
    // A board the library found, or an adapter the settings name, drives the GPIB page.
    if (host.IsGpibPresent() || settings->gpib.controller == GPIB_CONTROLLER_ADAPTER)
        AddGpibPanel();
    connection.SetActivePanel(panels[0]);
    // The page shown decides the notebook's height (the GPIB page is taller).
    notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        event.Skip(); // the window's page command follows too
        if (event.GetEventObject() == notebook)
            CallAfter([this] { FitNotebook(true); });
    });

    // Both panes keep a visible height: the window never gets smaller than its contents.
    const wxSize upper(1, 2 * min_pane_height + splitter->GetSashSize());
    splitter->SetMinSize(upper);
    sides->SetMinSize(upper);
    lower->SetMinimumPaneSize(min_pane_height);
    lower->SplitHorizontally(sides, notebook, 0);
    sizer->Add(lower, 1, wxEXPAND, 0);
    SetSizer(sizer);
    FitNotebook(true);
    // Never smaller than the contents need (the toolkit complains of a notebook squeezed).
    const wxSize least = sizer->GetMinSize();
    SetSize(wxSize(std::max(least.x, GetSize().x), std::max(least.y, GetSize().y)));
    Layout();
}

void ConnectionTab::FitNotebook(bool exact)
{
    // The page's own height and the notebook's tabs and border; GTK's controls are taller
    // than the 100 pixels the notebook was first made for.
    wxWindow* page = notebook->GetCurrentPage();
    const wxSize best = notebook->CalcSizeFromPage(page ? page->GetBestSize() : wxSize(1, 1));
    const int need = std::max(100, best.y);
    if (need != notebook_need) {
        notebook_need = need;
        notebook->SetMinSize(wxSize(best.x, need));
        // The splitter holds what both parts need; the window follows (it may grow).
        lower->SetMinSize(wxSize(best.x, sides->GetMinSize().y + lower->GetSashSize() + need));
        Layout();
        if (host.GetTabCount() > 0)
            host.KeepContentsVisible();
    }
    const int height = lower->GetClientSize().y;
    const int sash = height - lower->GetSashSize() - need;
    if (sash < sides->GetMinSize().y)
        return; // not laid out yet, or the window grows first: its size event comes back
    const int now = lower->GetSashPosition();
    // Exact: the page's height (a new page); else only never less than it.
    if (exact ? now != sash : now > sash)
        lower->SetSashPosition(sash);
}

void ConnectionTab::OnLowerSize(wxSizeEvent& event)
{
    event.Skip(); // the splitter's own handler keeps the notebook's height (gravity 1)
    CallAfter([this] { FitNotebook(false); });
}

void ConnectionTab::AddGpibPanel()
{
    auto* gpib = new wxModuleGPIB(notebook, wxID_ANY);
    panels[1] = gpib;
    // A found instrument that another tab has open is not taken from it.
    gpib->SetAddressCheck([this](int pad) {
        const ConnectionTab* other = host.TabHoldingAddress(*this, pad);
        return other ? host.OpenInTab(*other) : wxString();
    });
    // What the panel has to say goes to the message line; an address it moved to is kept.
    panels[1]->Bind(EVT_PANEL_MESSAGE, [this](wxCommandEvent& event) {
        ShowMessage(event.GetString());
    });
    panels[1]->Bind(EVT_GPIB_OPENED, [this](wxCommandEvent& event) {
        connection_commands.GpibOpened(static_cast<GpibResult>(event.GetInt()),
                                       event.GetString().utf8_string());
    });
    panels[1]->Bind(EVT_GPIB_ADDRESS, [this](wxCommandEvent& event) {
        settings->gpib.adr1 = event.GetInt();
        settings->gpib.adr2 = 0;
        SetStatusText(DescribeConnection(*settings), MyStatusBar::CONNECTION_FIELD);
    });
    connection.AddPanel(panels[1]);
    notebook->AddPage(panels[1], "GPIB", false);
}

ChartPane* ConnectionTab::GetChartPane()
{
    // Most sessions never show the chart: it is made when first needed, not at the start.
    if (!chart_pane) {
        chart_pane = new ChartPane(sides, wxID_ANY);
        chart_pane->GetChart()->SetAnswersOnly(!settings->chartall);
        chart_pane->Hide();
    }
    return chart_pane;
}

bool ConnectionTab::IsActive() const
{
    return host.IsActiveTab(*this);
}

bool ConnectionTab::InMainWindow(wxWindow* window)
{
    return wxGetTopLevelParent(window) == wxGetTopLevelParent(this);
}

wxModuleRS232* ConnectionTab::GetSerialPanel() const
{
    return static_cast<wxModuleRS232*>(panels[0]);
}

void ConnectionTab::SetStatusText(const wxString& text, int field)
{
    if (field >= 0 && field < kTextFields && status_text[field] != text) {
        status_text[field] = text;
        SetStatusTip(wxString(), field);
    }
    if (IsActive())
        host.GetMyStatusBar()->SetStatusText(text, field);
}

void ConnectionTab::SetStatusTip(const wxString& tip, int field)
{
    if (field >= 0 && field < kTextFields)
        status_tip[field] = tip;
    if (IsActive())
        host.GetMyStatusBar()->SetFieldTip(field, tip);
}

wxString ConnectionTab::GetStatusText(int field) const
{
    return field >= 0 && field < kTextFields ? status_text[field] : wxString();
}

void ConnectionTab::SetToolPressed(int id, bool pressed)
{
    if (IsActive())
        host.SetToolPressed(id, pressed);
}

void ConnectionTab::ShowMessage(const wxString& text, const wxString& full)
{
    // A hidden tab's message says whose it is.
    if (!IsActive() && host.GetTabCount() > 1) {
        const wxString whose = wxString::Format("Tab %d (%s): ", host.TabNumber(*this), Label());
        host.ShowMessage(whose + text, full.empty() ? wxString() : whose + full, this);
        return;
    }
    host.ShowMessage(text, full, this);
}

wxString ConnectionTab::GetMessageText() const
{
    return host.GetMessageText();
}

void ConnectionTab::DismissMessage()
{
    if (IsActive())
        host.DismissMessage();
}

void ConnectionTab::UpdateTitle()
{
    if (IsActive())
        host.UpdateTitle();
}

wxMenuBar* ConnectionTab::GetMenuBar() const
{
    return IsActive() ? host.TabMenuBar() : nullptr;
}

MyStatusBar* ConnectionTab::GetMyStatusBar() const
{
    return IsActive() ? host.GetMyStatusBar() : nullptr;
}

Ticker* ConnectionTab::GetTicker() const
{
    return host.GetTicker();
}

void ConnectionTab::BeginTransfer()
{
    host.BeginTransfer();
}

void ConnectionTab::EndTransfer()
{
    host.EndTransfer();
}

bool ConnectionTab::IsCloseRequested()
{
    return host.IsCloseRequested();
}

void ConnectionTab::EditSettings(int page)
{
    host.EditSettings(*this, page);
}

bool ConnectionTab::ProcessCommand(int id)
{
    return host.RunCommand(id);
}

void ConnectionTab::FocusInput()
{
    if (IsActive() && console->IsEnabled())
        console->SetFocus();
}

void ConnectionTab::ShowState()
{
    SetToolPressed(ID_CONNECT, connection.IsOpen());
    view_commands.ShowSettings();
    if (wxMenuBar* bar = GetMenuBar()) {
        bar->Check(ID_CHART, settings->chart);
        bar->Check(ID_CHART_EVERY, settings->chartall);
    }
    if (chart_pane)
        chart_pane->GetChart()->SetAnswersOnly(!settings->chartall);
    if ((chart_pane && chart_pane->IsShown()) != settings->chart)
        ShowChart();
    console->SetRaw(connection.GetPanel()->GetInputMode() == InputMode::Raw);
}

void ConnectionTab::Shown()
{
    for (int i = 0; i < kTextFields; ++i) {
        host.GetMyStatusBar()->SetStatusText(status_text[i], i);
        host.GetMyStatusBar()->SetFieldTip(i, status_tip[i]);
    }
    answer_pending = true;
    ShowAnswer(true);
    file_commands.ShowLogState();
    macro_commands.UpdateMenu();
    ShowState();
    unseen = false;
    // What came while the tab was hidden is drawn now.
    DrawPending();
    UpdateTitle();
}

void ConnectionTab::Reconnect()
{
    // The connection open at the last close is reopened on its own page. A failed reopen is
    // said in the message line like every other failed open.
    const PanelPage page = PanelPageOf(settings->connpage);
    if (settings->connect && page == PanelPage::Gpib && !GetPanel(PanelPage::Gpib)) {
        ShowMessage("The GPIB connection of the last session was not reopened: no GPIB board "
                    "was found");
    } else if (settings->connect) {
        if (page == PanelPage::Gpib) {
            connection_commands.SelectPage(PanelPage::Gpib);
            FitNotebook(true);
        }
        connection_commands.Connect();
    }
}

void ConnectionTab::SettingsChanged()
{
    if (!GetPanel(PanelPage::Gpib) && settings->gpib.controller == GPIB_CONTROLLER_ADAPTER)
        AddGpibPanel();
    connection.SetLogFile(settings->logfile);
    SetStatusText(DescribeConnection(*settings), MyStatusBar::CONNECTION_FIELD);
    ShowPortSettings();
    ApplyStoreBound();
    view->RefreshView();
}

void ConnectionTab::ApplyStoreBound()
{
    view->GetBuffer().SetSpill(DataBuffer::DefaultSpillFolder(),
                               static_cast<size_t>(std::max(settings->keepmib, kMinKeepMib)) << 20);
}

void ConnectionTab::ShowPortSettings()
{
    GetSerialPanel()->ShowPort(Label(), wxString::FromUTF8(settings->winport.c_str()),
                               settings->serial.baudrate);
}

void ConnectionTab::ApplySash()
{
    const int height = splitter->GetClientSize().y;
    const int sash = splitter->GetSashSize();
    if (height < 2 * min_pane_height + sash)
        return; // not laid out yet: OnSplitterSize comes back here
    sash_pending = false;
    const int stored = settings->sashpos;
    const bool fits = stored >= min_pane_height && stored <= height - sash - min_pane_height;
    // The output view gets the larger share by default: three quarters.
    splitter->SetSashPosition(fits ? stored : (height - sash) * 3 / 4);
}

void ConnectionTab::OnSplitterSize(wxSizeEvent& event)
{
    event.Skip(); // the splitter's own handler moves the sash by its gravity
    if (sash_pending)
        CallAfter([this] {
            if (sash_pending)
                ApplySash();
        });
}

void ConnectionTab::StoreState()
{
    // A connection waited for (the device is to come back) is still wanted.
    // An open still under way (a close signal during start-up) keeps what was asked for.
    settings->connect = connection.IsOpen() || connection.IsWatching() || connection.IsOpening();
    settings->connpage = PanelPageNumber(connection.GetPanel() == GetPanel(PanelPage::Gpib)
                                             ? PanelPage::Gpib
                                             : PanelPage::Serial);
    settings->eos = GetSerialPanel()->GetEosIndex();
    settings->term = GetSerialPanel()->GetInputMode();
    settings->reconnect = GetSerialPanel()->GetReconnect();
    if (!sash_pending)
        settings->sashpos = splitter->GetSashPosition();
    settings->history.clear();
    for (const wxString& line : console->GetHistory()) {
        const wxScopedCharBuffer utf8 = line.utf8_str();
        settings->history.emplace_back(utf8.data(), utf8.length());
    }
}

void ConnectionTab::End()
{
    macro_commands.StopPolling();
    connection.End();
    file_commands.StopLog();
}

void ConnectionTab::ShowChart()
{
    if ((chart_pane && chart_pane->IsShown()) == settings->chart)
        return;
    // Points are taken only while the chart is shown; a hidden chart starts afresh.
    if (settings->chart) {
        GetChartPane()->ClearChart();
        chart_pane->Show();
        // Two fifths of the width the output view had: the window keeps its size.
        sides->SplitVertically(splitter, chart_pane, sides->GetClientSize().x * 3 / 5);
    } else {
        sides->Unsplit(chart_pane);
    }
}

void ConnectionTab::PollGoesOut(int64_t ms)
{
    // A chart not made yet takes the answers from the next poll on.
    if (chart_pane)
        chart_pane->GetChart()->ExpectAnswer(ms);
}

wxString ConnectionTab::Label() const
{
    if (Page() == PanelPage::Gpib)
        return wxString::Format("GPIB %d", settings->gpib.adr1);
    const std::string where = NetPortHostPort(settings->winport);
    if (!where.empty())
        return wxString::FromUTF8(where.c_str());
    if (settings->winport.empty())
        return "no port";
    // A device's own name, without its folder.
    std::string name = settings->winport;
    if (name.rfind("/dev/", 0) == 0)
        name = name.substr(5);
    else if (name.find('/') != std::string::npos)
        name = name.substr(name.rfind('/') + 1);
    return wxString::FromUTF8(name.c_str());
}

wxString ConnectionTab::MarkedLabel() const
{
    wxString label = Label();
    if (connection.IsOpen())
        label += wxString::FromUTF8(" \u25CF"); // a lit lamp: connected
    else if (connection.IsWatching())
        label += wxString::FromUTF8(" \u21BB"); // waiting for the device to come back
    else if (connection_commands.IsDeviceLost())
        label += wxString::FromUTF8(" \u2715"); // the device went away
    if (unseen)
        label += " *";
    return label;
}

wxString ConnectionTab::Tip() const
{
    return DescribeConnection(*settings);
}

wxString ConnectionTab::DeviceName() const
{
    if (Page() == PanelPage::Gpib)
        return wxString::Format("GPIB address %d", settings->gpib.adr1);
    return ShortName(settings->winport);
}

bool ConnectionTab::UsesAdapter() const
{
    return Page() == PanelPage::Gpib && settings->gpib.controller == GPIB_CONTROLLER_ADAPTER;
}

std::string ConnectionTab::PortKey() const
{
    if (Page() == PanelPage::Gpib)
        return UsesAdapter() ? PortIdentity(settings->gpib.adapterPort) : std::string();
    return PortIdentity(settings->winport);
}

std::string ConnectionTab::DeviceKey() const
{
    if (Page() == PanelPage::Gpib)
        return GpibDeviceKey(settings->gpib.adr1, settings->gpib.adr2);
    return PortKey();
}

std::string ConnectionTab::GpibDeviceKey(int pad, int sad) const
{
    const std::string address = "/" + std::to_string(pad) + "/" + std::to_string(sad);
    // Each address behind an adapter is a device of its own on the adapter's port.
    if (UsesAdapter())
        return "gpib-adapter:" + PortKey() + address;
    return "gpib-board" + address;
}

bool ConnectionTab::Clashes(const ConnectionTab& other) const
{
    if (DeviceKey() == other.DeviceKey())
        return true;
    // Adapter tabs share the adapter's port; a serial connection has its port to itself.
    const std::string port = PortKey();
    return !port.empty() && port == other.PortKey() && UsesAdapter() != other.UsesAdapter();
}

wxString ConnectionTab::ClashName(const ConnectionTab& other) const
{
    if (DeviceKey() == other.DeviceKey() || !UsesAdapter())
        return DeviceName();
    return ShortName(settings->gpib.adapterPort);
}

bool ConnectionTab::HoldsDevice() const
{
    return connection.IsOpen() || connection.IsWatching() || connection.IsOpening();
}

// What comes in: the receive tick, the receive thread's wake-ups and the drawing, the status
// fields that follow them, and the typed input that goes out.

void ConnectionTab::Tick()
{
    if (connection.IsOpening())
        connection_commands.PollOpening();
    if (!sent_keys.empty())
        FlushSentKeys();
    const bool shown = IsActive();
    if (connection.IsOpen()) {
        TakeBacklog(connection.Receive());
        FollowPacer(pacer.Taken(DrawPacer::Take::tick, std::chrono::steady_clock::now(), shown));
        connection.GetPanel()->UpdateStatus(false);
    }
    if (pacer.TickShowsCounts(std::chrono::steady_clock::now(), shown)) {
        ShowByteCount(false);
        ShowAnswer(false);
    }
    file_commands.CheckLog();
}

int ConnectionTab::NextTickInterval() const
{
    const bool open = connection.IsOpen();
    if (open && !connection.GetPanel()->HasReceiveThread())
        return Ticker::poll_ms;
    const int status = open ? connection.GetPanel()->GetStatusInterval() : 0;
    return status > 0 ? std::min(status, Ticker::quiet_ms) : Ticker::quiet_ms;
}

void ConnectionTab::PaceTicks()
{
    host.PaceTicks();
}

void ConnectionTab::ConnectionReceived(const char* bytes, size_t n, int64_t arrivalMs)
{
    if (!sent_keys.empty())
        FlushSentKeys(); // keys typed before an answer stand above it
    view->AppendData(bytes, n, arrivalMs);
    if (chart_pane && chart_pane->IsShown())
        chart_pane->GetChart()->AddData(bytes, n, arrivalMs);
    pacer.Changed();
    if (!IsActive())
        unseen = true;
    macro_commands.Received(arrivalMs); // a poll waits for its answer before the next
}

void ConnectionTab::ShowSent(const char* bytes, size_t n, bool line)
{
    if (!settings->showsent || n == 0)
        return;
    if (!line) {
        if (sent_keys.empty())
            sent_keys_ms = ArrivalClockMs();
        sent_keys.append(bytes, n);
        // A key that ends a line (Return) ends the row of keys too.
        if (sent_keys.find_first_of("\r\n") != std::string::npos)
            FlushSentKeys();
        return;
    }
    if (!sent_keys.empty())
        FlushSentKeys();
    view->AppendSent(bytes, n, ArrivalClockMs());
    pacer.Changed();
}

void ConnectionTab::FlushSentKeys()
{
    view->AppendSent(sent_keys.data(), sent_keys.size(), sent_keys_ms);
    sent_keys.clear();
    pacer.Changed();
}

void ConnectionTab::DrawPending()
{
    if (pacer.Due(IsActive()))
        Redraw();
    ShowByteCount(true);
}

void ConnectionTab::Redraw()
{
    pacer.Drawn(std::chrono::steady_clock::now());
    view->RefreshStreaming();
    if (chart_pane)
        chart_pane->GetChart()->RefreshIfChanged(); // only when new points came
    count_pending = true;
    ShowByteCount(false);
    ShowAnswer(false);
    // While data streams, the next take and drawing come with the timer. When the timer
    // finds nothing, wake-ups come again.
    const std::chrono::milliseconds hold = DrawPacer::HoldAfterDrawing(
        connection.IsOpen() && connection.GetPanel()->HasReceiveThread(),
        macro_commands.IsPolling());
    if (hold.count() > 0) {
        connection.HoldWakeUps();
        redraw_timer.StartOnce(static_cast<int>(hold.count()));
    }
}

void ConnectionTab::ShowByteCount(bool now)
{
    if (!count_pending)
        return;
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - last_count < DrawPacer::count_interval)
        return; // a later tick shows it
    count_pending = false;
    last_count = time;
    // The count field counts the logged bytes while a log runs, else the received ones: in units
    // that fit the field, the exact count in its tooltip.
    const bool logging = connection.IsLogging();
    const auto count = static_cast<uint64_t>(logging ? connection.LogWritten()
                                                     : connection.ReceivedBytes());
    const wxString text(ByteCountText(count));
    if (GetStatusText(MyStatusBar::COUNT_FIELD) != text)
        SetStatusText(text, MyStatusBar::COUNT_FIELD);
    SetStatusTip(wxString::Format("%s bytes %s", GroupedCount(count),
                                  logging ? "logged" : "received"),
                 MyStatusBar::COUNT_FIELD);
}

void ConnectionTab::ConnectionWake()
{
    CallAfter(&ConnectionTab::OnReceiveWake);
}

void ConnectionTab::OnReceiveWake()
{
    if (!connection.GetPanel()->HasReceiveThread())
        return;
    const bool polling = macro_commands.IsPolling();
    const DrawPacer::Step step = pacer.Wake(std::chrono::steady_clock::now(), IsActive(), polling);
    // The bytes wait in the queue for the timer, unless the receive thread waits for room.
    if (!step.take && !connection.ReceiveBacklogFull()) {
        FollowPacer(step);
        return;
    }
    TakeBacklog(connection.TakeReceived());
    FollowPacer(pacer.Taken(polling ? DrawPacer::Take::answer : DrawPacer::Take::wake,
                            std::chrono::steady_clock::now(), IsActive()));
}

void ConnectionTab::FollowPacer(const DrawPacer::Step& step)
{
    if (step.draw)
        Redraw();
    else if (step.timer.count() > 0 && !redraw_timer.IsRunning())
        redraw_timer.StartOnce(static_cast<int>(step.timer.count()));
}

void ConnectionTab::OnRedrawTimer(wxTimerEvent&)
{
    if (connection.IsOpen() && connection.GetPanel()->HasReceiveThread())
        TakeBacklog(connection.TakeReceived());
    if (pacer.Due(IsActive()))
        Redraw();
}

void ConnectionTab::TakeBacklog(bool more)
{
    if (pacer.PostBacklog(more))
        CallAfter(&ConnectionTab::OnBacklog);
}

void ConnectionTab::OnBacklog()
{
    pacer.BacklogStepRuns();
    if (!connection.IsOpen() || !connection.GetPanel()->HasReceiveThread())
        return;
    TakeBacklog(connection.TakeReceived());
    FollowPacer(
        pacer.Taken(DrawPacer::Take::backlog, std::chrono::steady_clock::now(), IsActive()));
}

void ConnectionTab::ConnectionSent()
{
    answer_missed = answer == Answer::waiting; // the line before went unanswered
    answer = Answer::waiting;
    answer_pending = true;
    ShowAnswer(!macro_commands.IsPolling());
}

void ConnectionTab::PollingChanged()
{
    // A field that kept the last answer's time while polling says what is true now.
    answer_pending = true;
}

void ConnectionTab::ConnectionAnswered(AnswerTime::Clock::duration time)
{
    answer_known = true;
    answer = Answer::time;
    answer_ms = std::chrono::duration<double, std::milli>(time).count();
    answer_pending = true;
    ShowAnswer(!macro_commands.IsPolling());
}

void ConnectionTab::ShowAnswer(bool now)
{
    if (!answer_pending)
        return;
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - last_answer < DrawPacer::count_interval)
        return; // a later tick or drawing shows it
    MyStatusBar* bar = GetMyStatusBar();
    if (!bar)
        return; // shown with the tab
    answer_pending = false;
    last_answer = time;
    // While a macro polls, the field is shown a few times a second, mostly as a poll goes
    // out: a poll answered in a few ms would nearly always show "waiting". So it keeps the
    // last answer's time until a poll goes unanswered.
    const bool keep_time = answer == Answer::waiting && answer_known && !answer_missed &&
                           macro_commands.IsPolling();
    if (answer == Answer::waiting && !keep_time)
        bar->ShowAnswerWaiting();
    else if (answer == Answer::time || keep_time)
        bar->ShowAnswer(answer_ms);
    else
        bar->ClearAnswer();
}

void ConnectionTab::OnConsole(wxConsoleEvent& event)
{
    if (!connection.IsOpen()) {
        // Typed input never vanishes without a word.
        const wxString why = connection.IsWatching()
                                 ? "Not sent: waiting for the device to come back"
                                 : "Not sent: no connection is open";
        if (GetMessageText() != why)
            ShowMessage(why);
        return;
    }
    if (event.GetEventType() == wxEVT_CONSOLE_CHAR) {
        const std::string& bytes = event.GetBytes();
        // In raw mode each key is sent alone: its answer is timed as a line's would be.
        if (connection.Send(bytes.data(), static_cast<int>(bytes.size())) > 0)
            connection.NoteSent();
        return;
    }
    if (connection.GetPanel()->GetInputMode() != InputMode::CookedHex) {
        connection.SendLine(ConsoleLineBytes(event.GetLine()));
        return;
    }
    bool kept_dollar = false;
    connection.SendLine(DecodeCookedHex(event.GetLine(), &kept_dollar));
    // "cost $5" went out as typed; the notation is said once.
    if (kept_dollar && !dollar_explained) {
        dollar_explained = true;
        ShowMessage("A \"$\" without two hex digits after it was sent as typed: in cooked hex "
                    "input $XX sends the byte XX (e.g. $0D), and $$ sends $");
    }
}

