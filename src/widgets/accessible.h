#pragma once
/// What self-drawn controls tell screen readers and other assistive tools about themselves.
/// Where the toolkit offers no way to say it, these calls do nothing.

#include <functional>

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
/// Gives the window one action that assistive tools can run by its name (a button's
/// "click"). `action` runs once the tool's call has returned, so that a command opening a
/// modal dialog does not hold up the tool; not at all when the window is gone by then. An
/// empty `action` takes the action away. False when the window cannot carry one (its
/// accessible object was made before the first call of these functions, or the toolkit has
/// no way).
bool SetAccessibleAction(wxWindow* window, const wxString& name, std::function<void()> action);
