/*
 * Turns a tab's menu, tool bar and panel commands into calls on its connection, and shows the
 * outcome in the status fields, the title, the connect tool and the message line. An open either
 * ends at once in ShowOpened or goes on in the background until GpibOpened or PollOpening brings
 * its result to ShowOpenEnded. A user's close and a lost device both pass through ShowClosed,
 * which draws what is left and sets the tick pace anew. The device_lost flag links the handlers: a
 * loss sets it, an open, a close or a change of page clears it, and ticking "Reconnect" acts only
 * while it is set.
 */
#include "app/connection_commands.h"

#include <cstdlib>
#include <string>

#include <wx/notebook.h>

#include "widgets/window_ids.h"
#include "app/message_text.h"
#include "app/connection_tab.h"
#include "io/net_port.h"
#include "model/setup.h"
#include "panels/module_base.h"
#include "panels/module_gpib.h"
#include "panels/module_rs232.h"
#include "views/console.h"
#include "widgets/my_status_bar.h"

Connection& ConnectionCommands::connection()
{
    return tab.GetConnection();
}

// True means open or still opening, so a caller that needs to know which must ask the connection.
// The connect tool and the panel's status are left to the caller.
bool ConnectionCommands::Open(SetupRecord& settings)
{
    if (connection().IsOpen())
        return true;
    // Only the serial page needs a port name here; the GPIB page is reached by its address, so an
    // empty winport does not stop it.
    if (PanelPageOf(settings.page) == PanelPage::Serial && settings.winport.empty()) {
        tab.ShowMessage("No port is chosen for this tab: choose one in Options > Preference");
        return false;
    }
    // A port (or GPIB address) is open in one tab only.
    if (const ConnectionTab* other = tab.GetHost().TabHolding(tab)) {
        tab.ShowMessage(wxString::Format("Cannot open %s: %s", tab.ClashName(*other),
                                         tab.GetHost().OpenInTab(*other)));
        return false;
    }
    if (!connection().Open(settings))
        return false;
    // A true result from the connection also covers an open that has only begun. Without this test
    // the tab would show "Connected" before the device had answered.
    if (connection().IsOpening()) {
        // The instrument opens in the background: GpibOpened follows.
        tab.SetStatusText("Connecting", MyStatusBar::STATE_FIELD);
        return true;
    }
    ShowOpened();
    return true;
}

void ConnectionCommands::GpibOpened(GpibResult result, const std::string& message)
{
    ShowOpenEnded(connection().FinishOpen(result, message, tab.Settings()));
}

void ConnectionCommands::PollOpening()
{
    // While the result is Waiting nothing on the window changes, and the next tick looks again.
    const OpenProgress progress = connection().PollOpening(tab.Settings());
    if (progress != OpenProgress::Waiting)
        ShowOpenEnded(progress == OpenProgress::Opened);
}

// A failed open leaves device_lost as it was, so after a loss the "Reconnect" box can still start
// the wait.
void ConnectionCommands::ShowOpenEnded(bool ok)
{
    tab.SetToolPressed(ID_CONNECT, ok);
    if (!ok) {
        tab.SetStatusText("Disconnected", MyStatusBar::STATE_FIELD);
        tab.UpdateTitle();
        return;
    }
    ShowOpened();
    connection().GetPanel()->UpdateStatus(true);
}

void ConnectionCommands::ShowOpened()
{
    device_lost = false;
    tab.SetStatusText("Connected", MyStatusBar::STATE_FIELD);
    tab.UpdateTitle();
    tab.PaceTicks();
    tab.DismissMessage(); // an old complaint about the connection is over
}

bool ConnectionCommands::Close()
{
    device_lost = false;
    tab.GetMacroCommands().StopPolling();
    // Must be read before Close, which gives up an open under way and returns true only for a
    // device that was open. An abandoned open would otherwise keep "Connecting" in the status
    // field.
    const bool opening = connection().IsOpening();
    if (connection().Close() || opening) {
        ShowClosed();
        tab.SetStatusText("Disconnected", MyStatusBar::STATE_FIELD);
    }
    return true;
}

// The tool is pressed as soon as a background open starts; ShowOpenEnded releases it if that open
// fails.
bool ConnectionCommands::Connect()
{
    bool ok = Open(tab.Settings());
    tab.SetToolPressed(ID_CONNECT, ok);
    if (ok)
        connection().GetPanel()->UpdateStatus(true);
    return ok;
}

