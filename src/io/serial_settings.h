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
