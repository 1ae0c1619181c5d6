#pragma once
/// The input modem lines as lamp bits (LINE_CTS, LINE_DSR, LINE_RI, LINE_DCD), from what a
/// local port's driver or a network port's server reports: one table for both.

/// The lamp bits of the platform's modem bits (MODEM_CTS, MODEM_DSR, MODEM_RNG, MODEM_CAR).
int InputLinesFromModem(int modem);
/// The lamp bits of an RFC 2217 modem state (MODEM_STATE_CTS, _DSR, _RI, _DCD).
int InputLinesFromModemState(int state);
