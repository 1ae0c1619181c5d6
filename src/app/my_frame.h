#pragma once
/// The main window: loads the settings at start and writes them back on close.

#include <wx/frame.h>

class MyFrame : public wxFrame {
public:
    MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size);

private:
    void OnCloseWindow(wxCloseEvent& event);

    bool gpib_present = false;

    wxDECLARE_EVENT_TABLE();
};
