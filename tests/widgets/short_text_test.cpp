#include "widgets/short_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteCountText, ThreeFiguresInDecimalUnits)
{
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {999, "999 B"},
        {1000, "1.00 kB"},
        {1005, "1.00 kB"}, // 1.005 is a hair under in binary: rounds down
        {1234, "1.23 kB"},
        {9994, "9.99 kB"},
        {9995, "10.0 kB"},   // rounds up into the next width
        {12345, "12.3 kB"},
        {99949, "99.9 kB"},
        {99950, "100 kB"},
        {999499, "999 kB"},
        {999500, "1.00 MB"}, // never "1000 kB"
        {999999, "1.00 MB"},
        {1000000, "1.00 MB"},
        {20000000, "20.0 MB"},
        {123456789, "123 MB"},
        {1500000000, "1.50 GB"},
        {UINT64_MAX, "18.4 EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, ByteCountText(c.bytes)) << c.bytes;
}

TEST(GroupedCount, ThousandsAreGrouped)
{
    const struct {
        uint64_t count;
        const char* text;
    } cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {20000000, "20,000,000"},
        {123456789, "123,456,789"}, {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, GroupedCount(c.count)) << c.count;
}

/// Characters, not bytes: the ellipsis is one.
size_t Characters(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

TEST(FitPathText, LeavesOutMiddleFoldersAndKeepsTheNameWhole)
{
    const std::string by_id = "8N1 19200 /dev/serial/by-id/usb-FTDI_FT232R_UART_A50285BI-if00";
    const struct {
        std::string text;
        size_t room; ///< characters that fit
        std::string fitted;
    } cases[] = {
        // Fits: as it is.
        {by_id, 100, by_id},
        {by_id, by_id.size(), by_id},
        // One folder less, then two, then all: the first folder is kept longest.
        {by_id, by_id.size() - 1, "8N1 19200 /dev/\u2026/by-id/usb-FTDI_FT232R_UART_A50285BI-if00"},
        {by_id, 55, "8N1 19200 /dev/\u2026/usb-FTDI_FT232R_UART_A50285BI-if00"},
        {by_id, 50, "8N1 19200 /\u2026/usb-FTDI_FT232R_UART_A50285BI-if00"},
        // Too narrow even for that: the shortest form, the name still whole.
        {by_id, 10, "8N1 19200 /\u2026/usb-FTDI_FT232R_UART_A50285BI-if00"},
        // The report's case: the rate stays, the folder goes.
        {"8N1 19200 /tmp/vantri-demo-Xa3k9Q/inst1", 30, "8N1 19200 /tmp/\u2026/inst1"},
        {"8N1 19200 /tmp/vantri-demo-Xa3k9Q/inst1", 20, "8N1 19200 /\u2026/inst1"},
        // Down to the name; a name without folders has nothing to leave out.
        {"8N1 9600 /dev/ttyUSB0", 5, "8N1 9600 /\u2026/ttyUSB0"},
        {"8N1 9600 /ttyS0", 5, "8N1 9600 /ttyS0"},
        // A relative path keeps its first folder; words after the path stay.
        {"log a/b/c/d/data.log now", 18, "log a/\u2026/data.log now"},
        // No path at all: the text as it is (the caller shortens it otherwise).
        {"Disconnected: device removed", 5, "Disconnected: device removed"},
        // Only the last path is shortened.
        {"x /a/b/c/one y /p/q/r/two", 20, "x /a/b/c/one y /\u2026/two"},
    };
    for (const auto& c : cases) {
        const size_t room = c.room;
        EXPECT_EQ(c.fitted, FitPathText(c.text, [room](const std::string& s) {
                      return Characters(s) <= room;
                  })) << c.text << " in " << room;
    }
}

} // namespace
