#pragma once
/// Ids of the serial panel's controls whose events the main window handles as well (the DTR
/// and RTS buttons share their ids with the Extras menu's toggles).

enum {
    ID_EOS = 6019,         ///< "EOS is" choice
    ID_INPUT_MODE = 6020,  ///< "Input is" choice
    ID_TOGGLE_RTS = 6028,  ///< "RTS" button
    ID_TOGGLE_DTR = 6029,  ///< "DTR" button
    ID_BAUDRATE = 6037,    ///< baud rate choice
    ID_RECONNECT = 6038,   ///< "Reconnect" check box
};
