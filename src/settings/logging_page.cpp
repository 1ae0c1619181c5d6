#include "settings/logging_page.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "model/setup.h"

namespace {
/// The toolkit's save-file chooser.
wxString ChooseLogFile(wxWindow* parent, const wxString& current)
{
    wxFileName name(current);
    wxFileDialog chooser(parent, "Data log file", name.GetPath(), name.GetFullName(),
                         "Data files (*.dat)|*.dat|All files (*)|*", wxFD_SAVE);
    if (chooser.ShowModal() != wxID_OK)
        return wxString();
    return chooser.GetPath();
}
} // namespace

LogFileChooser log_file_chooser = ChooseLogFile;

wxBEGIN_EVENT_TABLE(logging, wxOutbarPanel)
    EVT_BUTTON(ID_LOGFILE_BROWSE, logging::OnBrowse)
wxEND_EVENT_TABLE()

logging::logging(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxOutbarPanel(parent, id, pos, size)
{
    BuildLoggingPage(this, true, true);
}

void logging::LoadSettings(const SetupRecord& setup)
{
    if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(ID_LOGFILE_TEXT)))
        text->SetValue(wxString(setup.logfile));
}

bool logging::StoreSettings(SetupRecord& setup)
{
    if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(ID_LOGFILE_TEXT)))
        setup.logfile = text->GetValue().ToStdString();
    return true;
}

void logging::OnBrowse(wxCommandEvent& event)
{
    auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(ID_LOGFILE_TEXT));
    if (!text)
        return;
    wxString chosen = log_file_chooser(this, text->GetValue());
    if (chosen.empty())
        return;
    text->SetValue(chosen);
    text->SetFocus();
}

wxSizer* BuildLoggingPage(wxWindow* parent, bool fit, bool setSizer)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(parent, kPageLabelId,
                              "Default destination file for saving received data"),
             0, wxALIGN_CENTER | wxALL, 5);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(parent, kPageLabelId, "Data logfile"), 0,
             wxALIGN_CENTER | wxALL, 5);
    row->Add(new wxTextCtrl(parent, ID_LOGFILE_TEXT, "", wxDefaultPosition, wxSize(160, -1), 0,
                            wxDefaultValidator, "text"),
             0, wxALIGN_CENTER | wxALL, 0);
    row->Add(new wxButton(parent, ID_LOGFILE_BROWSE, "Browse", wxDefaultPosition,
                          wxDefaultSize, 0, wxDefaultValidator, "button"),
             0, wxALIGN_CENTER | wxALL, 5);
    top->Add(row, 0, wxALIGN_CENTER | wxALL, 5);

    return InstallPageSizer(parent, top, fit, setSizer);
}
