#pragma once
/// What self-drawn controls tell screen readers and other assistive tools about themselves.
/// Where the toolkit offers no way to say it, these calls do nothing.

#include <wx/string.h>

class wxWindow;

/// Kinds of self-drawn control, as assistive tools name them.
enum class AccessibleRole {
    push_button,    ///< a button that runs a command
    toggle_button,  ///< a button that stays down while on
    radio_button,   ///< one of a group of buttons of which one is down
    separator,      ///< a divider between groups of buttons
    lamp,           ///< a small light that shows a state
    page_tab,       ///< the entry that shows one page of a dialog
    page_tab_list,  ///< the column of page entries
    text,           ///< text that can be read but not edited
    chart,          ///< a drawing of values, such as a plot
};

/// Sets the window's role.
void SetAccessibleRole(wxWindow* window, AccessibleRole role);
/// Sets the name a screen reader gives the window (its label or tooltip, or a name for a
/// control that has no label of its own).
void SetAccessibleName(wxWindow* window, const wxString& name);
/// The window's accessible name; empty when it has none.
wxString GetAccessibleName(wxWindow* window);
/// Sets the window's longer description (a lamp's state, the text a view shows).
void SetAccessibleDescription(wxWindow* window, const wxString& description);
