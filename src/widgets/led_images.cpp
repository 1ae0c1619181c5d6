// 16 x 16 lamp pictures of the LED: off (grey) and lit red, green and yellow.
#include "widgets/led_images.h"

namespace pictures {
#include "images/led_green.xpm"
#include "images/led_off.xpm"
#include "images/led_red.xpm"
#include "images/led_yellow.xpm"
}  // namespace pictures

const char* const* const led_off_xpm = pictures::led_off_xpm;
const char* const* const led_red_xpm = pictures::led_red_xpm;
const char* const* const led_green_xpm = pictures::led_green_xpm;
const char* const* const led_yellow_xpm = pictures::led_yellow_xpm;
