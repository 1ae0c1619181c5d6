#include "app/close_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <vector>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace {
std::mutex target_mutex;
wxApp* target = nullptr;      ///< guarded by target_mutex
bool close_pending = false;   ///< a signal came while there was no target
std::atomic<bool> signal_arrived{false};
/// The signal thread writes a byte into this pipe; the GUI thread watches its other end in
/// every event loop, a file chooser's nested loop included (a CallAfter would wait there
/// until the chooser closed, as pending events are not handled in it).
int wake_pipe[2] = {-1, -1};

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

/// Knows the modal dialogs being shown: a file chooser is not among the top-level windows.
class ModalDialogs : public wxModalDialogHook {
public:
    /// Those shown now, the innermost last.
    static std::vector<wxDialog*> Open()
    {
        std::vector<wxDialog*> shown;
        for (const wxWeakRef<wxDialog>& dialog : Hook().open)
            if (dialog)
                shown.push_back(dialog.get());
        return shown;
    }
    static void Watch()
    {
        Hook();
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        // Another hook (the tests') may answer for the dialog, which then never shows and
        // never exits: the weak reference forgets it when it goes.
        open.erase(std::remove(open.begin(), open.end(), nullptr), open.end());
        open.emplace_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        open.erase(std::remove_if(open.begin(), open.end(),
                                  [dialog](const wxWeakRef<wxDialog>& d) { return !d || d == dialog; }),
                   open.end());
    }

private:
    static ModalDialogs& Hook()
    {
        static ModalDialogs hook;
        static const bool registered = (hook.Register(), true);
        (void)registered;
        return hook;
    }
    std::vector<wxWeakRef<wxDialog>> open;
};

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
    for (wxDialog* dialog : ModalDialogs::Open())
        if (dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop && !loop->IsMain()) {
        CloseLater();
        return;
    }
    if (wxWindow* top = wxTheApp->GetTopWindow())
        top->Close(false);
}

/// Hands the close to the GUI thread of `app`: through the pipe when it is watched, else as
/// a pending call.
void WakeGuiThread(wxApp* app)
{
    if (wake_pipe[1] < 0) {
        app->CallAfter(&CloseTopWindow);
        return;
    }
    const char byte = 1;
    while (write(wake_pipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

/// Runs on the GUI thread when the pipe has bytes: empties it and closes.
class WakeHandler : public wxEventLoopSourceHandler {
public:
    void OnReadWaiting() override
    {
        char bytes[64];
        while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
        }
        // In the main loop the close waits for what is pending (the window finishing its
        // layout); a dialog's loop does not handle pending calls: there it starts at once.
        const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (wxTheApp && (!loop || loop->IsMain()))
            wxTheApp->CallAfter(&CloseTopWindow);
        else
            CloseTopWindow();
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}
};

/// Makes the pipe and watches it from the GUI thread, once.
void WatchWakePipe()
{
    static WakeHandler handler;
    static wxEventLoopSource* source = nullptr;
    if (source)
        return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    source = wxEventLoopBase::AddSourceForFD(ends[0], &handler, wxEVENT_SOURCE_INPUT);
    if (!source) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    wake_pipe[0] = ends[0];
    wake_pipe[1] = ends[1];
}

/// Hands the close to the GUI thread; remembers it while there is nobody to hand it to.
void RequestClose()
{
    signal_arrived = true;
    std::lock_guard<std::mutex> lock(target_mutex);
    if (target)
        WakeGuiThread(target);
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
    if (app) {
        WatchWakePipe();
        ModalDialogs::Watch();
    }
    std::lock_guard<std::mutex> lock(target_mutex);
    target = app;
    if (target && close_pending) {
        close_pending = false;
        WakeGuiThread(target);
    }
}

bool CloseSignalArrived()
{
    return signal_arrived;
}
