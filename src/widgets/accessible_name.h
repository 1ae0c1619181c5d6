#pragma once
/// Names for controls that have no label of their own, as screen readers announce them.

class wxString;
class wxWindow;

/// Gives the window the accessible name that assistive technology reads out.
void SetAccessibleName(wxWindow* window, const wxString& name);
/// The window's accessible name; empty when it has none.
wxString GetAccessibleName(wxWindow* window);
