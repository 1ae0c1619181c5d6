// Modem-line and error-counter logic of the serial port, through a stand-in for the
// platform calls (a pseudo-terminal has neither lines nor counters).
#include <termios.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/serial_platform.h"
#include "support/fake_serial_platform.h"
#include "io/serial_port.h"

namespace {

/// A port opened on the stand-in.
struct OpenPort {
    // A constructor cannot use ASSERT, which returns a value from the function, so a failed open
    // is only reported and the test goes on. The settings come by value: a test may pass its own,
    // and the default ones give 19200 8N1.
    explicit OpenPort(FakePlatform& fake, SerialSettings s = SerialSettings()) : port(fake)
    {
        EXPECT_EQ(port.Open("com3", &s), PortResult::Ok);
        // The entries of the open are dropped so that a test can compare the whole log with what
        // its own calls caused. The fake's other state stays, such as the line now running at
        // 19200.
        fake.log.clear();
    }
    // The port's destructor closes its handle through the platform, so the FakePlatform must
    // outlive this struct. The tests declare the fake first for that reason.
    wxSerialPort port;
};

// The Windows number is one above the Linux one, so COM3 opens /dev/ttyS2, while GetDevname keeps
// the name as it was given. Null settings raise both output lines; with rtscts set only DTR is
// raised, as RTS then belongs to the handshake.
TEST(SerialSeam, OpenMapsTheNameAndRaisesTheOutputLines)
{
    FakePlatform fake;
    {
        // The inner block ends the port's life while the fake still exists, so the close made by
        // the destructor can be read from the log.
        wxSerialPort port(fake);
        ASSERT_EQ(port.Open("COM3", nullptr), PortResult::Ok);
        EXPECT_EQ(fake.log, (std::vector<std::string>{"open /dev/ttyS2", "raise DTR+RTS"}));
        EXPECT_EQ(port.GetOutputLines(), LINE_DTR | LINE_RTS);
        EXPECT_STREQ(port.GetDevname(), "COM3");
    }
    EXPECT_EQ(fake.log.back(), "close 7");  // the destructor closes
    // With the log emptied, entry 0 below is the second port's open and entry 1 its raise.
    fake.log.clear();
    SerialSettings s;
    s.rtscts = 1;
    wxSerialPort port(fake);
    ASSERT_EQ(port.Open("com1", &s), PortResult::Ok);
    EXPECT_EQ(fake.log[1], "raise DTR");
    EXPECT_EQ(port.GetOutputLines(), LINE_DTR);
}

// Each row makes one later step of the open fail: getting the handle, configuring the line,
// setting the read mode. Each step has its own result code, and a handle that was obtained must be
// given back.
TEST(SerialSeam, OpenFailuresGiveTheirCodesAndLeaveThePortClosed)
{
    struct Case {
        int openResult;
        PortResult configureResult, immediateResult, expected;
        bool closed;  ///< the handle was given back
    } cases[] = {
        {-1, PortResult::Ok, PortResult::Ok, PortResult::Failed, false},
        {kHandle, PortResult::SettingsRefused, PortResult::Ok, PortResult::SettingsRefused, true},
        {kHandle, PortResult::Ok, PortResult::Failed, PortResult::ReadModeRefused, true},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        fake.openResult = c.openResult;
        fake.configureResult = c.configureResult;
        fake.immediateResult = c.immediateResult;
        wxSerialPort port(fake);
        EXPECT_EQ(port.Open("com1", nullptr), c.expected);
        EXPECT_EQ(port.IsOpen(), 0);
        // One comparison checks both directions: a close must be logged where a handle existed,
        // and must not be where the open gave -1. back() needs an entry, so the fake has to log
        // the attempt even when it fails.
        EXPECT_EQ(fake.log.back() == "close 7", c.closed) << static_cast<int>(c.expected);
    }
}

/// True when both hold the same line settings.
bool SameLine(const termios& a, const termios& b)
{
    // Compared field by field because memcmp would also look at padding and at members that do not
    // matter here. The speeds go through the accessors, which do not depend on where the platform
    // stores them.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// ChangeBaudrate reads the line, sets the new speed, and reads back what the driver made of it. In
// the row "substituted" 921600 is asked, the driver runs 460800, the port sees the difference and
// puts 19200 back, hence the two applied speeds. In "unreadable" nothing is applied at all:
// without the old settings there would be nothing to go back to.
TEST(SerialSeam, RateChangeTheDriverDoesNotTakeLeavesTheLineAsItWas)
{
    struct Case {
        const char* name;
        // B0 in both fields means that the driver replaces no rate.
        speed_t unreachable, substitute;  ///< the driver's stand-in rate, if any
        bool setFails, readFails;
        int rate;
        PortResult result;
        std::vector<speed_t> applied;  ///< the line's speed after each accepted setting
        speed_t after;
    } cases[] = {
        {"taken", B0, B0, false, false, 115200, PortResult::Ok, {B115200}, B115200},
        {"substituted", B921600, B460800, false, false, 921600, PortResult::Failed,
         {B460800, B19200}, B19200},
        {"refused", B0, B0, true, false, 115200, PortResult::Failed, {}, B19200},
        {"unreadable", B0, B0, false, true, 115200, PortResult::Failed, {}, B19200},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        OpenPort open(fake);  // 19200 baud
        const termios before = fake.line;
        ASSERT_EQ(cfgetospeed(&before), B19200) << c.name;
        // The faults are set only after the open; set earlier, they would hit the open itself
        // instead of the rate change.
        fake.unreachableSpeed = c.unreachable;
        fake.substituteSpeed = c.substitute;
        fake.lineSetFails = c.setFails;
        fake.lineReadFails = c.readFails;
        // The open has applied a speed too, and it must not appear in the list compared below.
        fake.appliedSpeeds.clear();

        EXPECT_EQ(open.port.ChangeBaudrate(c.rate), c.result) << c.name;
        EXPECT_EQ(fake.appliedSpeeds, c.applied) << c.name;
        EXPECT_EQ(cfgetospeed(&fake.line), c.after) << c.name;
        EXPECT_EQ(cfgetispeed(&fake.line), c.after) << c.name;
        // The port's own record may change only together with the line, so after a failure it
        // still says 19200.
        const int expectedRate = c.result == PortResult::Ok ? c.rate : 19200;
        EXPECT_EQ(open.port.GetSettings().baudrate, expectedRate) << c.name;
        if (c.result != PortResult::Ok) {
            EXPECT_TRUE(SameLine(fake.line, before)) << c.name;
            char text[64];
            open.port.SettingsText(text, sizeof text);
            EXPECT_STREQ(text, "8N1 19200 com3") << c.name;
        }
    }
}

// Same substitution as in the rate change above, but met during the open: the result is
// RateNotRun, the former line comes back and the port ends closed.
TEST(SerialSeam, OpenAtARateTheDriverReplacesGivesRateNotRunAndTheLineBack)
{
    FakePlatform fake;
    // 9600 with CS7 differs from both the requested settings and the defaults, so a line left half
    // configured cannot pass for the restored one.
    cfsetispeed(&fake.line, B9600);
    cfsetospeed(&fake.line, B9600);
    fake.line.c_cflag |= CS7;
    const termios before = fake.line;
    fake.unreachableSpeed = B921600;
    fake.substituteSpeed = B460800;
    SerialSettings s;
    s.baudrate = 921600;
    wxSerialPort port(fake);
    EXPECT_EQ(port.Open("com1", &s), PortResult::RateNotRun);
    EXPECT_EQ(port.IsOpen(), 0);
    EXPECT_EQ(fake.appliedSpeeds, (std::vector<speed_t>{B460800, B9600}));
    EXPECT_TRUE(SameLine(fake.line, before));
    EXPECT_EQ(fake.log.back(), "close 7");
}

// A rate without a speed code goes to the driver as a number, and the port then looks at what
// really runs. Up to two per cent off is accepted: for 100000 the driver may run 102000, but
// 102001 fails the open. An accepted rounding becomes the port's rate, so 74880 is shown as 74906.
TEST(SerialSeam, AFreeRateIsTakenRoundedOrRefusedAsTheDriverSays)
{
    // What the driver makes of a free rate, and what the open then gives.
    struct Case {
        const char* name;
        int rate;
        bool refused;
        int runsAt;     ///< the driver's rounding (0: as asked)
        PortResult result;
        int shownRate;  ///< the port's rate after the open
    } const cases[] = {
        {"taken", 250000, false, 0, PortResult::Ok, 250000},
        {"rounded a little", 74880, false, 74906, PortResult::Ok, 74906},
        {"rounded by two per cent", 100000, false, 102000, PortResult::Ok, 102000},
        {"rounded too far", 100000, false, 102001, PortResult::RateNotRun, 19200},
        {"refused", 31250, true, 0, PortResult::RateNotRun, 19200},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        cfsetispeed(&fake.line, B9600);
        cfsetospeed(&fake.line, B9600);
        const termios before = fake.line;
        fake.freeRateRefused = c.refused;
        fake.freeRateRunsAt = c.runsAt;
        SerialSettings s;
        s.baudrate = c.rate;
        s.wordlen = 7;
        wxSerialPort port(fake);
        EXPECT_EQ(port.Open("com1", &s), c.result) << c.name;
        // The log holds the rate as asked, before any rounding. This is checked in the failing
        // rows too, which shows that the driver was asked and the port did not refuse by itself.
        EXPECT_NE(std::find(fake.log.begin(), fake.log.end(), "free rate " + std::to_string(c.rate)),
                  fake.log.end())
            << c.name;
        if (c.result == PortResult::Ok) {
            // The format went to the driver with the free rate after it.
            EXPECT_EQ(fake.line.c_cflag & CSIZE, static_cast<tcflag_t>(CS7)) << c.name;
            EXPECT_EQ(fake.freeRate, c.shownRate) << c.name;
            EXPECT_EQ(port.GetSettings().baudrate, c.shownRate) << c.name;
        } else {
            EXPECT_EQ(port.IsOpen(), 0) << c.name;
            // The 7 data bits were already sent ahead of the free rate, so a refusal has to undo
            // the format as well as the speed.
            EXPECT_TRUE(SameLine(fake.line, before)) << c.name;
            EXPECT_EQ(fake.freeRate, 0) << c.name;
            EXPECT_EQ(fake.log.back(), "close 7") << c.name;
        }
    }
}

// 49 and kMaxBaudrate + 1 lie just outside the accepted range. Such rates give SettingsRefused
// rather than RateNotRun, because they are turned down before the driver is asked for a free rate.
TEST(SerialSeam, RatesOutsideTheTypedRangeAreNoFreeRates)
{
    for (int rate : {0, 49, -250000, kMaxBaudrate + 1}) {
        FakePlatform fake;
        SerialSettings s;
        s.baudrate = rate;
        wxSerialPort port(fake);
        EXPECT_EQ(port.Open("com1", &s), PortResult::SettingsRefused) << rate;
        // rfind with position 0 can only match at the start of the string, which makes it a test
        // for the prefix.
        EXPECT_TRUE(std::none_of(fake.log.begin(), fake.log.end(), [](const std::string& l) {
            return l.rfind("free rate", 0) == 0;
        })) << rate;
    }
}

// The platform's modem bits are translated one by one into LINE_ bits. DTR and RTS are outputs and
// are masked out, so a word with only those two gives 0. A failed reading gives -1, which stays
// distinct from 0, no input line active.
TEST(SerialSeam, LineStateReportsInputLinesOnly)
{
    struct Case {
        int modem;
        int lines;
    } cases[] = {
        {0, 0},
        {MODEM_CTS, LINE_CTS},
        {MODEM_DSR, LINE_DSR},
        {MODEM_RNG, LINE_RI},
        {MODEM_CAR, LINE_DCD},
        {MODEM_DTR | MODEM_RTS, 0},
        {MODEM_CTS | MODEM_DSR | MODEM_RNG | MODEM_CAR | MODEM_DTR | MODEM_RTS,
         LINE_CTS | LINE_DSR | LINE_RI | LINE_DCD},
    };
    FakePlatform fake;
    OpenPort open(fake);
    for (const Case& c : cases) {
        fake.modem = c.modem;
        EXPECT_EQ(open.port.GetLineState(), c.lines) << std::hex << c.modem;
    }
    fake.modemFails = true;
    EXPECT_EQ(open.port.GetLineState(), -1);
}

// The number of modemReads tells whether the platform was asked or the port answered from memory:
// two failing reads, a third that says there are no lines, none while that is remembered, and a
// fourth after the reopen.
TEST(SerialSeam, APortWithoutModemLinesIsNotAskedAgainUntilReopened)
{
    FakePlatform fake;
    OpenPort open(fake);
    wxSerialPort& port = open.port;
    // A passing failure is asked again at every reading.
    fake.modemFails = true;
    EXPECT_EQ(port.GetLineState(), -1);
    EXPECT_EQ(port.GetLineState(), -1);
    EXPECT_EQ(fake.modemReads, 2);
    EXPECT_TRUE(port.HasModemLines());

    // A port that says it has none (a pseudo-terminal) is asked once.
    fake.modemFails = false;
    fake.modemAbsent = true;
    EXPECT_EQ(port.GetLineState(), -1);
    EXPECT_FALSE(port.HasModemLines());
    fake.modemAbsent = false;
    fake.modem = MODEM_CTS;
    // The fake would now report CTS; the -1 and the unchanged count show that the earlier answer
    // is still in force.
    EXPECT_EQ(port.GetLineState(), -1);
    EXPECT_EQ(fake.modemReads, 3);

    // The next open asks afresh.
    SerialSettings s;
    // Opening again without a Close is allowed, as Open closes the old handle itself. It also
    // forgets that the lines were missing.
    ASSERT_EQ(port.Open("com3", &s), PortResult::Ok);
    EXPECT_TRUE(port.HasModemLines());
    EXPECT_EQ(port.GetLineState(), LINE_CTS);
    EXPECT_EQ(fake.modemReads, 4);

    port.Close();
    EXPECT_EQ(port.GetLineState(), -1);
    EXPECT_EQ(fake.modemReads, 4) << "a closed port is not asked";
}

// Each named output line gets a call of its own, DTR before RTS. The result is that of the last
// call, and the remembered output state follows the request whether or not the calls succeeded.
TEST(SerialSeam, LineOperationsCallPerLineAndReportTheLastCall)
{
    FakePlatform fake;
    OpenPort open(fake);
    wxSerialPort& port = open.port;

    // CTS is an input and is passed over without an error, since the mask also names lines that
    // can be driven. A mask with inputs alone fails, as seen below.
    EXPECT_EQ(port.ClearLines(LINE_DTR | LINE_RTS | LINE_CTS), PortResult::Ok);
    EXPECT_EQ(fake.log, (std::vector<std::string>{"lower DTR", "lower RTS"}));
    EXPECT_EQ(port.GetOutputLines(), 0);

    fake.log.clear();
    EXPECT_EQ(port.SetLines(0), PortResult::Failed);  // nothing named: no call, no change
    EXPECT_EQ(port.SetLines(LINE_CTS | LINE_DSR), PortResult::Failed);
    EXPECT_TRUE(fake.log.empty());
    EXPECT_EQ(port.GetOutputLines(), 0);

    // The DTR call fails, the RTS call (the last) succeeds; the state follows both anyway.
    fake.failingLines = MODEM_DTR;
    EXPECT_EQ(port.SetLines(LINE_DTR | LINE_RTS), PortResult::Ok);
    EXPECT_EQ(port.GetOutputLines(), LINE_DTR | LINE_RTS);
    fake.failingLines = MODEM_RTS;
    // Now the failing line is the last one called, so the failure shows in the result, yet both
    // lines count as lowered.
    EXPECT_EQ(port.ClearLines(LINE_DTR | LINE_RTS), PortResult::Failed);
    EXPECT_EQ(port.GetOutputLines(), 0);
    fake.failingLines = 0;

    fake.log.clear();
    EXPECT_EQ(port.ToggleLines(LINE_DTR), PortResult::Ok);
    EXPECT_EQ(port.GetOutputLines(), LINE_DTR);
    EXPECT_EQ(port.ToggleLines(LINE_DTR), PortResult::Ok);
    EXPECT_EQ(port.GetOutputLines(), 0);
    EXPECT_EQ(port.SetLines(LINE_RTS), PortResult::Ok);
    // RTS is up and DTR down at this point, so one toggle raises DTR and lowers RTS, again with
    // DTR first.
    EXPECT_EQ(port.ToggleLines(LINE_DTR | LINE_RTS), PortResult::Ok);
    EXPECT_EQ(port.GetOutputLines(), LINE_DTR);
    EXPECT_EQ(fake.log, (std::vector<std::string>{"raise DTR", "lower DTR", "raise RTS",
                                                  "raise DTR", "lower RTS"}));
}

// The port keeps the driver's counts from the previous query and adds 1 to its own counter for
// each kind that has changed. In the third step break goes from 6 to 9 and its counter only from 1
// to 2.
TEST(SerialSeam, ErrorCountersCountKindsThatGrewSinceTheLastQuery)
{
    FakePlatform fake;
    fake.counts = {5, 5, 5, 5};  // errors from before the open are not counted
    OpenPort open(fake);
    wxSerialPort& port = open.port;
    struct Step {
        SerialErrorCounts driver;
        // The order is break, framing, overrun, parity, the same as in SerialErrorCounts.
        int counters[4];
    } steps[] = {
        {{5, 5, 5, 5}, {0, 0, 0, 0}},
        {{6, 5, 5, 5}, {1, 0, 0, 0}},
        {{9, 7, 5, 6}, {2, 1, 0, 1}},  // a flag per kind, not the driver's difference
        {{9, 7, 5, 6}, {2, 1, 0, 1}},
        {{9, 7, 8, 6}, {2, 1, 1, 1}},
    };
    for (const Step& s : steps) {
        fake.counts = s.driver;
        // Counters are never negative, so a slot that was not written shows up as -1.
        int out[4] = {-1, -1, -1, -1};
        ASSERT_EQ(port.Ioctl(IOCTL_SERIAL_GET_ERRORS, out), IoctlResult::Ok);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], s.counters[i]) << i;
    }
}

