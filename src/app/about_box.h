#pragma once
/// The About window: version, settings file, GPIB library and licence.

#include <string>

#include <wx/dialog.h>

/// The lines the About window shows: the name and version, the settings file in use (its
/// full path), the GPIB library found (`gpib_library` empty: none; `gpib_looked_for`
/// false: not looked for) and the licence.
wxString AboutText(const std::string& settings_path, bool gpib_looked_for,
                   const std::string& gpib_library);

/// The settings file's full path (a relative name is taken from the working directory).
std::string FullPath(const std::string& path);

/// A window with the About text and a Close button; it does not block the main window.
/// Return and Esc close it.
class AboutBox : public wxDialog {
public:
    AboutBox(wxWindow* parent, const wxString& text);
};
