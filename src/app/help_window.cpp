/*
 * Finds the program's manual, turns it into plain text and shows it in a window. ManualPlacesFor
 * derives the candidate paths from where the program lies, and ManualText tries them in order:
 * manual pages formatted by man, then README files, then a fixed notice. HelpWindow takes the
 * finished text and does no searching of its own.
 */
#include "app/help_window.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "widgets/accessible.h"

namespace {
// stat follows symbolic links, so a link to a regular file counts, while a folder or a missing
// path does not.
bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// The path in single quotes for the shell.
std::string Quoted(const std::string& path)
{
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

/// What `man` makes of a page file, 80 columns wide; empty when it cannot.
std::string FormatPage(const std::string& page)
{
    const std::string command =
        "MANWIDTH=80 MAN_KEEP_FORMATTING= man -l -P cat " + Quoted(page) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::string();
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // The exit status is known only after pclose. On failure even partial output is dropped, and
    // the empty result sends ManualText to the next place.
    return pclose(pipe) == 0 ? PlainText(out) : std::string();
}
} // namespace

ManualPlaces ManualPlacesFor(const std::string& program_path)
{
    const size_t slash = program_path.rfind('/');
    // "/usr/bin/vantri" gives "/usr/bin"; a bare name gives the current folder.
    const std::string dir = slash == std::string::npos ? "." : program_path.substr(0, slash);
    ManualPlaces places;
    // The build tree keeps the compressed page beside the program; an installation under
    // a prefix keeps it in share/man/man1 and the README in share/doc/vantri.
    places.pages = {dir + "/vantri.1.gz", dir + "/../share/man/man1/vantri.1.gz",
                    dir + "/../share/man/man1/vantri.1"};
    places.readmes = {dir + "/../share/doc/vantri/README.md", dir + "/../README.md"};
    return places;
}

std::string PlainText(const std::string& formatted)
{
    std::string out;
    out.reserve(formatted.size());
    for (char c : formatted) {
        // Formatted pages print bold as a letter, a backspace and the letter again, and underline
        // as an underscore, a backspace and the letter. Both shrink to the one letter.
        if (c == '\b') {
            if (!out.empty())
                out.pop_back(); // the next character stands in its place
            continue;
        }
        out += c;
    }
    return out;
}

std::string ManualText(const ManualPlaces& places, std::string* source)
{
    for (const std::string& page : places.pages) {
        if (!IsFile(page))
            continue;
        std::string text = FormatPage(page);
        if (!text.empty()) {
            if (source)
                *source = page;
            return text;
        }
    }
    for (const std::string& readme : places.readmes) {
        if (!IsFile(readme))
            continue;
        std::ifstream in(readme, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (in && !text.str().empty()) {
            if (source)
                *source = readme;
            return text.str();
        }
    }
    // An empty source tells the caller that the text is only the notice.
    if (source)
        source->clear();
    return "The manual of vantri is not installed with this copy.\n\n"
           "It is the manual page vantri(1) (\"man vantri\") and the README of the source.\n";
}

HelpWindow::HelpWindow(wxWindow* parent, const wxString& text)
    : wxFrame(parent, wxID_ANY, "Vantri Help", wxDefaultPosition, wxSize(700, 600),
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Without wrapping, the layout of the page survives in a narrow window; the fixed-width font
    // keeps its columns aligned.
    field = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                           wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxTE_DONTWRAP);
    field->SetFont(wxFont(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    SetAccessibleName(field, "Manual");
    sizer->Add(field, 1, wxEXPAND, 0);
    auto* close = new wxButton(this, wxID_CLOSE, "&Close");
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    sizer->Add(close, 0, wxALIGN_RIGHT | wxALL, 6);
    SetSizer(sizer);
    field->SetInsertionPoint(0);
    // Esc closes it, as it closes a dialog, whichever control has the keyboard.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Other keys must be skipped, or the controls would not receive them.
        if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers())
            Close();
        else
            event.Skip();
    });
}
