/*
 * Turns the bits of two 8-bit IEEE 488.2 status registers into words, reads a register's value
 * from an instrument's text answer, and keeps and prints serial polls. The two registers differ
 * only in their name table: Names picks the set bits and Text puts them after the hex value. A
 * history line ends with that same status byte text and, where it applies, the cause.
 */
#include "io/gpib_status.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

/// Names of bits 0 to 7; a null name is given as "bit N".
using BitNames = const char* const[8];

const BitNames status_byte_names = {nullptr, nullptr, nullptr, nullptr,
                                    "MAV", "ESB", "MSS/RQS", nullptr};
const BitNames event_status_names = {"OPC", "RQC", "QYE", "DDE", "EXE", "CME", "URQ", "PON"};

std::vector<std::string> Names(int value, const BitNames& names)
{
    std::vector<std::string> set;
    for (int bit = 7; bit >= 0; --bit) {
        if (!(value & (1 << bit)))
            continue;
        set.push_back(names[bit] ? names[bit] : "bit " + std::to_string(bit));
    }
    return set;
}

// Only the low eight bits count, in the hex as in the names: 0x150 gives "0x50 MSS/RQS MAV".
std::string Text(int value, const BitNames& names)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", value & 0xFF);
    std::string text = hex;
    const std::vector<std::string> set = Names(value, names);
    if (set.empty())
        return text + " none set";
    for (const std::string& name : set)
        text += " " + name;
    return text;
}

} // namespace

std::vector<std::string> StatusByteBits(int stb)
{
    return Names(stb, status_byte_names);
}

std::vector<std::string> EventStatusBits(int esr)
{
    return Names(esr, event_status_names);
}

std::string StatusByteText(int stb)
{
    return Text(stb, status_byte_names);
}

std::string EventStatusText(int esr)
{
    return Text(esr, event_status_names);
}

int RegisterAnswerValue(const std::string& answer)
{
    size_t i = 0;
    // The cast is needed because isspace is undefined for negative values, which a plain char
    // above 0x7F can have.
    auto blank = [&] { return i < answer.size() && std::isspace(static_cast<unsigned char>(answer[i])); };
    while (blank())
        ++i;
    if (i < answer.size() && answer[i] == '+')
        ++i;
    const size_t digits = i;
    long value = 0;
    // Digits are no longer taken once the value passes 255, so a long number cannot overflow:
    // "2560" stops at 256 and is refused.
    while (i < answer.size() && std::isdigit(static_cast<unsigned char>(answer[i])) && value <= 255)
        value = value * 10 + (answer[i++] - '0');
    if (i == digits || value > 255)
        return -1;
    // What may follow a number: blanks, line ends, a message separator.
    while (i < answer.size() && (blank() || answer[i] == ';'))
        ++i;
    return i == answer.size() ? static_cast<int>(value) : -1;
}

void GpibPollHistory::Add(const PollRecord& record)
{
    records.push_front(record);
    // Trimming after the insert means that a capacity of 0 keeps no poll.
    while (records.size() > capacity)
        records.pop_back();
}

std::string GpibPollHistory::Line(const PollRecord& record)
{
    std::tm local{};
    localtime_r(&record.when, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03d", record.millis % 1000);
    return std::string(clock) + millis + "  address " + std::to_string(record.address) + "  " +
           StatusByteText(record.stb) + (record.cause == PollCause::srq ? "  (SRQ)" : "");
}
