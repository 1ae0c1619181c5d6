#pragma once
/// A top-level window and the window manager's frame around it (title bar, borders).

#include <wx/gdicmn.h>

class wxTopLevelWindow;

/// Makes the toolkit's window before its first show. Shown unmade, the toolkit first waits
/// for the window manager to say how wide its frame is, and meanwhile lays the window out
/// at a few pixels (every control squeezed below its least size, which GTK complains of on
/// standard error) and forgets where the window was to go.
void PrepareFirstShow(wxTopLevelWindow* window);

/// The window's size without the window manager's frame: what a size set before the first
/// show means, so the one to store for the next start.
wxSize SizeWithinFrame(wxTopLevelWindow* window);
