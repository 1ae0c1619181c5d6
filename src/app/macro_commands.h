#pragma once
/// The Macros menu's commands: send a slot's command once or poll with it at its interval,
/// stop polling, edit the macros, name the items.

#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "io/poll_scheduler.h"

class ConnectionTab;
class wxCommandEvent;

class MacroCommands {
public:
    explicit MacroCommands(ConnectionTab& tab);
    ~MacroCommands();
    MacroCommands(const MacroCommands&) = delete;
    MacroCommands& operator=(const MacroCommands&) = delete;

    /// Sends macro slot `index` (0 based) as a line with the active panel's EOS; says in the
    /// message line why it was not sent (no connection). An unused slot sends nothing. A slot
    /// with an interval starts polling with it instead, or stops when it polls already.
    void Send(int index);
    /// Starts sending slot `index` every `every` ms (replacing any other poll); false after
    /// saying why when no connection is open.
    bool StartPolling(int index, int every);
    /// Stops polling; harmless when none runs.
    void StopPolling();
    /// True while a slot is polled.
    bool IsPolling() const { return scheduler.IsRunning(); }
    /// The slot polled (0 based), or -1.
    int GetPolledSlot() const { return IsPolling() ? polled : -1; }
    /// What the status bar says while polling ("Polling MEAS? every 500 ms"); empty otherwise.
    wxString PollingText() const;
    /// The polls' schedule (for tests: sends, skips, timeouts).
    const PollScheduler& GetScheduler() const { return scheduler; }
    /// Bytes that arrived at `arrivalMs` (ArrivalClockMs) were received: when they came after
    /// the last poll went out, they are its answer.
    void Received(int64_t arrivalMs)
    {
        if (scheduler.IsWaiting() && arrivalMs >= poll_sent_ms)
            scheduler.Answered();
    }
    /// Gives the Macros menu's items the slots' names; unused slots are greyed.
    void UpdateMenu();

    /// A slot's menu item.
    void OnMacro(wxCommandEvent& event);
    /// "Stop polling".
    void OnStopPolling(wxCommandEvent& event);
    /// "Edit Macros...": the settings dialog on the macros page.
    void OnEditMacros(wxCommandEvent& event);

private:
    class WakeTimer;
    /// One poll: false when it could not go out (polling stops then).
    bool SendPoll();
    /// The status bar and the menu show whether and what is polled.
    void ShowPolling();

    ConnectionTab& tab;
    std::unique_ptr<WakeTimer> timer;
    PollScheduler scheduler;
    int polled = -1; ///< the slot polled, while polling
    int64_t poll_sent_ms = 0; ///< when the last poll began to go out (ArrivalClockMs)
};