// This request subtracts the counts taken at the open, here 5 for each kind, and does not move
// that baseline: 9 gives 4 however often it is asked. The wrapped row needs unsigned arithmetic,
// as INT_MIN - 5 overflows an int; modulo 2^32 it gives 2147483643.
TEST(SerialSeam, ErrorCountsSinceTheOpenAreTheDriversDifferenceNotWhatFlagsCounted)
{
    FakePlatform fake;
    fake.counts = {5, 5, 5, 5};
    OpenPort open(fake);
    wxSerialPort& port = open.port;
    struct Step {
        SerialErrorCounts driver;
        int since_open[4];
        IoctlResult result;
    } steps[] = {
        {{5, 5, 5, 5}, {0, 0, 0, 0}, IoctlResult::Ok},
        {{9, 7, 5, 6}, {4, 2, 0, 1}, IoctlResult::Ok},
        {{9, INT_MIN, 5, 6}, {4, static_cast<int>(0x80000000u - 5u), 0, 1},
         IoctlResult::Ok}, // wrapped
    };
    for (const Step& s : steps) {
        fake.counts = s.driver;
        int out[4] = {-1, -1, -1, -1};
        ASSERT_EQ(port.Ioctl(IOCTL_SERIAL_GET_ERROR_COUNTS, out), s.result);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], s.since_open[i]) << i;
    }
    // The flag requests are independent of it.
    int flags[4];
    ASSERT_EQ(port.Ioctl(IOCTL_SERIAL_GET_ERRORS, flags), IoctlResult::Ok);
    // Framing went from 5 to INT_MIN, which is smaller as a signed number but still counts as
    // growth, and as one flag only.
    EXPECT_EQ(flags[1], 1);

    int out[4] = {-1, -1, -1, -1};
    fake.countsResult = PortResult::NotAvailable; // a driver without counts: said, nothing written
    EXPECT_EQ(port.Ioctl(IOCTL_SERIAL_GET_ERROR_COUNTS, out), IoctlResult::NotKept);
    fake.countsResult = PortResult::Failed;
    EXPECT_EQ(port.Ioctl(IOCTL_SERIAL_GET_ERROR_COUNTS, out), IoctlResult::Failed);
    EXPECT_EQ(out[0], -1);
    port.Close();
    // The driver could answer again, so the failure that follows comes from the port being closed.
    fake.countsResult = PortResult::Ok;
    EXPECT_EQ(port.Ioctl(IOCTL_SERIAL_GET_ERROR_COUNTS, out), IoctlResult::Failed);
}

