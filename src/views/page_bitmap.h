#pragma once
/// Moves the rows of a drawn page within its bitmap: a page that scrolls by whole rows keeps
/// what it drew without a second bitmap and a copy through two device contexts.

class wxBitmap;
class wxColour;

/// Moves the `height` pixel rows that start at row `from` to the top of `bitmap` and fills
/// everything below them with `background`; false when the bitmap's pixels cannot be reached
/// this way (nothing changed then).
bool MoveRowsToTop(wxBitmap& bitmap, int from, int height, const wxColour& background);
