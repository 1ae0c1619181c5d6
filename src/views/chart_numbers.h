#pragma once
/// The numbers in received text lines, for the chart: decimal numbers with sign, fraction
/// and exponent, found in lines that CR or LF end, even when a line arrives in pieces.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Which numbers of a line feed the chart's series.
struct NumberPick {
    enum Mode {
        every_number, ///< the n-th number of the line feeds series n
        first_only,   ///< the first number feeds series 1
        one_field,    ///< the first number of field `field` feeds series 1
    };
    Mode mode = every_number;
    int field = 1; ///< 1 based; fields are separated by commas, semicolons, tabs or spaces

    bool operator==(const NumberPick& other) const
    {
        return mode == other.mode && (mode != one_field || field == other.field);
    }
};

/// The finite numbers of one line, in order. A number starts with a sign, a digit or a
/// point followed by a digit, and not right after a letter, digit, point or underscore
/// ("CH1" holds none); "inf", "nan" and numbers too large for a double are skipped.
void NumbersInLine(const char* begin, const char* end, std::vector<double>& out);
/// The values of a line that `pick` chooses, series 1 first (empty when it has none).
void PickNumbers(const char* begin, const char* end, const NumberPick& pick,
                 std::vector<double>& out);

/// Gathers received bytes into lines and gives each complete line's chosen numbers with the
/// arrival time of the bytes that completed it. It may give only the lines that answer a
/// poll: the first line begun after a poll went out.
class LineNumbers {
public:
    /// A line that holds numbers: when it was complete, and its chosen values.
    struct Line {
        int64_t ms;
        std::vector<double> values;
    };

    void SetPick(const NumberPick& p) { pick = p; }
    const NumberPick& GetPick() const { return pick; }
    /// Takes bytes that arrived at `ms` (milliseconds since the epoch); appends each line they
    /// complete that has numbers to `lines`.
    void Feed(const char* bytes, size_t n, int64_t ms, std::vector<Line>& lines);
    /// Forgets the line begun.
    void Clear()
    {
        partial.clear();
        begun = false;
    }
    /// On: only the lines that answer a poll give numbers; off: every line does.
    void SetAnswersOnly(bool on) { answers_only = on; }
    bool GetAnswersOnly() const { return answers_only; }
    /// A poll went out at `ms`: the next line begun by bytes that arrived at or after it is
    /// its answer (until that line ends).
    void ExpectAnswer(int64_t ms)
    {
        expecting = true;
        expected_ms = ms;
    }

private:
    /// A line longer than this is not a reading: its start is dropped.
    static constexpr size_t longest_line = 4096;
    NumberPick pick;
    std::string partial; ///< the line begun and not yet ended
    bool overlong = false; ///< the line begun was cut: it gives no numbers
    bool begun = false;    ///< a line has begun (a byte that is no line end came)
    bool answers_only = false;
    bool expecting = false; ///< a poll went out and its answer has not begun yet
    int64_t expected_ms = 0; ///< when that poll went out
    bool answer = false;   ///< the line begun answers a poll
};
