#pragma once
/// One simulated instrument on the bus: a meter that answers a few queries.

#include <string>

/// A SCPI-style meter. Commands end with a line feed or with the end of a write that
/// carried END. It understands "*IDN?", "MEAS?" and "READ?" (a changing reading), "INIT"
/// (starts a reading, flagged in the status byte until "FETC?" answers it), "*OPC?",
/// "SYST:ERR?", "*RST" and "*CLS"; anything else sets the query error bit.
class SimInstrument {
public:
    /// A quiet instrument at a primary address.
    explicit SimInstrument(int address);

    int Address() const { return address; }
    /// Takes the bytes of a write; `end`: the write's last byte carried END.
    void Receive(const char* data, size_t len, bool end);
    /// True while an answer waits to be read.
    bool HasOutput() const { return sent < output.size(); }
    /// Takes the next byte of the answer; `*last` is set on its final byte. False if none.
    bool Take(char* ch, bool* last);
    /// Serial poll byte: 0x10 (MAV) while an answer waits, 0x04 (QYE) after an unknown
    /// command, 0x80 (OPER) while a reading taken by "INIT" waits for "FETC?".
    int StatusByte() const;
    /// Device clear: drops a half-received command and an unread answer.
    void Clear();

private:
    /// Runs one complete command.
    void Execute(std::string command);

    int address;
    std::string input;      ///< bytes of a command not yet complete
    std::string output;     ///< the answer being read
    size_t sent = 0;        ///< bytes of `output` already read
    bool queryError = false;  ///< an unknown command came since the last "*CLS"
    unsigned readings = 0;  ///< measurements taken since "*RST"
    bool initiated = false;  ///< "INIT" took a reading that "FETC?" has not fetched
    /// Takes the next reading.
    double Measure();
};
