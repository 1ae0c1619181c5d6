// Free baud rates on a real pseudo-terminal, read back with the driver's own termios2 call.
// <asm/termbits.h> cannot share a file with <termios.h>: this file uses only the former.
#include <asm/termbits.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "io/serial_port.h"
#include "io/serial_rate.h"
#include "support/pty_pair.h"

namespace {

/// The slave side's line settings as the driver holds them.
struct termios2 DriverLine(const PtyPair& pty)
{
    struct termios2 t = {};
    EXPECT_EQ(ioctl(pty.slave_fd(), TCGETS2, &t), 0);
    return t;
}

std::string Text(wxSerialPort& port)
{
    char text[300];
    port.SettingsText(text, sizeof text);
    return text;
}

} // namespace

TEST(SerialFreeRate, ATypedRateIsSetOnThePortAndAListedOneReplacesIt)
{
    for (int rate : {250000, 31250, 74880, 12000000, 50}) {
        SCOPED_TRACE(rate);
        PtyPair pty;
        wxSerialPort port;
        SerialSettings s;
        s.baudrate = rate;
        s.wordlen = 7;
        s.parity = 2;
        ASSERT_EQ(port.Open(pty.path().c_str(), &s), PortResult::Ok);
        struct termios2 t = DriverLine(pty);
        if (rate == 50) {  // a listed rate keeps its speed code
            EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(B50));
        } else {
            EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
            EXPECT_EQ((t.c_cflag >> IBSHIFT) & CBAUD, static_cast<tcflag_t>(BOTHER));
        }
        EXPECT_EQ(t.c_ospeed, static_cast<speed_t>(rate));
        EXPECT_EQ(t.c_ispeed, static_cast<speed_t>(rate));
        // The raw line settings went with it (a pseudo-terminal keeps 8 bits, no parity, of
        // its own, whatever it is given).
        EXPECT_EQ(t.c_lflag, 0u);
        EXPECT_EQ(t.c_oflag, 0u);
        EXPECT_EQ(t.c_cc[VMIN], 1);
        EXPECT_EQ(port.GetSettings().baudrate, rate);
        EXPECT_EQ(Text(port), "7E1 " + std::to_string(rate) + " " + pty.path());
        int read = 0;
        EXPECT_EQ(GetTtyRate(pty.slave_fd(), &read), PortResult::Ok);
        EXPECT_EQ(read, rate);

        // Bytes go through at the free rate.
        ASSERT_EQ(port.Write("ab", 2), 2);
        EXPECT_EQ(pty.Receive(2), "ab");

        // A rate of the list replaces the free one.
        ASSERT_EQ(port.ChangeBaudrate(115200), PortResult::Ok);
        t = DriverLine(pty);
        EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(B115200));
        EXPECT_EQ(t.c_ospeed, 115200u);
        EXPECT_EQ(t.c_lflag, 0u);
        EXPECT_EQ(Text(port), "7E1 115200 " + pty.path());
    }
}

TEST(SerialFreeRate, TheCallsFailOnWhatIsNoTty)
{
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    int rate = -7;
    EXPECT_EQ(SetTtyFreeRate(pipe_fds[0], 250000), PortResult::Failed);
    EXPECT_EQ(GetTtyRate(pipe_fds[0], &rate), PortResult::Failed);
    EXPECT_EQ(rate, -7);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    PtyPair pty;
    EXPECT_EQ(SetTtyFreeRate(pty.slave_fd(), 0), PortResult::Failed);
    EXPECT_EQ(SetTtyFreeRate(pty.slave_fd(), 12345), PortResult::Ok);
    EXPECT_EQ(GetTtyRate(pty.slave_fd(), &rate), PortResult::Ok);
    EXPECT_EQ(rate, 12345);
}
