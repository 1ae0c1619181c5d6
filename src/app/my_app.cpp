#include "app/my_app.h"

#include "app/my_frame.h"

bool MyApp::OnInit()
{
    // The command line was scanned by main() before the toolkit started.
    MyFrame* frame = new MyFrame("vantri 0.5.8", wxDefaultPosition, wxDefaultSize);
    frame->SetSizeHints(600, 300);
    frame->Show(true);
    SetTopWindow(frame);
    return true;
}
