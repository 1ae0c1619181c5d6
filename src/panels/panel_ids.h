#pragma once
/// Ids of the panels' controls. The serial panel's controls whose events the main window
/// handles as well (the DTR and RTS buttons share their ids with the Extras menu's toggles)
/// lie among the window's commands; the GPIB panel handles its own controls' events, whose
/// ids lie in a range of their own.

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
    ID_FIND_TIMER = 6209,    ///< the timer that steps through the addresses
};