// Unlike Close, this leaves device_lost and the state field alone, because DeviceLost writes its
// own text there.
void ConnectionCommands::CloseDevice()
{
    tab.GetMacroCommands().StopPolling();
    connection().CloseDevice();
    ShowClosed();
}

void ConnectionCommands::ShowClosed()
{
    // Closing hands over the bytes the receive thread still held, so they are drawn before the
    // rest of the window is brought up to date.
    tab.DrawPending();
    // The log goes on without a connection; its lamp stays lit while it runs.
    if (MyStatusBar* bar = tab.GetMyStatusBar())
        bar->ShowLogging(connection().IsLogging());
    tab.UpdateTitle();
    tab.PaceTicks();
}

void ConnectionCommands::DeviceLost()
{
    if (!connection().IsOpen())
        return;
    // A GPIB adapter is lost like a serial port: removed, or its server gone.
    auto* gpib = dynamic_cast<wxModuleGPIB*>(connection().GetPanel());
    const bool adapter = gpib && gpib->UsesAdapter();
    CloseDevice();
    // Empty when the port is not a network one, which chooses between the "device removed" and
    // "connection lost" wordings. For an adapter it is the adapter's port that counts, not
    // winport.
    const std::string server = NetPortHostPort(adapter ? tab.Settings().gpib.adapterPort : tab.Settings().winport);
    tab.SetStatusText(
        server.empty() ? "Disconnected: device removed" : "Disconnected: connection lost",
        MyStatusBar::STATE_FIELD);
    tab.SetToolPressed(ID_CONNECT, false);
    connection().GetPanel()->UpdateStatus(false);
    // Set even when no watch starts, so that ticking "Reconnect" later can still begin one.
    device_lost = true;
    const bool watching = connection().WatchForDevice();
    if (adapter)
        tab.ShowMessage(wxString::Format("The GPIB adapter on %s was lost: the connection is closed",
                                           wxString::FromUTF8(tab.Settings().gpib.adapterPort)));
    else if (!server.empty())
        tab.ShowMessage(wxString::Format("The connection to %s was lost%s", server,
                                           watching ? ": it is made again when the server answers"
                                                    : ""));
    else
        tab.ShowMessage(wxString::Format(
            "%s was removed: the connection is closed%s", ShortName(tab.Settings().winport),
            watching ? " and opens again when the device is back" : ""));
}

void ConnectionCommands::OnOpen(wxCommandEvent&)
{
    if (!connection().IsOpen())
        Connect();
    tab.FocusInput();
}

void ConnectionCommands::OnConnect(wxCommandEvent&)
{
    bool ok;
    // An open under way counts as a connection here: a second click gives it up instead of
    // starting another.
    if (connection().IsOpen() || connection().IsOpening()) {
        ok = Close();
    } else {
        ok = Open(tab.Settings());
        if (!ok)
            tab.SetToolPressed(ID_CONNECT, false);
    }
    // IsOpen is false after a close and also while a background open goes on; in that case
    // ShowOpenEnded passes true later.
    if (ok)
        connection().GetPanel()->UpdateStatus(connection().IsOpen());
    tab.FocusInput();
}

void ConnectionCommands::OnClose(wxCommandEvent&)
{
    device_lost = false; // the user closed it: no later tick of "Reconnect" reopens it
    if (connection().IsWatching()) { // the lost device is no longer waited for
        connection().StopWatching();
        tab.SetStatusText("Disconnected", MyStatusBar::STATE_FIELD);
    }
    if (connection().IsOpen() && Close()) {
        tab.SetToolPressed(ID_CONNECT, false);
        connection().GetPanel()->UpdateStatus(false);
    }
    tab.FocusInput();
}

void ConnectionCommands::OnReset(wxCommandEvent&)
{
    if (!connection().IsOpen()) {
        tab.ShowMessage("No break was sent: no connection is open");
        return;
    }
    const bool gpib = tab.Page() == PanelPage::Gpib;
    if (connection().SendBreak())
        tab.ShowMessage(gpib ? wxString::Format("Sent Device Clear to the instrument at address %d",
                                                tab.Settings().gpib.adr1)
                             : wxString("Sent a break"));
    else
        tab.ShowMessage(gpib ? wxString("Device Clear did not reach the instrument")
                             : wxString("The break was not sent: the port refused it"));
}

void ConnectionCommands::OnToggleDtr(wxCommandEvent&)
{
    connection().ToggleDtr();
}

void ConnectionCommands::OnToggleRts(wxCommandEvent&)
{
    connection().ToggleRts();
}

