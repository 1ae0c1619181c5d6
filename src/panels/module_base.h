#pragma once
/// The control panel interface: the main window reaches the open device only through it.

#include <wx/event.h>
#include <wx/panel.h>

#include "io/input_mode.h"

class ReceiveQueue;

/// Sent up to the main window with a text for its message line (the event's string).
wxDECLARE_EVENT(EVT_PANEL_MESSAGE, wxCommandEvent);
/// Sent up to the main window when a panel moved to another instrument address (the
/// event's int).
wxDECLARE_EVENT(EVT_GPIB_ADDRESS, wxCommandEvent);
/// Sent up to the main window when an open it asked a GPIB panel for has ended: the
/// GpibResult as the event's int, what the adapter said as its string.
wxDECLARE_EVENT(EVT_GPIB_OPENED, wxCommandEvent);

class wxModuleBase : public wxPanel {
public:
    wxModuleBase(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
        : wxPanel(parent, id, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel")
    {
    }

    virtual void CreateControls() {}
    virtual int CloseDevice() = 0;
    virtual void EnableControls(bool) {}
    virtual int GetEosIndex() = 0;
    /// Bytes appended to every line sent in cooked mode.
    virtual wxString GetEos() = 0;
    /// How typed input is sent.
    virtual InputMode GetInputMode() = 0;
    virtual int IsOpen() = 0;
    /// An open goes on in the background (a network connect, a GPIB instrument).
    virtual bool IsOpening() { return false; }
    // Opening is each panel's own (OpenDevice): it takes its device's settings record and
    // says why it failed in its device's result (PortStatus, GpibResult).
    /// Never waits: bytes read, 0 for none yet, negative on error.
    virtual int ReadDevice(char* buf, int len) = 0;
    /// Sends a break (a GPIB instrument gets Device Clear); true when done or nothing is
    /// open, false when the device refused it.
    virtual bool SendBreak() = 0;
    virtual void SetEosIndex(int index) = 0;
    virtual void SelectEos(const wxString& text) = 0;
    virtual void SetInputMode(InputMode mode) = 0;
    /// Refreshes the line or bus display; only on a change unless forced.
    virtual void UpdateStatus(bool force) = 0;
    /// Milliseconds between refreshes the open device's display needs for what changes
    /// without data arriving (a serial port's modem lines); 0 when nothing does.
    virtual int GetStatusInterval() { return 0; }
    virtual int WriteDevice(const char* buf, int len) = 0;
    /// Where a panel with a receive thread puts what its device receives (set before opening).
    virtual void SetReceiveQueue(ReceiveQueue*) {}
    /// True while a receive thread takes the device's bytes: then ReadDevice is not polled.
    virtual bool HasReceiveThread() const { return false; }
    /// True when a failed read means the device has gone (unplugged, hung up), not a
    /// passing fault.
    virtual bool ReadFailureMeansLoss() const { return false; }
    /// True when the device was lost and may be reopened as it was opened last: the user
    /// asked for that and the panel knows what it opened.
    virtual bool CanReopen() { return false; }
    /// One attempt to reopen the lost device as it was opened last; true when it is open
    /// again. An attempt that takes longer (a network connect) goes on in the background
    /// and is looked at by the next one.
    virtual bool Reopen() { return false; }
    /// Gives up an attempt still under way; harmless when none is.
    virtual void AbandonReopen() {}
};
