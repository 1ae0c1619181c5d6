#pragma once
/// The application object: scans the command line and opens the main window.

#include <wx/app.h>

class MyApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(MyApp);
