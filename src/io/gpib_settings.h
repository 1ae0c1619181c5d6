#pragma once
/// Parameters of a GPIB instrument.

#include <cstdint>
#include <string>

/// Number of driver timeout codes (0 "None" to 17 "1000s").
enum { GPIB_TIMEOUT_CODES = 18 };

/// Who drives the bus: the GPIB library's board, or an adapter speaking "++" commands.
enum { GPIB_CONTROLLER_LIBRARY = 0, GPIB_CONTROLLER_ADAPTER = 1 };

struct GpibSettings {
    int adr1 = 1;            ///< primary address
    int adr2 = 0;            ///< secondary address, 0 for none
    int timeout = 12;        ///< driver timeout code 0..17 (12 = 3 s)
    uint8_t eot = 1;         ///< assert EOI with the last byte of a write
    uint8_t eosChar = 0;     ///< end-of-string byte
    uint8_t eosMode = 0;     ///< 0x04 end read on EOS, 0x08 EOI with EOS, 0x10 8-bit compare
    int controller = GPIB_CONTROLLER_LIBRARY;  ///< the library's board or a "++" adapter
    std::string adapterPort; ///< the adapter's serial port or socket://host:port

    /// Short description "Adr: (%i,%i) to:%s": addresses and timeout name ("Adr: (1,0) to:3s").
    std::string Text() const;
    /// The driver's end-of-string word: `eosMode` in the high byte, `eosChar` in the low byte.
    int EosWord() const { return (eosMode << 8) | eosChar; }
};

/// Name of a timeout code ("None", "10us", ... "1000s"); a code outside 0..17 reads as 17.
const char* GpibTimeoutName(int code);
