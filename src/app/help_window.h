#pragma once
/// The manual, shown in a window of its own beside the main window.

#include <string>
#include <vector>

#include <wx/frame.h>

class wxTextCtrl;

/// Where the manual may be: the manual pages and the README files to try, in order. Next to
/// the program (a build tree) and in the installation it belongs to.
struct ManualPlaces {
    std::vector<std::string> pages;   ///< troff manual pages (.1 or .1.gz)
    std::vector<std::string> readmes; ///< plain text (README.md)
};

/// The places for the program at `program_path` (the running binary).
ManualPlaces ManualPlacesFor(const std::string& program_path);

/// The manual as plain text: the first page that `man` can format, else the first README
/// that can be read, else a note that says where the manual would be. `source` gets the
/// file shown (empty for the note).
std::string ManualText(const ManualPlaces& places, std::string* source = nullptr);

/// Removes the overstrikes ("b\bb", "_\bx") that formatters use for bold and underline.
std::string PlainText(const std::string& formatted);

/// A window that shows the manual; it does not block the main window. Esc closes it.
class HelpWindow : public wxFrame {
public:
    /// Title "Vantri Help"; `text` is what it shows.
    HelpWindow(wxWindow* parent, const wxString& text);

    wxTextCtrl* GetTextField() const { return field; }

private:
    wxTextCtrl* field = nullptr;
};
