#pragma once
/// The instrument's status registers of IEEE 488.2 in words: the serial poll status byte,
/// the standard event status register, and a short history of serial polls.

#include <cstddef>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

/// Names of the set bits of a status byte, bit 7 first: bit 6 "MSS/RQS", bit 5 "ESB", bit 4
/// "MAV", any other as "bit N".
std::vector<std::string> StatusByteBits(int stb);
/// Names of the set bits of the standard event status register, bit 7 first: "PON", "URQ",
/// "CME", "EXE", "DDE", "QYE", "RQC", "OPC".
std::vector<std::string> EventStatusBits(int esr);
/// A status byte in hex with its named bits: "0x50 MSS/RQS MAV"; "0x00 none set".
std::string StatusByteText(int stb);
/// An event status register in hex with its named bits: "0x21 CME OPC"; "0x00 none set".
std::string EventStatusText(int esr);
/// The value of a register as an instrument answers a query for it ("+32", " 32\r\n",
/// "32;"): 0 to 255, or -1 when the answer is no such number.
int RegisterAnswerValue(const std::string& answer);

/// Why a serial poll was made.
enum class PollCause {
    request,  ///< the user asked for it
    srq,      ///< the instrument requested service
};

/// One serial poll: when, whom, the byte and why.
struct PollRecord {
    std::time_t when = 0;  ///< local wall-clock time, whole seconds
    int millis = 0;        ///< milliseconds within that second
    int address = 0;       ///< primary address polled
    int stb = 0;           ///< the status byte
    PollCause cause = PollCause::request;
};

/// The last serial polls, newest first, at most `Capacity()` of them.
class GpibPollHistory {
public:
    explicit GpibPollHistory(size_t capacity = 20) : capacity(capacity) {}

    /// Adds a poll as the newest; the oldest goes once there are more than the capacity.
    void Add(const PollRecord& record);
    /// Forgets every poll.
    void Clear() { records.clear(); }
    size_t Size() const { return records.size(); }
    size_t Capacity() const { return capacity; }
    /// The poll `i` places back from the newest (0 is the newest).
    const PollRecord& At(size_t i) const { return records[i]; }
    /// One poll as a line: "15:12:03.045  address 9  0x60 MSS/RQS ESB  (SRQ)".
    static std::string Line(const PollRecord& record);

private:
    size_t capacity;
    std::deque<PollRecord> records;
};
