// 32 x 32 pictures of the main window's tools and the program icon (images/*.xpm).
#include "widgets/tool_images.h"

namespace {
#include "images/ascii.xpm"
#include "images/ascii_disabled.xpm"
#include "images/clear.xpm"
#include "images/clear_disabled.xpm"
#include "images/connect.xpm"
#include "images/connect_disabled.xpm"
#include "images/connect_pressed.xpm"
#include "images/hex.xpm"
#include "images/hex_disabled.xpm"
#include "images/open.xpm"
#include "images/open_disabled.xpm"
#include "images/quit.xpm"
#include "images/quit_disabled.xpm"
#include "images/reset.xpm"
#include "images/reset_disabled.xpm"
#include "images/save.xpm"
#include "images/save_disabled.xpm"
#include "images/scroll.xpm"
#include "images/scroll_disabled.xpm"
#include "images/settings.xpm"
#include "images/settings_disabled.xpm"
}  // namespace

namespace pictures {
#include "images/vantri.xpm"
}  // namespace pictures

// The array sits in a namespace of its own because this pointer has the same name: included at
// file level, the two would clash. A const pointer at namespace scope is local to its file unless
// an extern declaration comes before it.
const char* const* const vantri_xpm = pictures::vantri_xpm;

// The braces are filled by position: the normal picture first, the pressed one third, the disabled
// one fourth. The second place is null for every tool here. The arrays last as long as the program
// runs.
ToolImages GetToolImages(int id)
{
    switch (id) {
    case TOOL_QUIT:
        return {quit_xpm, nullptr, nullptr, quit_disabled_xpm};
    case TOOL_CONNECT:
        // The one tool with a pressed picture; the others pass null in that place.
        return {connect_xpm, nullptr, connect_pressed_xpm, connect_disabled_xpm};
    case TOOL_OPEN:
        return {open_xpm, nullptr, nullptr, open_disabled_xpm};
    case TOOL_SAVE:
        return {save_xpm, nullptr, nullptr, save_disabled_xpm};
    case TOOL_HEX:
        return {hex_xpm, nullptr, nullptr, hex_disabled_xpm};
    case TOOL_ASCII:
        return {ascii_xpm, nullptr, nullptr, ascii_disabled_xpm};
    case TOOL_SETTINGS:
        return {settings_xpm, nullptr, nullptr, settings_disabled_xpm};
    case TOOL_CLEAR:
        return {clear_xpm, nullptr, nullptr, clear_disabled_xpm};
    case TOOL_RESET:
        return {reset_xpm, nullptr, nullptr, reset_disabled_xpm};
    case TOOL_SCROLL:
        return {scroll_xpm, nullptr, nullptr, scroll_disabled_xpm};
    // An id without a case gets an empty set instead of an error, so a new tool needs its own case
    // as well as its pictures included above.
    default:
        return {};
    }
}