// A query for one kind takes over the driver's counts for all four but adds only to the counter of
// the kind asked. After the loop the driver has counted 4 of each, while each counter stands at 1,
// from the round in which its kind was queried.
TEST(SerialSeam, SingleKindQueriesClearTheOtherKindsUncounted)
{
    FakePlatform fake;
    OpenPort open(fake);
    wxSerialPort& port = open.port;
    const int codes[4] = {IOCTL_SERIAL_GET_BREAK, IOCTL_SERIAL_GET_FRAMING,
                          IOCTL_SERIAL_GET_OVERRUN, IOCTL_SERIAL_GET_PARITY};
    for (int kind = 0; kind < 4; ++kind) {
        // Every kind grows; only the asked one is reported and counted.
        fake.counts = {fake.counts.brk + 1, fake.counts.frame + 1, fake.counts.overrun + 1,
                       fake.counts.parity + 1};
        int flag = -1;
        ASSERT_EQ(port.Ioctl(codes[kind], &flag), IoctlResult::Ok);
        EXPECT_EQ(flag, 1) << kind;
        ASSERT_EQ(port.Ioctl(codes[kind], &flag), IoctlResult::Ok);
        EXPECT_EQ(flag, 0) << kind;  // cleared by the first query
    }
    int out[4];
    ASSERT_EQ(port.Ioctl(IOCTL_SERIAL_GET_ERRORS, out), IoctlResult::Ok);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], 1) << i;

    // A new open starts the counters again.
    SerialSettings s;
    // The driver's counts stay at 4; the open takes them as its new starting point, so the
    // counters read 0.
    ASSERT_EQ(port.Open("com3", &s), PortResult::Ok);
    ASSERT_EQ(port.Ioctl(IOCTL_SERIAL_GET_ERRORS, out), IoctlResult::Ok);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], 0) << i;
}

