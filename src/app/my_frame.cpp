#include "app/my_frame.h"

#include <sys/stat.h>

#include <wx/settings.h>

#include "app/options.h"
#include "app/settings_store.h"
#include "app/setup.h"

namespace {
/// True when a file (not a directory) of that name exists.
bool SettingsFileExists(const std::string& name)
{
    struct stat st;
    return !name.empty() && stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
} // namespace

wxBEGIN_EVENT_TABLE(MyFrame, wxFrame)
    EVT_CLOSE(MyFrame::OnCloseWindow)
wxEND_EVENT_TABLE()

MyFrame::MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size,
              wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN, "frame")
{
    if (SettingsFileExists(settings_file)) {
        LoadSettingsFile(settings_file, Setup);
    } else {
        GetPosition(&Setup.xpos, &Setup.ypos);
        GetSize(&Setup.width, &Setup.height);
        CreateSettingsFile(settings_file, Setup);
    }
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SetSize(Setup.xpos, Setup.ypos, Setup.width < 600 ? 600 : Setup.width, Setup.height);
}

void MyFrame::OnCloseWindow(wxCloseEvent& event)
{
    GetPosition(&Setup.xpos, &Setup.ypos);
    GetSize(&Setup.width, &Setup.height);
    SaveSettingsFile(settings_file, Setup);
    event.Skip();
}
