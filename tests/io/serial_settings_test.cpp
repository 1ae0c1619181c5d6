// The baud rate a user types, and how a free rate maps onto the usual list.
#include <string>

#include <gtest/gtest.h>

#include "io/serial_settings.h"

TEST(BaudrateInput, TypedTextIsReadAsADecimalRateInRange)
{
    // A rate of 0 can stand for a refusal because the lowest rate accepted is 50, so it never
    // clashes with a real result. The leading zeros in 000031250 must not turn the number octal,
    // and the twenty nines, too large for 64 bits, must be reported as out of range and not wrap
    // round.
    struct Case {
        const char* text;
        int rate;         ///< the rate read, 0 when refused
        const char* why;  ///< the reason given when refused
    } const cases[] = {
        {"250000", 250000, ""},
        {"  74880\t", 74880, ""},
        {"50", 50, ""},
        {"12000000", 12000000, ""},
        {"000031250", 31250, ""},
        {"49", 0, "The baud rate must lie between 50 and 12000000"},
        {"12000001", 0, "The baud rate must lie between 50 and 12000000"},
        {"0", 0, "The baud rate must lie between 50 and 12000000"},
        {"99999999999999999999", 0, "The baud rate must lie between 50 and 12000000"},
        {"", 0, "Type a baud rate"},
        {"   ", 0, "Type a baud rate"},
        {"0x3D090", 0, "The baud rate takes digits only"},
        {"-9600", 0, "The baud rate takes digits only"},
        {"+9600", 0, "The baud rate takes digits only"},
        {"9600 baud", 0, "The baud rate takes digits only"},
        {"96 00", 0, "The baud rate takes digits only"},
        {"1e6", 0, "The baud rate takes digits only"},
        {"115200.5", 0, "The baud rate takes digits only"},
    };
    for (const Case& c : cases) {
        int rate = 0;
        std::string why = "untouched";
        // The reason is written only on refusal: on success the marker text has to survive the
        // call. The rate must still be 0 after a refusal.
        EXPECT_EQ(ParseBaudrate(c.text, &rate, &why), c.rate != 0) << c.text;
        EXPECT_EQ(rate, c.rate) << c.text;
        EXPECT_EQ(why, c.rate != 0 ? "untouched" : c.why) << c.text;
    }
}

TEST(BaudrateInput, ListedRatesAndTheNearestOneOfAFreeRate)
{
    for (int rate : {50, 300, 9600, 19200, 115200, 921600, 4000000})
        EXPECT_TRUE(IsStandardBaudrate(rate)) << rate;
    // A rate can be valid without being listed: ParseBaudrate takes 250000 and 12000000, yet
    // neither is standard.
    for (int rate : {0, 49, 250000, 74880, 31250, 12000000, -9600})
        EXPECT_FALSE(IsStandardBaudrate(rate)) << rate;
    // 28800 lies 9600 from both 19200 and 38400, so the tie goes down; 28801 is 9599 from 38400
    // and goes up. Rates beyond either end of the list get its first or last entry.
    const struct {
        int rate, nearest;
    } cases[] = {
        {250000, 230400}, {31250, 38400}, {74880, 57600}, {1, 50},
        {12000000, 4000000}, {9600, 9600}, {28800, 19200}, // as close to both: the lower one
        {28801, 38400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestStandardBaudrate(c.rate), c.nearest) << c.rate;
}