// A driver without counters is no error for the flag requests: they succeed with zeros, and the
// input queue can still be read. A counts call that really fails makes both requests fail and
// leaves the caller's variable as it was.
TEST(SerialSeam, DriversWithoutCountersKeepTheShapesAndFailuresReportMinusOne)
{
    FakePlatform fake;
    OpenPort open(fake);
    fake.countsResult = PortResult::NotAvailable;
    int out[4] = {3, 3, 3, 3};
    EXPECT_EQ(open.port.Ioctl(IOCTL_SERIAL_GET_ERRORS, out), IoctlResult::Ok);
    for (int v : out)
        EXPECT_EQ(v, 0);
    fake.inqueue = 42;
    int n = 0;
    EXPECT_EQ(open.port.Ioctl(IOCTL_SERIAL_GET_INQUEUE, &n), IoctlResult::Ok);
    EXPECT_EQ(n, 42);

    fake.countsResult = PortResult::Failed;
    int flag = 9;
    EXPECT_EQ(open.port.Ioctl(IOCTL_SERIAL_GET_PARITY, &flag), IoctlResult::Failed);
    EXPECT_EQ(open.port.Ioctl(IOCTL_SERIAL_GET_INQUEUE, &flag), IoctlResult::Failed);
    EXPECT_EQ(flag, 9);
}

