#pragma once
/// The file commands: send a file to the device, save what the output view holds (all of
/// it, the selection, or with arrival times), and log received data to a file.

#include <cstdint>
#include <functional>
#include <string>

#include <wx/string.h>

class Connection;
class ReplacingFile;
class ConnectionTab;
class wxDView;
class wxCommandEvent;

/// Asks the user for a file: message, default folder, default file, default extension,
/// wildcard and wxFD_ flags; empty when cancelled.
using FileSelector = std::function<wxString(const wxString&, const wxString&, const wxString&,
                                            const wxString&, const wxString&, int)>;

/// The file dialog of the toolkit.
wxString AskForFile(const wxString& message, const wxString& folder, const wxString& file,
                    const wxString& ext, const wxString& wildcard, int flags);

class FileCommands {
public:
    explicit FileCommands(ConnectionTab& tab) : tab(tab) {}

    /// Puts another file dialog in place of the toolkit's (tests answer it themselves).
    void SetFileSelector(FileSelector selector) { file_selector = std::move(selector); }
    /// Last file chosen for sending (the next send dialog's default).
    const std::string& GetLastSendFile() const { return last_send_file; }

    /// Sends a file to the open device with a progress dialog; -1 when it cannot be opened.
    int SendFile(const std::string& path);
    /// Saves every byte the output view holds: 0 done, -1 no path, -2 cannot create, -3 write failed.
    int SaveOutput(const std::string& path);
    /// Saves the bytes [start, end) the output view holds; results as above.
    int SaveOutput(const std::string& path, uint64_t start, uint64_t end);
    /// Saves what the view holds with each line's arrival time before it; results as above.
    int SaveWithTimestamps(const std::string& path);
    /// Opens a file to save into (written beside the target, which it replaces once complete);
    /// false after saying why in the message line (the running log's own file, or what the
    /// system said).
    bool OpenSaveTarget(const std::string& path, ReplacingFile& file);
    /// Writes the chart's points as CSV (a time column, then a column per series), replacing
    /// the file only when complete: 0 done, -1 no path, -2 cannot create, -3 write failed
    /// (said in the message line).
    int ExportChart(const std::string& path);
    /// Takes written bytes; false stops the writer.
    using ByteSink = std::function<bool(const char*, size_t)>;
    /// Writes what `produce` gives into a file that replaces `path` only when complete; a
    /// failure is said with `failed_format` (name, reason, `kept_text` when the old file stays).
    int WriteReplacing(const std::string& path, const char* failed_format, const char* kept_text,
                       const std::function<bool(const ByteSink&)>& produce);
    /// Asks for a file and starts logging into it: 0 started, 1 cancelled, 2 cannot open.
    int StartLog();
    /// Closes the log: the close result, or 1 when no log runs.
    int StopLog();
    /// Makes the log lamp, the log button and the menu item show whether a log runs.
    void ShowLogState();
    /// Says why the log ended when a write failed (on whichever thread it was written).
    void CheckLog();

    void OnSendFile(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnLog(wxCommandEvent& event);
    void OnSaveSelection(wxCommandEvent& event);
    void OnSaveTimestamps(wxCommandEvent& event);
    /// File › Export chart data...
    void OnExportChart(wxCommandEvent& event);

private:
    Connection& connection();
    wxDView* view();

    ConnectionTab& tab;
    FileSelector file_selector = AskForFile;
    std::string last_send_file; ///< the next send dialog's default
};
