#pragma once
/// The settings record: one row of the settings file, shared by the whole program.

#include <string>
#include <vector>

#include "io/gpib_settings.h"
#include "io/input_mode.h"
#include "io/serial_settings.h"
#include "model/colour_rule.h"
#include "model/macro.h"

/// The range of the received data a tab keeps in memory, in MiB.
constexpr int kMinKeepMib = 16;
constexpr int kMaxKeepMib = 65536;

struct SetupRecord {
    SetupRecord();

    std::string winport = "com1";   ///< serial port device name
    SerialSettings serial;          ///< line parameters for the serial open
    int eos = 0;                    ///< serial end-of-string choice
    InputMode term = InputMode::Cooked; ///< serial input mode (stored as 0, 1, 2)
    GpibSettings gpib;              ///< GPIB device parameters
    int page = 0;                   ///< selected control panel page (not stored)
    std::string logfile = "log.dat";///< data log name on the logging page (not stored)
    bool connect = false;           ///< connection was open at the last close
    bool refresh = true;            ///< autoscroll of the output view
    int viewas = 0;                 ///< 0 ASCII view, 1 hex view
    int sashpos = -1;               ///< splitter sash position, <= 0 keeps the default
    int xpos = 0, ypos = 0, width = 0, height = 0; ///< main window rectangle
    bool tbtext = true;             ///< toolbar tools show their labels
    bool joincrlf = true;           ///< the text view ends one row at CR LF and LF CR
    bool timestamps = false;        ///< the view shows arrival times
    ColourRule c[5];                ///< colour rules c1..c5, consecutive
    Macro macros[kMacroCount];      ///< the macro slots, in their own table of the file
    bool reconnect = false;         ///< reopen a lost serial port when it comes back
    int connpage = 0;               ///< page whose connection `connect` reopens: 0 serial, 1 GPIB
    bool chart = false;             ///< the chart of received numbers is shown
    std::vector<std::string> history; ///< lines sent from the input line, oldest first (own table)
    bool chartall = false;          ///< the chart takes every line, not only polls' answers
    bool showsent = false;          ///< the output view shows what was sent, marked apart
    /// Received data a tab keeps in memory, in MiB (kMinKeepMib..kMaxKeepMib); older data
    /// waits in a file.
    int keepmib = 256;
};

/// The one settings record of the program.
extern SetupRecord Setup;
