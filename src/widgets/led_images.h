#pragma once
/// The four 16 x 16 XPM lamp pictures of the LED.

/// Grey lamp, switched off.
extern const char* const* const led_off_xpm;
/// Lit red lamp.
extern const char* const* const led_red_xpm;
/// Lit green lamp.
extern const char* const* const led_green_xpm;
/// Lit yellow lamp.
extern const char* const* const led_yellow_xpm;
