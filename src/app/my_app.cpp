#include "app/my_app.h"

#include <wx/event.h>
#include <wx/log.h>

#include "app/close_signals.h"
#include "app/my_frame.h"
#include "app/options.h"
#include "app/startup_marks.h"

bool MyApp::OnInit()
{
    StartupMark("display opened");
    // The command line was scanned by main() before the toolkit started.
    // What the program logs goes to standard error (and, with -d, to the "Debug Log"
    // window), never into message boxes.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    // Debugging and tracing lines are for -d; without it a normal start prints nothing.
    if (!debug_mode)
        wxLog::SetLogLevel(wxLOG_Message);
    // No window of the program asks for idle or update-UI events (the tick is sent
    // directly): the toolkit need not walk every window with them after each wake-up.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    MyFrame* frame = new MyFrame("vantri 0.5.8", wxDefaultPosition, wxDefaultSize);
    frame->Show(true);
    // Keys typed as soon as the window shows go to the input line.
    frame->ActiveTab().FocusInput();
    StartupMark("shown");
    SetTopWindow(frame);
    SetCloseSignalTarget(this);
    return true;
}

int MyApp::OnExit()
{
    SetCloseSignalTarget(nullptr);
    return wxApp::OnExit();
}
