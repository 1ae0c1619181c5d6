#pragma once
/// The application object: scans the command line and opens the main window.

#include <wx/app.h>

class MyApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
    /// Left to right, as the program's English texts read (asking the locale instead builds
    /// the toolkit's whole table of languages while the window is made).
    wxLayoutDirection GetLayoutDirection() const override { return wxLayout_LeftToRight; }
};

wxDECLARE_APP(MyApp);