void ConnectionCommands::OnBaudrate(wxCommandEvent& event)
{
    // Text that does not start with a number gives 0, which is never stored. With the port closed,
    // "9600" becomes the stored rate; with it open, the same choice changes only the running port.
    const int rate = std::atoi(event.GetString().mb_str());
    if (!connection().IsOpen() && rate > 0) {
        // Closed: the rate chosen is the one the next open uses.
        tab.Settings().serial.baudrate = rate;
        tab.ShowPortSettings();
        tab.SetStatusText(DescribeConnection(tab.Settings()), MyStatusBar::CONNECTION_FIELD);
        tab.UpdateTitle();
        return;
    }
    if (!connection().ChangeBaudrate(rate))
        return;
    // Status field 1 shows the rate in use; the stored settings keep theirs.
    SetupRecord shown = tab.Settings();
    // The rate is read back from the panel and put into a copy, so the field shows what the port
    // uses while the stored rate stays.
    shown.serial.baudrate = connection().GetSerialPanel()->GetBaudrate();
    tab.SetStatusText(DescribeConnection(shown), MyStatusBar::CONNECTION_FIELD);
}

void ConnectionCommands::OnInputMode(wxCommandEvent& event)
{
    // The selection index is cast straight to InputMode, so the order of the choices must match
    // the enum.
    tab.GetConsole()->SetRaw(static_cast<InputMode>(event.GetSelection()) == InputMode::Raw);
    tab.ShowState();
}

void ConnectionCommands::OnPageChanging(wxBookCtrlEvent& event)
{
    // The active panel is null until the tab first sets one, and a page change before that is let
    // through.
    if (connection().GetPanel() && connection().IsOpen())
        event.Veto();
}

void ConnectionCommands::OnPageChanged(wxBookCtrlEvent& event)
{
    auto* notebook = tab.GetNotebook();
    if (!notebook)
        return;
    const int selection = notebook->GetSelection();
    if (selection < 0 || selection >= panel_page_count)
        return;
    ActivatePage(PanelPageOf(selection));
}

void ConnectionCommands::SelectPage(PanelPage page)
{
    auto* notebook = tab.GetNotebook();
    if (!notebook || !tab.GetPanel(page))
        return;
    // ChangeSelection sends no page events, so OnPageChanged does not run and ActivatePage has to
    // be called here.
    notebook->ChangeSelection(PanelPageNumber(page));
    ActivatePage(page);
}

void ConnectionCommands::ActivatePage(PanelPage page)
{
    if (!tab.GetPanel(page))
        return;
    tab.Settings().page = PanelPageNumber(page);
    // This comparison and the next must come before SetActivePanel, after which the panels would
    // be equal. Choosing the same page again therefore keeps both the loss and a running watch.
    if (connection().GetPanel() != tab.GetPanel(page))
        device_lost = false;
    if (connection().GetPanel() != tab.GetPanel(page) && connection().IsWatching()) {
        connection().StopWatching(); // only the active page's connection is reopened
        tab.SetStatusText("Disconnected", MyStatusBar::STATE_FIELD);
    }
    connection().SetActivePanel(tab.GetPanel(page));
    tab.SetStatusText(DescribeConnection(tab.Settings()), MyStatusBar::CONNECTION_FIELD);
    tab.GetConsole()->SetRaw(connection().GetPanel()->GetInputMode() == InputMode::Raw);
}

void ConnectionCommands::OnReconnectBox(wxCommandEvent& event)
{
    event.Skip();
    if (!event.IsChecked()) {
        // The flag device_lost stays set, so ticking the box again resumes the wait.
        connection().StopWatching();
        return;
    }
    // Ticked after the device went away: wait for it from now on, as if ticked before.
    if (!device_lost || connection().GetPanel() != tab.GetPanel(PanelPage::Serial)
        || connection().IsOpen() || connection().IsWatching())
        return;
    if (connection().WatchForDevice())
        tab.ShowMessage(wxString::Format(
            "%s was removed: the connection opens again when the device is back",
            tab.Settings().winport.c_str()));
}

void ConnectionCommands::DeviceBack()
{
    if (!connection().IsOpen())
        return;
    device_lost = false;
    tab.SetStatusText("Reconnected", MyStatusBar::STATE_FIELD);
    tab.UpdateTitle();
    tab.PaceTicks();
    tab.SetToolPressed(ID_CONNECT, true);
    connection().GetPanel()->UpdateStatus(true);
    // Clears the note that a read error was already reported; otherwise a second loss of the same
    // device would go unreported.
    connection().DeviceBack();
    tab.ShowMessage(wxString::Format("%s is back: reconnected", ShortName(tab.Settings().winport)));
}
