#include <cstdio>
#include <cstdlib>

#include "app/close_signals.h"
#include "app/font_setup.h"
#include "app/my_app.h"
#include "app/options.h"
#include "app/startup_marks.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv)
{
    StartupMark("libraries loaded");
    // The options are scanned before the toolkit starts, so that -h works without a display.
    switch (apply_options(argc, argv)) {
    case StartAction::Usage: std::fputs(usage_text, stdout); return 0;
    case StartAction::Version: std::fputs(version_text, stdout); return 0;
    case StartAction::Fail: return 2;
    case StartAction::Run: break;
    }
    WatchCloseSignals();
#if defined(__WXGTK__)
    // Nothing here draws with OpenGL: without this GTK loads and probes the GL libraries
    // when it opens the display, about a third of the start-up. A setting of the user's
    // own is kept.
    setenv("GDK_GL", "disable", 0);
#endif
    StartFontSetup();
    StartupMark("options read");
    return wxEntry(argc, argv);
}
