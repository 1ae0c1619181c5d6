/*
 * Checks the trace of port traffic first as a plain formatting function with a fixed time, then
 * end to end through a serial port on a pseudo-terminal. The second test points descriptor 2 at a
 * file while tracing is on and puts it back before it checks the results, so failure messages
 * still reach the real standard error.
 */
#include "io/io_trace.h"

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "io/serial_port.h"
#include "support/pty_pair.h"
#include "support/test_helpers.h"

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
    // mktime reads the fields as local time, so 14:03:07 comes out in whatever zone the test runs.
    // The nanoseconds are cut to .123456, not rounded to .123457.
    const timespec when{mktime(&local), 123456789};
    struct Case {
        std::string bytes;
        IoDirection direction;
        const char* expected;
    };
    // The count is of raw bytes, before escaping: "*IDN?\n" is 6 although it prints as 7
    // characters.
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

TEST(IoTrace, AtTheSerialPortEveryByteInAndOutIsOneLineOnStandardError)
{
    TempDir dir;
    const std::string file = dir.file("stderr");
    std::fflush(stderr);
    const int saved = dup(2);
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    dup2(out, 2);
    close(out);
    SetIoTrace(true);
    PtyPair pty;
    wxSerialPort port;
    const bool opened = port.Open(pty.path().c_str(), nullptr) == PortResult::Ok;
    const int wrote = opened ? port.Write("*IDN?\n", 6) : -1;
    const std::string atDevice = pty.Receive(6);
    pty.Send("ok\r\n");
    char got[16] = {};
    int read = 0;
    for (int i = 0; i < 200 && read < 4; ++i) {
        // One byte is held back so that the text stays terminated for the comparison. The loop
        // gives up after 200 tries, about a second of pauses.
        const int n = port.Read(got + read, sizeof got - 1 - read);
        if (n > 0)
            read += n;
        else
            usleep(5000);
    }
    SetIoTrace(false);
    port.Write("quiet", 5); // not traced any more
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    ASSERT_TRUE(opened);
    EXPECT_EQ(wrote, 6);
    EXPECT_EQ(atDevice, "*IDN?\n");
    EXPECT_STREQ(got, "ok\r\n");
    const std::string trace = ReadFileBytes(file);
    EXPECT_NE(trace.find(" " + pty.path() + " out 6: *IDN?\\n\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" " + pty.path() + " in 4: ok\\r\\n\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("quiet"), std::string::npos) << trace;
}
