// Test entry point: starts wxWidgets for real windows (needs an X display; test.sh
// provides Xvfb), runs the tests, then shuts wx down.
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {
/// A toolkit assertion is a fault of the program: it fails the test that caused it
/// (in the real program it would stop everything with a dialog).
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "wx assertion failed in " << func.utf8_str() << ": " << cond.utf8_str() << " "
        << msg.utf8_str();
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start wxWidgets (is an X display there?)\n");
        return 1;
    }
    wxLog::SetActiveTarget(new wxLogStderr());
    wxSetAssertHandler(FailOnAssert);
    int rc = RUN_ALL_TESTS();
    wxEntryCleanup();
    return rc;
}
