#include <cstdio>

#include "app/close_signals.h"
#include "app/my_app.h"
#include "app/options.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv)
{
    // The options are scanned before the toolkit starts, so that -h works without a display.
    if (!apply_options(argc, argv)) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    WatchCloseSignals();
    return wxEntry(argc, argv);
}
