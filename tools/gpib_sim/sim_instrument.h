#pragma once
/// One simulated instrument on the bus: a meter that answers a few queries.

#include <string>

#include "message_instrument.h"

/// A SCPI-style meter. Commands end with a line feed or with the end of a write that
/// carried END. It understands "*IDN?", "MEAS?" and "READ?" (a changing reading), "INIT"
/// (starts a reading, flagged in the status byte until "FETC?" answers it), "*OPC?",
/// "SYST:ERR?", "*RST" and "*CLS"; anything else sets the query error bit.
class SimInstrument : public MessageInstrument {
public:
    /// A quiet instrument at a primary address.
    explicit SimInstrument(int address);

    int Address() const { return address; }
    /// Serial poll byte: 0x10 (MAV) while an answer waits, 0x04 (QYE) after an unknown
    /// command, 0x80 (OPER) while a reading taken by "INIT" waits for "FETC?".
    int StatusByte() const;

private:
    void Execute(std::string command) override;

    int address;
    bool queryError = false;  ///< an unknown command came since the last "*CLS"
    unsigned readings = 0;  ///< measurements taken since "*RST"
    bool initiated = false;  ///< "INIT" took a reading that "FETC?" has not fetched
    /// Takes the next reading.
    double Measure();
};
