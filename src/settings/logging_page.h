#pragma once
/// The settings page of the data log: the default file the log dialog offers.

#include <functional>

#include "settings/outbar_panel.h"

struct SetupRecord;
class wxSizer;

/// Ids of the logging page's controls.
enum {
    ID_LOGFILE_TEXT = kPageFirstControlId, ///< the file name field
    ID_LOGFILE_BROWSE,                     ///< "Browse" opens a save-file chooser
    ID_KEEP_MIB,                           ///< MiB of received data kept in memory
};

/// Asks for a log file to write, starting from the current name; empty when cancelled.
/// Tests put their own answerer here.
using LogFileChooser = std::function<wxString(wxWindow* parent, const wxString& current)>;
extern LogFileChooser log_file_chooser;

/// Edits `logfile` of the settings record.
class logging : public wxOutbarPanel {
public:
    logging(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
            const wxSize& size = wxDefaultSize);

    /// Shows the record's log file name.
    void LoadSettings(const SetupRecord& setup);
    /// Writes the field's text, as typed, into the record; always true.
    bool StoreSettings(SetupRecord& setup);

private:
    void OnBrowse(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

/// Creates the logging page's controls on parent and returns its top sizer; installs it on
/// parent when setSizer, and fits parent to it when fit as well.
wxSizer* BuildLoggingPage(wxWindow* parent, bool fit, bool setSizer);
