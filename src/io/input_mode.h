#pragma once
/// How the input line sends what is typed to the device.

/// The input modes, in the order of the "Input is" choice; the settings file stores them as
/// 0, 1 and 2 in this order.
enum class InputMode {
    Cooked,     ///< a line goes on Return, with the EOS appended
    CookedHex,  ///< the same, and $XX sends the byte XX
    Raw,        ///< every key goes as it is typed
};