// One unit is a real sleep of a quarter second between the two calls. If the break cannot be
// switched on, there is neither a sleep nor a call to switch it off.
TEST(SerialSeam, BreakSetsSleepsAndClears)
{
    FakePlatform fake;
    OpenPort open(fake);
    EXPECT_EQ(open.port.SendBreak(1), PortResult::Ok);
    EXPECT_EQ(fake.log, (std::vector<std::string>{"break on", "break off"}));
    fake.log.clear();
    fake.breakFails = true;
    EXPECT_EQ(open.port.SendBreak(40), PortResult::Failed);  // fails at once, without the 10 s sleep
    EXPECT_EQ(fake.log, (std::vector<std::string>{"break on"}));
}

// Bytes that were put back are delivered first, in the order they were put back. A line error in
// the same call must not hide them, so the call returns 2 and the error comes out at the next
// Read, when nothing is left to deliver.
TEST(SerialSeam, ReadErrorDoesNotLosePutBackBytes)
{
    FakePlatform fake;
    OpenPort open(fake);
    fake.readResult = -1;
    open.port.PutBack('a');
    open.port.PutBack('b');
    char buf[8];
    EXPECT_EQ(open.port.Read(buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
    EXPECT_EQ(open.port.Read(buf, sizeof buf), -1);
}

// OpenPort emptied the log, so entry 0 is the first thing the second Open does. The close has to
// come first: on a real port a handle still open would make reopening the same device fail.
TEST(SerialSeam, ReopenClosesThePreviousPortFirst)
{
    FakePlatform fake;
    OpenPort open(fake);
    ASSERT_EQ(open.port.Open("com4", nullptr), PortResult::Ok);
    EXPECT_EQ(fake.log[0], "close 7");
    EXPECT_EQ(fake.log[1], "open /dev/ttyS3");
}

}  // namespace
