#pragma once
/// The connection's commands from the menus, the tool bar and the panels: open, close,
/// connect, break, DTR, RTS, baud rate, input mode, the page choice; and what the window
/// shows when the device goes away or comes back.

#include <string>

#include "io/gpib.h"
#include "app/panel_page.h"

class Connection;
struct SetupRecord;
class ConnectionTab;
class wxBookCtrlEvent;
class wxCommandEvent;

class ConnectionCommands {
public:
    explicit ConnectionCommands(ConnectionTab& tab) : tab(tab) {}

    /// Opens the active panel's connection with the stored settings; false on failure.
    bool Open(SetupRecord& settings);
    /// Closes the active panel's connection; always true.
    bool Close();
    /// A GPIB open under way ended (the panel's EVT_GPIB_OPENED): shown like any open.
    void GpibOpened(GpibResult result, const std::string& message);
    /// A network connect under way is looked at (each tick): shown like any open once it ended.
    void PollOpening();
    /// Opens the connection with the stored settings and shows the result on the connect tool.
    bool Connect();
    /// Closes the active panel's device and shows what its receive thread still held.
    void CloseDevice();
    /// The device went away: closes the connection, says so, and lets the connection watch
    /// for its return when the user asked for that.
    void DeviceLost();

    void OnOpen(wxCommandEvent& event);
    void OnConnect(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    /// "Send Break" and the reset tool.
    void OnReset(wxCommandEvent& event);
    void OnToggleDtr(wxCommandEvent& event);
    void OnToggleRts(wxCommandEvent& event);
    void OnBaudrate(wxCommandEvent& event);
    void OnInputMode(wxCommandEvent& event);
    /// Another page may not be chosen while a connection is open.
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    /// Shows a control page as the user's choice would (no page events).
    void SelectPage(PanelPage page);
    /// The connection reopened its lost device: the view and the log simply carry on.
    void DeviceBack();
    /// "Reconnect" ticked while the lost device is away: the wait for it starts now;
    /// unticked: a wait ends.
    void OnReconnectBox(wxCommandEvent& event);

    /// True after the device went away, until the connection is opened or closed again.
    bool IsDeviceLost() const { return device_lost; }

private:
    /// Status, title and tick pace of a connection that has just opened.
    void ShowOpened();
    /// An open in the background ended: the tool, the status and title as for any open.
    void ShowOpenEnded(bool ok);
    Connection& connection();
    /// Makes the panel of a page the active one.
    void ActivatePage(PanelPage page);
    /// After a close: draws what the device still delivered and shows the log lamp.
    void ShowClosed();

    ConnectionTab& tab;
    bool device_lost = false; ///< the connection ended because the device went away
};
