#pragma once
/// The 48 x 48 pictures (images/*.xpm) of the settings pages in the page bar.

/// A screen with a red plug: the serial connection page.
extern const char* const* const rs232_page_xpm;
/// The letters GPIB under a blue emblem: the GPIB connection page.
extern const char* const* const gpib_page_xpm;
/// A drive with a green arrow pointing down: the data logging page.
extern const char* const* const logging_page_xpm;
/// A painter's palette: the hex colour page.
extern const char* const* const colors_page_xpm;
