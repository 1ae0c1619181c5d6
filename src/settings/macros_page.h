#pragma once
/// The settings page of the macros: nine named lines sent with Ctrl+1 to Ctrl+9, once or
/// at an interval.

#include "model/macro.h"
#include "settings/outbar_panel.h"

struct SetupRecord;
class wxSizer;

/// Id of the name field of macro slot 0; slot i has its name at kMacroFirstFieldId + 2 i and
/// its text right after it.
constexpr int kMacroFirstFieldId = kPageFirstControlId;

/// Window id of the name field of macro slot `index` (0 based).
constexpr int MacroNameId(int index) { return kMacroFirstFieldId + 2 * index; }
/// Window id of the text field of macro slot `index` (0 based).
constexpr int MacroTextId(int index) { return kMacroFirstFieldId + 2 * index + 1; }
/// Window id of the polling interval of macro slot `index` (0 based), after all names and texts.
constexpr int MacroEveryId(int index) { return kMacroFirstFieldId + 2 * kMacroCount + index; }

/// Edits the macro slots of the settings record.
class macros : public wxOutbarPanel {
public:
    macros(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
           const wxSize& size = wxDefaultSize);

    /// Shows the record's macros.
    void LoadSettings(const SetupRecord& setup);
    /// Writes the fields, as typed, into the record; always true.
    bool StoreSettings(SetupRecord& setup);
};

/// Creates the macros page's labels and fields on parent and returns the top sizer;
/// installs it on parent when setSizer, and fits parent to it when fit as well.
wxSizer* BuildMacrosPage(wxWindow* parent, bool fit, bool setSizer);
