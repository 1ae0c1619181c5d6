#pragma once
/// Parameters of a GPIB instrument.

#include <cstdint>

struct GpibSettings {
    int adr1 = 1;            ///< primary address
    int adr2 = 0;            ///< secondary address, 0 for none
    int timeout = 12;        ///< driver timeout code 0..17 (12 = 3 s)
    uint8_t eot = 1;         ///< assert EOI with the last byte of a write
    uint8_t eosChar = 0;     ///< end-of-string byte
    uint8_t eosMode = 0;     ///< 0x04 end read on EOS, 0x08 EOI with EOS, 0x10 8-bit compare
};
