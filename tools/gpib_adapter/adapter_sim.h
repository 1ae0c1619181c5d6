#pragma once
/// The "++" command set of a Prologix-style GPIB adapter in controller mode, in front of a
/// simulated bus with two instruments.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim_instrument.h"
#include "srq_instrument.h"

/// One adapter session: bytes from the host go in through Feed, the adapter's answers come
/// out. Unescaped CR or LF ends a line; a line that starts with an unescaped "++" is a
/// command, any other line is data for the instrument at the current address (ESC makes
/// the next byte data, also ESC, '+', CR and LF). Commands: ++addr, ++auto, ++clr, ++eoi,
/// ++eos, ++eot_enable, ++eot_char, ++ifc, ++llo, ++loc, ++mode, ++read [eoi|char],
/// ++read_tmo_ms, ++rst, ++savecfg, ++spoll [pad], ++srq, ++status, ++trg, ++ver, ++help.
class AdapterSim {
public:
    /// The meter answers at `meterAddress`, the SRQ source at `srqAddress`; `version` is
    /// the answer to ++ver.
    AdapterSim(int meterAddress, int srqAddress, std::string version);

    /// Takes bytes from the host; returns the adapter's answer bytes.
    std::string Feed(const char* data, size_t len);

    /// What the bus saw, one line per event ("data 5: *IDN?\n", "clear 5", "ifc", ...).
    const std::vector<std::string>& Events() const { return events; }
    /// True while an instrument holds SRQ asserted.
    bool Srq() const;

private:
    /// Runs one complete line: `bytes` and for each whether it came escaped.
    void Line(const std::vector<std::pair<char, bool>>& bytes, std::string& out);
    void Command(const std::string& text, std::string& out);
    void Data(const std::string& data);
    /// ++read: the addressed instrument's answer up to EOI, or up to `stop` (0..255) when
    /// not negative.
    void Read(int stop, std::string& out);
    /// Serial poll byte of the instrument at `address`, -1 when none answers.
    int Poll(int address);
    /// True when an instrument answers at `address`.
    bool Present(int address) const;

    SimInstrument meter;
    SrqInstrument srqSource;
    std::string version;
    std::vector<std::pair<char, bool>> line;  ///< bytes of the line so far, escaped or not
    bool escape = false;                      ///< the last byte was an unescaped ESC
    int address = 10;        ///< the adapter's power-on address
    int secondary = 0;
    bool autoRead = false;
    bool eoi = true;
    int eos = 0;             ///< 0 CR LF, 1 CR, 2 LF, 3 nothing appended to data
    bool eotEnable = false;
    int eotChar = 0;
    int mode = 1;
    int readTimeout = 500;
    std::vector<std::string> events;
};
