#pragma once
/// The settings page of the hex colour rules: four range rules and the "Rest" rule.

#include <string>

#include <wx/string.h>

#include "model/colour_rule.h"
#include "model/setup.h"
#include "settings/outbar_panel.h"

class wxStaticText;

/// Ids of the colour page: rule k (1 to 4) has its check box at
/// ID_COLOUR_RULE1 + 4 (k - 1), then its first and last byte fields and its colour choice.
enum {
    ID_COLOUR_RULE1 = kPageFirstControlId,
    ID_COLOUR_REST_CHECK = kPageFirstControlId + 16, ///< 10017
    ID_COLOUR_REST_CHOICE,                           ///< 10018
};

/// Edits the five colour rule words c1 to c5 of the settings record.
class colors : public wxOutbarPanel {
public:
    colors(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
           const wxSize& size = wxDefaultSize);

    /// Sets the controls from the record's rules; always true.
    bool ColoursToPage(const SetupRecord& setup) { return ColoursToPage(setup.c); }
    /// Writes the controls into the record's rules, changing only the bits they show; always
    /// true.
    bool ColoursFromPage(SetupRecord& setup) { return ColoursFromPage(setup.c); }

    /// Sets the controls from five rule words.
    bool ColoursToPage(const ColourRule (&rules)[kColourRuleCount]);
    /// Writes the controls into five rule words: rules 1 to 4 take enabled bit, range and
    /// colour, "Rest" only its enabled bit and colour (its range stays). A byte field that
    /// holds no byte keeps its value in the word.
    bool ColoursFromPage(ColourRule (&rules)[kColourRuleCount]);
    /// Checks the typed bytes: true when the page can be stored as it is; else false, with
    /// the first reason shown on the page (also shown while typing).
    bool CheckInput();
    /// The reason shown on the page, empty while the input is good.
    wxString GetProblem() const;

private:
    wxStaticText* problem = nullptr; ///< why the input cannot be stored, wrapped to the page
    wxString problemText;            ///< the reason as one line
};

/// Reads a byte typed in a rule field: decimal ("48"), or hexadecimal after 0x ("0x30") or
/// before h ("30h"), blanks around allowed, 0 to 255. True with the byte in `value`; false
/// with the reason in `why`.
bool ParseRuleByte(const std::string& text, int* value, std::string* why);
/// A byte as the rule fields show it: hexadecimal after 0x ("0x30").
wxString RuleByteText(int value);
