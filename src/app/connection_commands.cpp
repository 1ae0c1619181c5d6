#include "app/connection_commands.h"

#include <cstdlib>
#include <string>

#include <wx/notebook.h>

#include "app/command_ids.h"
#include "app/message_text.h"
#include "app/my_frame.h"
#include "io/net_port.h"
#include "model/setup.h"
#include "panels/module_base.h"
#include "panels/module_gpib.h"
#include "panels/module_rs232.h"
#include "views/console.h"
#include "widgets/my_status_bar.h"

Connection& ConnectionCommands::connection()
{
    return frame.GetConnection();
}

bool ConnectionCommands::Open(SetupRecord& settings)
{
    if (connection().IsOpen())
        return true;
    if (!connection().Open(settings))
        return false;
    device_lost = false;
    frame.SetStatusText("Connected", 2);
    frame.UpdateTitle();
    frame.DismissMessage(); // an old complaint about the connection is over
    return true;
}

bool ConnectionCommands::Close()
{
    device_lost = false;
    frame.GetMacroCommands().StopPolling();
    if (connection().Close()) {
        ShowClosed();
        frame.SetStatusText("Disconnected", 2);
    }
    return true;
}

bool ConnectionCommands::Connect()
{
    bool ok = Open(Setup);
    frame.SetToolPressed(ID_CONNECT, ok);
    if (ok)
        connection().GetPanel()->UpdateStatus(true);
    return ok;
}

void ConnectionCommands::CloseDevice()
{
    frame.GetMacroCommands().StopPolling();
    connection().CloseDevice();
    ShowClosed();
}

void ConnectionCommands::ShowClosed()
{
    frame.DrawPending();
    // The log goes on without a connection; its lamp stays lit while it runs.
    frame.GetMyStatusBar()->ShowLogging(connection().IsLogging());
    frame.UpdateTitle();
}

void ConnectionCommands::DeviceLost()
{
    if (!connection().IsOpen())
        return;
    // A GPIB adapter is lost like a serial port: removed, or its server gone.
    auto* gpib = dynamic_cast<wxModuleGPIB*>(connection().GetPanel());
    const bool adapter = gpib && gpib->UsesAdapter();
    CloseDevice();
    const std::string server = NetPortHostPort(adapter ? Setup.gpib.adapterPort : Setup.winport);
    frame.SetStatusText(
        server.empty() ? "Disconnected: device removed" : "Disconnected: connection lost", 2);
    frame.SetToolPressed(ID_CONNECT, false);
    connection().GetPanel()->UpdateStatus(false);
    device_lost = true;
    const bool watching = connection().WatchForDevice();
    if (adapter)
        frame.ShowMessage(wxString::Format("The GPIB adapter on %s was lost: the connection is closed",
                                           wxString::FromUTF8(Setup.gpib.adapterPort)));
    else if (!server.empty())
        frame.ShowMessage(wxString::Format("The connection to %s was lost%s", server,
                                           watching ? ": it is made again when the server answers"
                                                    : ""));
    else
        frame.ShowMessage(wxString::Format(
            "%s was removed: the connection is closed%s", ShortName(Setup.winport),
            watching ? " and opens again when the device is back" : ""));
}

void ConnectionCommands::OnOpen(wxCommandEvent&)
{
    if (!connection().IsOpen())
        Connect();
}

void ConnectionCommands::OnConnect(wxCommandEvent&)
{
    bool ok;
    if (connection().IsOpen()) {
        ok = Close();
    } else {
        ok = Open(Setup);
        if (!ok)
            frame.SetToolPressed(ID_CONNECT, false);
    }
    if (ok)
        connection().GetPanel()->UpdateStatus(connection().IsOpen());
}

void ConnectionCommands::OnClose(wxCommandEvent&)
{
    device_lost = false; // the user closed it: no later tick of "Reconnect" reopens it
    if (connection().IsWatching()) { // the lost device is no longer waited for
        connection().StopWatching();
        frame.SetStatusText("Disconnected", 2);
    }
    if (connection().IsOpen() && Close()) {
        frame.SetToolPressed(ID_CONNECT, false);
        connection().GetPanel()->UpdateStatus(false);
    }
}

void ConnectionCommands::OnReset(wxCommandEvent&)
{
    connection().SendBreak();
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
    if (!connection().ChangeBaudrate(std::atoi(event.GetString().mb_str())))
        return;
    // Status field 1 shows the rate in use; the stored settings keep theirs.
    SetupRecord shown = Setup;
    shown.serial.baudrate = connection().GetSerialPanel()->GetBaudrate();
    frame.SetStatusText(MyFrame::DescribeConnection(shown), 1);
}

void ConnectionCommands::OnInputMode(wxCommandEvent& event)
{
    frame.GetConsole()->SetRaw(event.GetSelection() == 2);
    frame.Update();
}

void ConnectionCommands::OnPageChanging(wxBookCtrlEvent& event)
{
    if (connection().GetPanel() && connection().IsOpen())
        event.Veto();
}

void ConnectionCommands::OnPageChanged(wxBookCtrlEvent& event)
{
    auto* notebook = static_cast<wxNotebook*>(frame.FindWindow(ID_NOTEBOOK));
    if (!notebook)
        return;
    ActivatePage(notebook->GetSelection());
}

void ConnectionCommands::SelectPage(int page)
{
    auto* notebook = static_cast<wxNotebook*>(frame.FindWindow(ID_NOTEBOOK));
    if (!notebook || page < 0 || page > 1 || !frame.GetPanel(page))
        return;
    notebook->ChangeSelection(page);
    ActivatePage(page);
}

void ConnectionCommands::ActivatePage(int page)
{
    if (page < 0 || page > 1 || !frame.GetPanel(page))
        return;
    Setup.page = page;
    if (connection().GetPanel() != frame.GetPanel(page))
        device_lost = false;
    if (connection().GetPanel() != frame.GetPanel(page) && connection().IsWatching()) {
        connection().StopWatching(); // only the active page's connection is reopened
        frame.SetStatusText("Disconnected", 2);
    }
    connection().SetActivePanel(frame.GetPanel(page));
    frame.SetStatusText(MyFrame::DescribeConnection(Setup), 1);
    frame.GetConsole()->SetRaw(connection().GetPanel()->GetInputMode() == 2);
}

void ConnectionCommands::OnReconnectBox(wxCommandEvent& event)
{
    event.Skip();
    if (!event.IsChecked()) {
        connection().StopWatching();
        return;
    }
    // Ticked after the device went away: wait for it from now on, as if ticked before.
    if (!device_lost || connection().GetPanel() != frame.GetPanel(0)
        || connection().IsOpen() || connection().IsWatching())
        return;
    if (connection().WatchForDevice())
        frame.ShowMessage(wxString::Format(
            "%s was removed: the connection opens again when the device is back",
            Setup.winport.c_str()));
}

void ConnectionCommands::DeviceBack()
{
    if (!connection().IsOpen())
        return;
    device_lost = false;
    frame.SetStatusText("Reconnected", 2);
    frame.UpdateTitle();
    frame.SetToolPressed(ID_CONNECT, true);
    connection().GetPanel()->UpdateStatus(true);
    connection().DeviceBack();
    frame.ShowMessage(wxString::Format("%s is back: reconnected", ShortName(Setup.winport)));
}
