#pragma once
/// The behaviour of the simulated serial instrument: received bytes in, answers out.

#include <string>

/// A line-oriented lab instrument. A line ends with LF, CR or CR LF (the LF of a CR LF ends
/// nothing more). It answers "*IDN?" with its identification, "MEAS?", "MEAS:VOLT?" and
/// "READ?" with a changing reading, takes "*TRG" (starts a waiting stream) without an
/// answer, and echoes every other line; empty lines get no answer.
/// Commands are compared without case and surrounding blanks; an echo repeats the line as
/// it came.
class LineInstrument {
public:
    /// The identification sent for "*IDN?".
    static constexpr const char* identification = "vantri,Simulated Instrument,0,1.0";
    /// Longest line kept; a longer one is answered in pieces of this size.
    static constexpr size_t max_line = 4096;

    /// `line_end`: what ends each answer (CR LF, LF or CR).
    explicit LineInstrument(std::string line_end = "\r\n");

    /// Takes received bytes; returns the answers of the lines they completed.
    std::string Receive(const char* data, size_t len);
    /// Number of lines answered so far.
    unsigned long Answered() const { return answered; }
    /// Number of "*TRG" commands received so far.
    unsigned long Triggers() const { return triggers; }

private:
    /// The answer (without line end) to one complete line; empty for none.
    std::string Answer(const std::string& line);
    /// Takes the next reading.
    double Measure();

    std::string line_end;
    std::string line;              ///< bytes of the line not yet ended
    bool after_cr = false;         ///< the last byte was a CR that ended a line
    unsigned long readings = 0;    ///< measurements taken so far
    unsigned long answered = 0;
    unsigned long triggers = 0;
};
