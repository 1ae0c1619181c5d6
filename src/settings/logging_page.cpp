/*
 * Builds the data log page and copies the log file name and the amount of received data kept in
 * memory between its controls and a setup record. Controls are found by id when needed, and a
 * missing one is skipped. Browse asks through the replaceable function log_file_chooser and
 * changes only the text field; the record changes when StoreSettings runs.
 */
#include "settings/logging_page.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "model/setup.h"

namespace {
/// The toolkit's save-file chooser.
wxString ChooseLogFile(wxWindow* parent, const wxString& current)
{
    // Splits the current name so that the chooser opens in its folder with the file name filled
    // in.
    wxFileName name(current);
    wxFileDialog chooser(parent, "Data log file", name.GetPath(), name.GetFullName(),
                         "Data files (*.dat)|*.dat|All files (*)|*", wxFD_SAVE);
    // OnBrowse takes the empty string as cancelled and leaves the field alone.
    if (chooser.ShowModal() != wxID_OK)
        return wxString();
    return chooser.GetPath();
}
} // namespace

// Must hold a callable whenever Browse can be pressed: calling an empty std::function throws
// std::bad_function_call.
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
    // The spin control limits what can be shown, and StoreSettings writes back what it shows;
    // unlike the GPIB address, a value outside the range is not kept aside.
    if (auto* keep = dynamic_cast<wxSpinCtrl*>(FindWindow(ID_KEEP_MIB)))
        keep->SetValue(setup.keepmib);
}

bool logging::StoreSettings(SetupRecord& setup)
{
    if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(ID_LOGFILE_TEXT)))
        setup.logfile = text->GetValue().ToStdString();
    if (auto* keep = dynamic_cast<wxSpinCtrl*>(FindWindow(ID_KEEP_MIB)))
        setup.keepmib = keep->GetValue();
    return true;
}

void logging::OnBrowse(wxCommandEvent& event)
{
    auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(ID_LOGFILE_TEXT));
    if (!text)
        return;
    // Passes the text as it stands in the field, so an unsaved edit is the chooser's starting
    // point.
    wxString chosen = log_file_chooser(this, text->GetValue());
    if (chosen.empty())
        return;
    text->SetValue(chosen);
    // Leaves the keyboard in the field, so the chosen name can be edited at once.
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

    // What a long session holds: every byte stays (older ones in a file of the cache
    // folder), only the newest this many stay in memory.
    auto* keep = new wxBoxSizer(wxHORIZONTAL);
    keep->Add(new wxStaticText(parent, kPageLabelId, "Received data kept in memory"), 0,
              wxALIGN_CENTER | wxALL, 5);
    // 256 is only the starting value until LoadSettings sets the record's; the limits come from
    // the model's constants.
    auto* mib = new wxSpinCtrl(parent, ID_KEEP_MIB, "256", wxDefaultPosition, wxDefaultSize,
                               wxSP_ARROW_KEYS, kMinKeepMib, kMaxKeepMib, 256, "keep");
    mib->SetToolTip("The newest data of each tab stays in memory; older data waits in a file "
                    "in the cache folder, and scrolling, search, copy and Save as still "
                    "reach all of it");
    keep->Add(mib, 0, wxALIGN_CENTER | wxALL, 0);
    keep->Add(new wxStaticText(parent, kPageLabelId, "MiB per tab"), 0, wxALIGN_CENTER | wxALL, 5);
    top->Add(keep, 0, wxALIGN_CENTER | wxALL, 5);

    return InstallPageSizer(parent, top, fit, setSizer);
}
