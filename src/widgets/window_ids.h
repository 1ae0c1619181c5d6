#pragma once
/// Every window id the program gives, in one place and in named ranges: the ids of one
/// window's controls never meet another's, so that an event that travels up the window
/// tree reaches only the handlers meant for it.

/// The ranges.
enum {
    ID_STATUS_BAR_FIRST = 5100, ///< the status bar's controls
    ID_STATUS_BAR_LAST = 5199,
    ID_COMMAND_FIRST = 6000,    ///< the main window's commands (menus, tools, tick), and the
                                ///< serial panel's controls whose events it handles too
    ID_COMMAND_LAST = 6199,
    ID_GPIB_PANEL_FIRST = 6200, ///< the GPIB panel's controls, which it handles itself
    ID_GPIB_PANEL_LAST = 6299,
    ID_CHART_PANE_FIRST = 6300, ///< the chart pane's controls
    ID_CHART_PANE_LAST = 6399,
    ID_PAGE_CONTROLS_FIRST = 10001, ///< the settings pages' controls (each page its own)
};

/// The status bar's controls.
enum {
    ID_LOG_BUTTON = 5101, ///< "Start Log"/"Stop Log"; issues ID_LOG
};

/// The main window's commands.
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

/// The serial panel's controls whose events the main window handles as well (the DTR and
/// RTS buttons share their ids with the Extras menu's toggles): they lie among the commands.
enum {
    ID_EOS = 6019,         ///< "EOS is" choice
    ID_INPUT_MODE = 6020,  ///< "Input is" choice
    ID_TOGGLE_RTS = 6028,  ///< "RTS" button
    ID_TOGGLE_DTR = 6029,  ///< "DTR" button
    ID_BAUDRATE = 6037,    ///< baud rate choice
    ID_RECONNECT = 6038,   ///< "Reconnect" check box
};

/// The GPIB panel's controls.
enum {
    ID_AUTO_READ = 6200,     ///< "Auto read" check box
    ID_READ = 6201,          ///< "Read" button
    ID_SERIAL_POLL = 6202,   ///< "Serial poll" button
    ID_EVENT_STATUS = 6203,  ///< "*ESR?" button
    ID_DEVICE_CLEAR = 6204,  ///< "Device Clear" button
    ID_TRIGGER = 6205,       ///< "Trigger" button
    ID_GO_LOCAL = 6206,      ///< "Go To Local" button
    ID_FIND = 6207,          ///< "Find instruments" button
    ID_FOUND = 6208,         ///< the choice of instruments found
};

/// The chart pane's controls.
enum {
    ID_CHART_PICK = ID_CHART_PANE_FIRST, ///< "Every number", "First number only", "Field N"
    ID_CHART_FIELD,                      ///< N of "Field N"
    ID_CHART_FOLLOW,                     ///< "Follow newest"
    ID_CHART_CLEAR,                      ///< "Clear chart"
};

namespace window_ids {
/// True when no two of `ids` are equal.
template <int N>
constexpr bool AllDifferent(const int (&ids)[N])
{
    for (int i = 0; i < N; ++i)
        for (int j = i + 1; j < N; ++j)
            if (ids[i] == ids[j])
                return false;
    return true;
}
/// True when every one of `ids` lies in [first, last].
template <int N>
constexpr bool Within(const int (&ids)[N], int first, int last)
{
    for (int i = 0; i < N; ++i)
        if (ids[i] < first || ids[i] > last)
            return false;
    return true;
}
constexpr int commands[] = {ID_QUIT, ID_NOTEBOOK, ID_OPEN, ID_CLOSE, ID_CONNECT, ID_HELP, ID_ABOUT, ID_SEND_FILE, ID_LOG, ID_SAVE, ID_VIEW_GROUP, ID_VIEW_HEX, ID_VIEW_ASCII, ID_PREFERENCES, ID_CONSOLE, ID_CLEAR, ID_RESET, ID_AUTOSCROLL, ID_TOOLBAR_TEXT, ID_TICK, ID_MACRO_FIRST, ID_MACRO_LAST, ID_EDIT_MACROS, ID_JOIN_CRLF, ID_TIMESTAMPS, ID_SHOW_SENT, ID_SAVE_TIMESTAMPS, ID_FIND_NEXT, ID_FIND_PREVIOUS, ID_STOP_POLLING, ID_CHART, ID_CLEAR_CHART, ID_CHART_EVERY, ID_EXPORT_CHART, ID_NEW_TAB, ID_CLOSE_TAB, ID_TAB_STRIP, ID_EOS, ID_INPUT_MODE, ID_TOGGLE_RTS, ID_TOGGLE_DTR, ID_BAUDRATE, ID_RECONNECT};
constexpr int gpib_panel[] = {ID_AUTO_READ, ID_READ, ID_SERIAL_POLL, ID_EVENT_STATUS, ID_DEVICE_CLEAR, ID_TRIGGER, ID_GO_LOCAL, ID_FIND, ID_FOUND};
constexpr int chart_pane[] = {ID_CHART_PICK, ID_CHART_FIELD, ID_CHART_FOLLOW, ID_CHART_CLEAR};
constexpr int status_bar[] = {ID_LOG_BUTTON};
} // namespace window_ids

static_assert(window_ids::AllDifferent(window_ids::commands), "two commands share an id");
static_assert(window_ids::Within(window_ids::commands, ID_COMMAND_FIRST, ID_COMMAND_LAST),
              "a command id lies outside its range");
static_assert(window_ids::AllDifferent(window_ids::gpib_panel), "two GPIB controls share an id");
static_assert(window_ids::Within(window_ids::gpib_panel, ID_GPIB_PANEL_FIRST, ID_GPIB_PANEL_LAST),
              "a GPIB panel id lies outside its range");
static_assert(window_ids::Within(window_ids::chart_pane, ID_CHART_PANE_FIRST, ID_CHART_PANE_LAST),
              "a chart pane id lies outside its range");
static_assert(window_ids::Within(window_ids::status_bar, ID_STATUS_BAR_FIRST, ID_STATUS_BAR_LAST),
              "a status bar id lies outside its range");
