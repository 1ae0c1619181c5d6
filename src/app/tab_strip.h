#pragma once
/// What the toolkit's notebook does not offer for the window's tab strip: hiding the strip
/// while it holds one tab, and a tooltip per tab.

#include <cstddef>

class wxNotebook;
class wxString;

/// Shows the notebook's tabs (and its border), or only the page.
void ShowTabStrip(wxNotebook* notebook, bool show);
/// Gives the tab of page `page` the tooltip `tip`.
void SetTabTip(wxNotebook* notebook, size_t page, const wxString& tip);
