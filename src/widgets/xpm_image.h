#pragma once
/// Pictures from XPM data, decoded once per process.

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>

/// Decodes XPM data with "#RRGGBB" and "None" colours directly; other data goes through the
/// toolkit's decoder. Transparent pixels become the image's mask. Invalid data gives an
/// image that is not Ok.
wxImage DecodeXpm(const char* const* xpm);

/// The bitmap of a static XPM array, decoded on first use and shared afterwards.
wxBitmap XpmBitmap(const char* const* xpm);

/// Width and height from the header of XPM data, without decoding it; 0 x 0 for null or
/// unreadable data.
wxSize XpmSize(const char* const* xpm);

/// The same as an icon; null data gives an icon that is not Ok.
wxIcon XpmIcon(const char* const* xpm);
