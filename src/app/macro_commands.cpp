#include "app/macro_commands.h"

#include <algorithm>

#include <wx/menu.h>
#include <wx/timer.h>

#include "widgets/window_ids.h"
#include "app/connection_tab.h"
#include "io/gpib.h"
#include "io/receive_thread.h"
#include "model/macro.h"
#include "model/setup.h"
#include "settings/settings_dialog.h"
#include "widgets/my_status_bar.h"

namespace {
/// How long a poll waits for its answer on a serial line or network port.
constexpr PollScheduler::Duration line_answer_timeout{1000};
/// The longest wait for a GPIB answer, whatever the bus timeout says.
constexpr long long longest_gpib_wait_ms = 10000;
} // namespace

/// Wakes the poll schedule when it asked to be woken.
class MacroCommands::WakeTimer : public wxTimer {
public:
    explicit WakeTimer(PollScheduler& scheduler) : scheduler(scheduler) {}
    void Notify() override { scheduler.Wake(); }

private:
    PollScheduler& scheduler;
};

MacroCommands::MacroCommands(ConnectionTab& tab)
    : tab(tab),
      timer(new WakeTimer(scheduler)),
      scheduler(PollScheduler::Hooks{
          [] { return PollScheduler::Clock::now(); }, [this] { return SendPoll(); },
          [this](PollScheduler::Duration delay) {
              timer->StartOnce(static_cast<int>(std::min<long long>(delay.count(), INT32_MAX)));
          },
          [this] { timer->Stop(); }})
{
}

MacroCommands::~MacroCommands()
{
    timer->Stop();
}

void MacroCommands::Send(int index)
{
    if (index < 0 || index >= kMacroCount || !Setup.macros[index].IsUsed())
        return;
    const Macro& macro = Setup.macros[index];
    if (macro.every > 0) {
        if (IsPolling() && polled == index)
            StopPolling();
        else
            StartPolling(index, macro.every);
        return;
    }
    Connection& connection = tab.GetConnection();
    if (!connection.IsOpen()) {
        tab.ShowMessage(
            wxString::Format("Macro %d was not sent: no connection is open", index + 1));
        return;
    }
    connection.SendLine(MacroBytes(macro));
}

bool MacroCommands::StartPolling(int index, int every)
{
    if (index < 0 || index >= kMacroCount || every <= 0)
        return false;
    if (!tab.GetConnection().IsOpen()) {
        tab.ShowMessage(
            wxString::Format("Macro %d was not polled: no connection is open", index + 1));
        return false;
    }
    // On GPIB the bus timeout tells how long an answer may take.
    PollScheduler::Duration timeout = line_answer_timeout;
    if (tab.Page() == PanelPage::Gpib) {
        const long long bus = GpibTimeoutMs(tab.Settings().gpib.timeout);
        timeout = PollScheduler::Duration(
            bus <= 0 ? longest_gpib_wait_ms : std::min(bus, longest_gpib_wait_ms));
    }
    polled = index;
    scheduler.Start(PollScheduler::Duration(every), std::max(timeout, line_answer_timeout));
    ShowPolling();
    return scheduler.IsRunning();
}

void MacroCommands::StopPolling()
{
    if (!scheduler.IsRunning())
        return;
    scheduler.Stop();
    ShowPolling();
}

bool MacroCommands::SendPoll()
{
    Connection& connection = tab.GetConnection();
    if (polled < 0 || !connection.IsOpen()) {
        // The schedule stops after this; the window shows it once the send has returned.
        tab.CallAfter([this] { ShowPolling(); });
        return false;
    }
    // The answer may be read before the write has returned (a port drains its output).
    poll_sent_ms = ArrivalClockMs();
    tab.PollGoesOut(poll_sent_ms);
    const bool sent = connection.SendLine(MacroBytes(Setup.macros[polled]));
    if (!sent)
        tab.CallAfter([this] { ShowPolling(); });
    return sent;
}

wxString MacroCommands::PollingText() const
{
    if (!IsPolling())
        return wxString();
    const Macro& macro = Setup.macros[polled];
    wxString what = StoredText(macro.name.empty() ? macro.text : macro.name);
    what.Replace("\n", " ");
    what.Replace("\r", " ");
    what.Replace("\t", " ");
    return wxString::Format("Polling %s every %d ms", what,
                            static_cast<int>(scheduler.GetPeriod().count()));
}

void MacroCommands::ShowPolling()
{
    tab.PollingChanged();
    if (MyStatusBar* bar = tab.GetMyStatusBar())
        bar->ShowPolling(PollingText());
    if (wxMenuBar* bar = tab.GetMenuBar())
        if (wxMenuItem* item = bar->FindItem(ID_STOP_POLLING))
            item->Enable(IsPolling());
}

void MacroCommands::UpdateMenu()
{
    wxMenuBar* bar = tab.GetMenuBar();
    for (int i = 0; bar && i < kMacroCount; ++i) {
        if (wxMenuItem* item = bar->FindItem(ID_MACRO_FIRST + i)) {
            item->SetItemLabel(MacroMenuLabel(i, Setup.macros[i]));
            item->Enable(Setup.macros[i].IsUsed());
        }
    }
    // A slot emptied or set to send once no longer polls; a new interval applies at once.
    if (IsPolling() && (!Setup.macros[polled].IsUsed() || Setup.macros[polled].every <= 0))
        StopPolling();
    else if (IsPolling() && Setup.macros[polled].every != scheduler.GetPeriod().count())
        StartPolling(polled, Setup.macros[polled].every);
    ShowPolling();
}

void MacroCommands::OnMacro(wxCommandEvent& event)
{
    Send(event.GetId() - ID_MACRO_FIRST);
}

void MacroCommands::OnStopPolling(wxCommandEvent&)
{
    StopPolling();
}

void MacroCommands::OnEditMacros(wxCommandEvent&)
{
    // The modal dialog opens once the command has returned, like the other dialogs.
    tab.CallAfter([this] { tab.EditSettings(kMacrosPage); });
}
