#include <cstdio>

#include "app/close_signals.h"
#include "app/my_app.h"
#include "app/options.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv)
{
    // The options are scanned before the toolkit starts, so that -h works without a display.
    switch (apply_options(argc, argv)) {
    case StartAction::Usage: std::fputs(usage_text, stdout); return 0;
    case StartAction::Version: std::fputs(version_text, stdout); return 0;
    case StartAction::Run: break;
    }
    WatchCloseSignals();
    return wxEntry(argc, argv);
}
