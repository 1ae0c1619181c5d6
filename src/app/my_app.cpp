#include "app/my_app.h"

#include <wx/log.h>

#include "app/close_signals.h"
#include "app/my_frame.h"
#include "app/options.h"

bool MyApp::OnInit()
{
    // The command line was scanned by main() before the toolkit started.
    // What the program logs goes to standard error (and, with -d, to the "Debug Log"
    // window), never into message boxes.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    // Debugging and tracing lines are for -d; without it a normal start prints nothing.
    if (!debug_mode)
        wxLog::SetLogLevel(wxLOG_Message);
    MyFrame* frame = new MyFrame("vantri 0.5.8", wxDefaultPosition, wxDefaultSize);
    frame->Show(true);
    SetTopWindow(frame);
    SetCloseSignalTarget(this);
    return true;
}

int MyApp::OnExit()
{
    SetCloseSignalTarget(nullptr);
    return wxApp::OnExit();
}
