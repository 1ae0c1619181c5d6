#include "io/io_trace.h"

#include <gtest/gtest.h>

TEST(IoTraceLine, ShowsTimeWhoDirectionCountAndEscapedBytes)
{
    // 2026-12-18 is any day: only the local time of day is shown.
    tm local{};
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 18;
    local.tm_hour = 14;
    local.tm_min = 3;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    const timespec when{mktime(&local), 123456789};
    struct Case {
        std::string bytes;
        IoDirection direction;
        const char* expected;
    };
    const Case cases[] = {
        {"*IDN?\n", IoDirection::Out, "vantri io 14:03:07.123456 /dev/pts/3 out 6: *IDN?\\n\n"},
        {"+1.5E0\r\n", IoDirection::In, "vantri io 14:03:07.123456 /dev/pts/3 in 8: +1.5E0\\r\\n\n"},
        {std::string("\x00\x7f\xff\t\\", 5), IoDirection::In,
         "vantri io 14:03:07.123456 /dev/pts/3 in 5: \\x00\\x7f\\xff\\t\\\\\n"},
        {"", IoDirection::Out, "vantri io 14:03:07.123456 /dev/pts/3 out 0: \n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IoTraceLine(when, "/dev/pts/3", c.direction, c.bytes.data(), c.bytes.size()),
                  c.expected);
}
