#include "app/close_signals.h"

#include <csignal>
#include <mutex>
#include <thread>

#include <pthread.h>

#include <wx/app.h>
#include <wx/window.h>

namespace {
std::mutex target_mutex;
wxApp* target = nullptr;      ///< guarded by target_mutex
bool close_pending = false;   ///< a signal came while there was no target

sigset_t CloseSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

/// Runs on the GUI thread: close the top window as its close box would.
void CloseTopWindow()
{
    if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
        top->Close(false);
}

/// Hands the close to the GUI thread; remembers it while there is nobody to hand it to.
void RequestClose()
{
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
