#pragma once
/// Command and window ids shared by the menus, the toolbar and the receive tick; the ids of
/// the serial panel's controls the window handles too come with the panel.

#include "panels/panel_ids.h"

enum {
    ID_QUIT = 6000,
    ID_NOTEBOOK = 6001,
    ID_OPEN = 6002,
    ID_CLOSE = 6003,
    ID_CONNECT = 6004,
    ID_HELP = 6005,
    ID_ABOUT = 6006,
    ID_SEND_FILE = 6008,
    ID_LOG = 6009,
    ID_SAVE = 6010,
    ID_VIEW_GROUP = 6011,
    ID_VIEW_HEX = 6012,
    ID_VIEW_ASCII = 6013,
    ID_PREFERENCES = 6015,
    ID_CONSOLE = 6016,
    ID_CLEAR = 6018,
    ID_RESET = 6022,
    ID_AUTOSCROLL = 6024,
    ID_TOOLBAR_TEXT = 6026,
    ID_TICK = 6027,
    ID_MACRO_FIRST = 6050, ///< the Macros menu's slot 1; slot n has ID_MACRO_FIRST + n - 1
    ID_MACRO_LAST = 6058,  ///< slot 9
    ID_EDIT_MACROS = 6059, ///< opens the settings dialog on the macros page
    ID_JOIN_CRLF = 6060,
    ID_TIMESTAMPS = 6061,
    ID_SHOW_SENT = 6091,    ///< the output view shows what was sent, marked apart
    ID_SAVE_TIMESTAMPS = 6062,
    ID_FIND_NEXT = 6063,
    ID_FIND_PREVIOUS = 6064,
    ID_STOP_POLLING = 6065, ///< ends the polling a macro with an interval started
    ID_CHART = 6066,        ///< shows or hides the chart of received numbers
    ID_CLEAR_CHART = 6067,
    ID_CHART_EVERY = 6090,  ///< the chart takes every line, not only the answers to polls
    ID_EXPORT_CHART = 6068, ///< writes the chart's points to a CSV file
    ID_NEW_TAB = 6069,      ///< opens a tab with a connection of its own
    ID_CLOSE_TAB = 6070,    ///< closes the shown tab and its connection
    ID_TAB_STRIP = 6071,    ///< the window's notebook of connection tabs
};
