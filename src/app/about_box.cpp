/*
 * Builds the text of the About window and shows it in a dialog that frees itself. The text is
 * assembled apart from the dialog, which takes it ready-made and only lays it out. Button, Return
 * and Esc all end in one close event, whose handler destroys the window.
 */
#include "app/about_box.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "widgets/accessible.h"

std::string FullPath(const std::string& path)
{
    // Empty and absolute paths come back unchanged, as does a relative one when the working
    // directory cannot be read.
    if (path.empty() || path[0] == '/')
        return path;
    char dir[PATH_MAX];
    if (!getcwd(dir, sizeof dir))
        return path;
    std::string full = dir;
    std::string rest = path;
    // Strips each leading "./": "././a.db" in /home/u gives /home/u/a.db. Any ".." or symbolic
    // link stays as written.
    while (rest.compare(0, 2, "./") == 0)
        rest.erase(0, 2);
    return full == "/" ? "/" + rest : full + "/" + rest;
}

wxString AboutText(const std::string& settings_path, bool gpib_looked_for,
                   const std::string& gpib_library)
{
    wxString text = "vantri " VANTRI_VERSION "\n"
                    "Test terminal for instruments on a serial line or a GPIB bus\n\n";
    text += "Settings file: " + wxString::FromUTF8(settings_path.c_str()) + "\n";
    // Tested before the name, which being empty would otherwise read as a failed search.
    if (!gpib_looked_for)
        text += "GPIB library: not looked for (started with -x)\n";
    else if (gpib_library.empty())
        text += "GPIB library: none found (libgpib.so.0 or libni4882.so)\n";
    else
        text += "GPIB library: " + wxString::FromUTF8(gpib_library.c_str()) + "\n";
    text += "\nLicence: none is stated in this copy (no licence file came with it).\n"
            "Built with " + wxString(wxVERSION_STRING) + " and SQLite.\n";
    return text;
}

AboutBox::AboutBox(wxWindow* parent, const wxString& text)
    : wxDialog(parent, wxID_ANY, "About vantri", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // A read-only field: the settings path can be selected and copied.
    auto* field = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxSize(520, 200),
                                 wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP | wxBORDER_NONE);
    SetAccessibleName(field, "About");
    field->SetBackgroundColour(GetBackgroundColour());
    sizer->Add(field, 1, wxEXPAND | wxALL, 10);
    auto* close = new wxButton(this, wxID_CLOSE, "&Close");
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    // Esc acts as a press of the Close button, so it takes the same path.
    SetEscapeId(wxID_CLOSE);
    close->SetDefault();
    // Return closes it too, though the text field has the keyboard (a text field does not
    // pass Return on to the default button).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // Other keys must be skipped, or selecting, copying and Esc would stop working.
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers())
            Close();
        else
            event.Skip();
    });
    sizer->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(sizer);
    // The default handling would only hide the dialog; Destroy() deletes it, so create it with
    // new.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
}
