#pragma once
/// The settings page of the hex colour rules: four range rules and the "Rest" rule.

#include "model/colour_rule.h"
#include "model/setup.h"
#include "settings/outbar_panel.h"

/// Ids of the colour page: rule k (1 to 4) has its check box at
/// ID_COLOUR_RULE1 + 4 (k - 1), then its first and last spin controls and its colour choice.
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
    /// colour, "Rest" only its enabled bit and colour (its range stays).
    bool ColoursFromPage(ColourRule (&rules)[kColourRuleCount]);
};
