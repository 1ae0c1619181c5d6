// The status registers in words and the history of serial polls.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "io/gpib_status.h"

namespace {

TEST(GpibStatusByte, NamedBitsAndTheRestAsNumbers)
{
    // Expected text is two hex digits, then the set bits from 7 down, by number where they have no
    // name. 0x0C is 8 + 4, so bits 3 and 2; -64 taken as a byte is 256 - 64 = 192, or 0xC0, so
    // bits 7 and 6.
    const struct {
        int stb;
        const char* text;
    } cases[] = {
        {0x00, "0x00 none set"},
        {0x40, "0x40 MSS/RQS"},
        {0x20, "0x20 ESB"},
        {0x10, "0x10 MAV"},
        {0x60, "0x60 MSS/RQS ESB"},
        {0x50, "0x50 MSS/RQS MAV"},
        {0x01, "0x01 bit 0"},
        {0x0C, "0x0C bit 3 bit 2"},
        {0x80, "0x80 bit 7"},
        {0xFF, "0xFF bit 7 MSS/RQS ESB MAV bit 3 bit 2 bit 1 bit 0"},
        // A sign-extended byte, as the serial poll request gives it, is the same byte.
        {-64, "0xC0 bit 7 MSS/RQS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusByteText(c.stb), c.text) << c.stb;
    // The list is empty for zero; "none set" belongs to the text form only.
    EXPECT_EQ(StatusByteBits(0x70), (std::vector<std::string>{"MSS/RQS", "ESB", "MAV"}));
    EXPECT_TRUE(StatusByteBits(0).empty());
}

TEST(GpibEventStatus, EveryBitHasItsName)
{
    // Indexed by bit number, so the lowest bit comes first, the reverse of the order in the texts
    // below.
    const char* names[8] = {"OPC", "RQC", "QYE", "DDE", "EXE", "CME", "URQ", "PON"};
    for (int bit = 0; bit < 8; ++bit) {
        EXPECT_EQ(EventStatusBits(1 << bit), std::vector<std::string>{names[bit]}) << bit;
    }
    // For example, 0x3C is 0x20 + 0x10 + 0x08 + 0x04: bits 5, 4, 3 and 2, hence CME EXE DDE QYE.
    const struct {
        int esr;
        const char* text;
    } cases[] = {
        {0x00, "0x00 none set"},
        {0x81, "0x81 PON OPC"},
        {0x21, "0x21 CME OPC"},
        {0x3C, "0x3C CME EXE DDE QYE"},
        {0xFF, "0xFF PON URQ CME EXE DDE QYE RQC OPC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventStatusText(c.esr), c.text) << c.esr;
}

TEST(GpibRegisterAnswer, NumbersAsInstrumentsSendThem)
{
    // The whole answer has to be one decimal number from 0 to 255, or the result is -1. A plus
    // sign, surrounding white space, a closing semicolon and leading zeros are accepted; "0032" is
    // 32, not octal.
    const struct {
        const char* answer;
        int value;
    } cases[] = {
        {"32", 32},     {"+32", 32},   {" 32\r\n", 32}, {"0\n", 0},    {"255", 255},
        {"129;", 129},  {"0032", 32},  {"", -1},        {"\n", -1},    {"256", -1},
        {"1000", -1},   {"-1", -1},    {"3.5", -1},     {"ESR", -1},   {"32 33", -1},
        {"+", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegisterAnswerValue(c.answer), c.value) << '"' << c.answer << '"';
}

// The time is built from local fields, so the expected lines hold in any time zone.
PollRecord Poll(int address, int stb, PollCause cause = PollCause::request)
{
    PollRecord r;
    std::tm noon{};
    noon.tm_year = 126;
    noon.tm_mon = 11;
    noon.tm_mday = 15;
    noon.tm_hour = 15;
    noon.tm_min = 12;
    noon.tm_sec = 3;
    // Lets mktime work out daylight saving; the zero left by the initializer would claim standard
    // time and could shift the hour.
    noon.tm_isdst = -1;
    r.when = std::mktime(&noon);
    r.millis = 45;
    r.address = address;
    r.stb = stb;
    r.cause = cause;
    return r;
}

TEST(GpibPollHistory, NewestFirstAndTheOldestGoes)
{
    GpibPollHistory history(3);
    EXPECT_EQ(history.Size(), 0u);
    // Four records into room for three: address 1 drops out, and index 0 is the latest, address 4.
    for (int i = 1; i <= 4; ++i)
        history.Add(Poll(i, 0));
    ASSERT_EQ(history.Size(), 3u);
    EXPECT_EQ(history.At(0).address, 4);
    EXPECT_EQ(history.At(1).address, 3);
    EXPECT_EQ(history.At(2).address, 2);
    history.Clear();
    EXPECT_EQ(history.Size(), 0u);
}

TEST(GpibPollHistory, ALineSaysWhenWhomWhatAndWhy)
{
    // The 45 ms are padded to three digits, and only the SRQ cause adds a suffix here; the default
    // cause below adds none.
    EXPECT_EQ(GpibPollHistory::Line(Poll(9, 0x60, PollCause::srq)),
              "15:12:03.045  address 9  0x60 MSS/RQS ESB  (SRQ)");
    EXPECT_EQ(GpibPollHistory::Line(Poll(5, 0x00)), "15:12:03.045  address 5  0x00 none set");
}

} // namespace
