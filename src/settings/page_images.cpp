// 48 x 48 pictures of the settings pages, for the settings dialog's page bar.
#include "settings/page_images.h"

namespace pictures {
#include "images/colors_page.xpm"
#include "images/gpib_page.xpm"
#include "images/logging_page.xpm"
#include "images/rs232_page.xpm"
}  // namespace pictures

const char* const* const rs232_page_xpm = pictures::rs232_page_xpm;
const char* const* const gpib_page_xpm = pictures::gpib_page_xpm;
const char* const* const logging_page_xpm = pictures::logging_page_xpm;
const char* const* const colors_page_xpm = pictures::colors_page_xpm;
