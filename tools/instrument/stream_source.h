#pragma once
/// The data the simulated instrument streams on its own: numbered text lines or random bytes,
/// a given number of bytes handed out no faster than a given rate.

#include <cstdint>
#include <random>
#include <string>

class StreamSource {
public:
    enum class Kind { lines, binary };

    /// `total`: bytes to stream; `rate`: bytes a second; `line_end` ends each text line;
    /// `seed` starts the random bytes.
    StreamSource(Kind kind, uint64_t total, double rate, std::string line_end,
                 uint32_t seed = 1);

    /// The bytes due `elapsed` seconds after the start that were not handed out yet, at most
    /// about `limit` of them. Lines are handed out whole: the stream is a whole number of
    /// lines, at most `total` bytes (and at least one line).
    std::string Take(double elapsed, size_t limit);
    /// Seconds after the start at which the next byte is due (negative: nothing left).
    double NextDue() const;
    /// True once every byte has been handed out.
    bool Done() const { return given >= total; }
    /// Bytes handed out so far.
    uint64_t Given() const { return given; }

    /// Text line `number` (counting from 1) of a line stream, with its line end: the number
    /// in eight digits, a blank and a fixed sentence.
    static std::string Line(uint64_t number, const std::string& line_end);

private:
    Kind kind;
    uint64_t total;
    double rate;
    std::string line_end;
    size_t line_size;       ///< every line has the same length
    uint64_t given = 0;
    std::mt19937 random;    ///< each random byte is the low byte of the next output
};
