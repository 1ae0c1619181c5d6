#pragma once
/// Line parameters of a serial port.

#include <cstdint>
#include <string>

struct SerialSettings {
    int baudrate = 19200;   ///< bits per second
    int parity = 0;         ///< 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t wordlen = 8;    ///< data bits, 5 to 8
    uint8_t stopbits = 1;   ///< 1 or 2
    uint8_t rtscts = 0;     ///< RTS/CTS hardware handshake
    uint8_t xonxoff = 0;    ///< XON/XOFF software handshake

    /// Short description "%i%c%i %i": data bits, parity letter, stop bits, baud rate ("8N1 9600").
    std::string Text() const;
};

/// Letter of a parity code: N, O, E, M, S for 0 to 4, '?' for any other code.
char ParityLetter(int parity);

/// The lowest rate a user may type.
constexpr int kMinBaudrate = 50;
/// The highest rate a user may type (fast USB adapters reach 12 Mbaud).
constexpr int kMaxBaudrate = 12000000;

/// True for a rate of the usual list (50 to 4000000 baud) that a serial driver is set to by
/// its own speed code; any other rate needs the driver's free-rate setting.
bool IsStandardBaudrate(int rate);
/// The rate of the usual list closest to `rate` (the lower one of two as close).
int NearestStandardBaudrate(int rate);
/// Reads a typed baud rate: decimal digits only (blanks around them allowed), from
/// kMinBaudrate to kMaxBaudrate. True with the rate in `rate`; false with the reason in `why`.
bool ParseBaudrate(const std::string& text, int* rate, std::string* why);
