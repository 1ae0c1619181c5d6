#include "app/close_signals.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

#include <pthread.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/window.h>

namespace {
std::mutex target_mutex;
wxApp* target = nullptr;      ///< guarded by target_mutex
bool close_pending = false;   ///< a signal came while there was no target
std::atomic<bool> signal_arrived{false};

sigset_t CloseSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void CloseTopWindow();

/// Tries the close again a little later, once a dialog's loop has ended.
void CloseLater()
{
    static wxTimer* retry = nullptr;
    if (!retry) {
        retry = new wxTimer;
        retry->Bind(wxEVT_TIMER, [](wxTimerEvent&) { CloseTopWindow(); });
    }
    retry->StartOnce(20);
}

/// Runs on the GUI thread: close the top window as its close box would. A modal dialog
/// runs its own loop over that window: it is cancelled first, and the close follows once
/// that loop has ended and its caller is done with the dialog.
void CloseTopWindow()
{
    if (!wxTheApp)
        return;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = wxDynamicCast(window, wxDialog);
        if (dialog && dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    }
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop && !loop->IsMain()) {
        CloseLater();
        return;
    }
    if (wxWindow* top = wxTheApp->GetTopWindow())
        top->Close(false);
}

/// Hands the close to the GUI thread; remembers it while there is nobody to hand it to.
void RequestClose()
{
    signal_arrived = true;
    std::lock_guard<std::mutex> lock(target_mutex);
    if (target)
        target->CallAfter(&CloseTopWindow);
    else
        close_pending = true;
}
} // namespace

void WatchCloseSignals()
{
    const sigset_t set = CloseSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) == 0)
                RequestClose();
        }
    }).detach();
}

void SetCloseSignalTarget(wxApp* app)
{
    std::lock_guard<std::mutex> lock(target_mutex);
    target = app;
    if (target && close_pending) {
        close_pending = false;
        target->CallAfter(&CloseTopWindow);
    }
}

bool CloseSignalArrived()
{
    return signal_arrived;
}
