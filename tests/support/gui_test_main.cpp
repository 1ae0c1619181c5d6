// Test entry point: starts wxWidgets for real windows (needs an X display; test.sh
// provides Xvfb), runs the tests, then shuts wx down.
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start wxWidgets (is an X display there?)\n");
        return 1;
    }
    wxLog::SetActiveTarget(new wxLogStderr());
    int rc = RUN_ALL_TESTS();
    wxEntryCleanup();
    return rc;
}
