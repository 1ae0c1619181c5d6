// The serial port against real pseudo-terminals: the test plays the device on the master side.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "io/serial_platform.h"
#include "io/serial_port.h"
#include "support/pty_pair.h"
#include "support/test_helpers.h"

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

/// Reads from the port until `count` bytes came or the time ran out.
std::string ReadPort(wxSerialPort& port, size_t count, int timeout_ms = 2000)
{
    // Port reads do not wait, so this polls with a pause of 1 ms. On a timeout or a read error it
    // returns what came so far, and the caller's comparison then fails with the partial data in
    // view.
    std::string data;
    Clock::time_point start = Clock::now();
    char buf[512];
    while (data.size() < count && MsSince(start) < timeout_ms) {
        // Never asks for more than is still missing, so later bytes stay in the port for the next
        // read: with 3 of 4 bytes in hand it asks for 1.
        int n = port.Read(buf, std::min(sizeof buf, count - data.size()));
        // Must leave before the append, where -1 cast to size_t would be an enormous length.
        if (n < 0)
            break;
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        data.append(buf, static_cast<size_t>(n));
    }
    return data;
}

// Built with an explicit length, so the zero byte at the start is an ordinary element and does not
// end the string.
std::string AllBytes()
{
    std::string bytes(256, '\0');
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<char>(i);
    return bytes;
}

// The buffer starts full of '#', so the check at index n proves that SettingsText wrote its own
// terminator. n is the length without it. The size must be at least 1, because with 0 nothing is
// written.
std::string Text(wxSerialPort& port, size_t size = 64)
{
    std::string buf(size, '#');
    int n = port.SettingsText(&buf[0], size);
    EXPECT_EQ(buf[static_cast<size_t>(n)], '\0');
    return buf.substr(0, static_cast<size_t>(n));
}

// Parity codes 0 to 4 become N, O, E, M and S, any other a question mark. The text does not judge
// the settings: code 9 is shown as 8?1 instead of being refused.
TEST(SerialSettings, TextGivesFormatAndRate)
{
    struct Case {
        int wordlen, parity, stopbits, baudrate;
        const char* text;
    } cases[] = {
        {8, 0, 1, 19200, "8N1 19200"}, {7, 2, 2, 9600, "7E2 9600"},  {5, 1, 1, 150, "5O1 150"},
        {8, 3, 1, 600, "8M1 600"},     {6, 4, 2, 921600, "6S2 921600"}, {8, 9, 1, 300, "8?1 300"},
    };
    for (const Case& c : cases) {
        SerialSettings s;
        s.wordlen = static_cast<uint8_t>(c.wordlen);
        s.parity = c.parity;
        s.stopbits = static_cast<uint8_t>(c.stopbits);
        s.baudrate = c.baudrate;
        EXPECT_EQ(s.Text(), c.text);
    }
}

// COM names match in either case, with or without the device prefix, and lose one from their
// number: com10 becomes ttyS9. A bare name gets /dev/ in front and a path stays as it is. com0 has
// no counterpart, so it gives an empty path, as do an empty and a null name.
TEST(SerialPortPath, MapsWindowsNamesAndKeepsPaths)
{
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"com1", "/dev/ttyS0"},
        {"COM9", "/dev/ttyS8"},
        {"\\\\.\\com10", "/dev/ttyS9"},
        {"\\\\.\\COM12", "/dev/ttyS11"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"},
        {"/dev/pts/3", "/dev/pts/3"},
        {"ttyACM0", "/dev/ttyACM0"},
        {"com0", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SerialPortPath(c.name), c.path) << c.name;
    EXPECT_EQ(SerialPortPath(nullptr), "");
}

// MakeSerialTermios has to decide each field by itself, as it gets a structure with every bit set.
// Mark and space parity both need CMSPAR and differ in PARODD: code 3 sets it for mark, code 4
// leaves it clear for space.
TEST(SerialTermios, MapsEverySettingToTheLineFlags)
{
    struct Case {
        int baud, wordlen, parity, stop, rtscts, xonxoff;
        speed_t speed;
        tcflag_t cflags;  ///< among CSIZE, PARENB, PARODD, CMSPAR, CSTOPB, CRTSCTS
    } cases[] = {
        {19200, 8, 0, 1, 0, 0, B19200, CS8},
        {150, 7, 2, 2, 0, 0, B150, CS7 | PARENB | CSTOPB},
        {9600, 8, 1, 1, 0, 1, B9600, CS8 | PARENB | PARODD},
        {921600, 5, 0, 1, 1, 0, B921600, CS5 | CRTSCTS},
        {300, 6, 3, 1, 0, 0, B300, CS6 | PARENB | CMSPAR | PARODD},  // mark
        {600, 8, 4, 2, 0, 0, B600, CS8 | PARENB | CMSPAR | CSTOPB},  // space
        {1200, 8, 5, 1, 0, 0, B1200, CS8},  // an unknown code: no parity
        {115200, 8, 0, 3, 0, 0, B115200, CS8},  // anything but 2 is one stop bit
    };
    for (const Case& c : cases) {
        SerialSettings s;
        s.baudrate = c.baud;
        s.wordlen = static_cast<uint8_t>(c.wordlen);
        s.parity = c.parity;
        s.stopbits = static_cast<uint8_t>(c.stop);
        s.rtscts = static_cast<uint8_t>(c.rtscts);
        s.xonxoff = static_cast<uint8_t>(c.xonxoff);
        termios t;
        std::memset(&t, 0xff, sizeof t);  // every flag set: all must be decided
        ASSERT_TRUE(MakeSerialTermios(s, &t)) << s.Text();
        EXPECT_EQ(cfgetospeed(&t), c.speed) << s.Text();
        EXPECT_EQ(cfgetispeed(&t), c.speed) << s.Text();
        // Only the format bits are compared here, as on Linux c_cflag also holds the speed code.
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS), c.cflags)
            << s.Text();
        // CREAD turns the receiver on; CLOCAL makes the terminal ignore the carrier line, so a
        // device that does not drive it can still be used.
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
        // Compared as a whole, so any input translation left over from the 0xff fill would fail
        // here.
        EXPECT_EQ(t.c_iflag, static_cast<tcflag_t>(IGNBRK | (c.xonxoff ? IXON | IXOFF : 0)));
        EXPECT_EQ(t.c_oflag, 0u);
        EXPECT_EQ(t.c_lflag, 0u);
        EXPECT_EQ(t.c_cc[VMIN], 1);
        EXPECT_EQ(t.c_cc[VTIME], 0);
        EXPECT_EQ(t.c_cc[VSTART], 0x11);
        EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    }
    // Every rate of the settings page has a setting; odd rates and data bits have none.
    for (int rate : {150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400,
                     460800, 921600}) {
        SerialSettings s;
        s.baudrate = rate;
        termios t{};
        EXPECT_TRUE(MakeSerialTermios(s, &t)) << rate;
    }
    // Variant 0 has a rate without a speed code, 1 has too few data bits, 2 too many. The first is
    // no dead end for the port: Open can still ask for such a rate as a free one.
    for (int variant = 0; variant < 3; ++variant) {
        SerialSettings s;
        if (variant == 0)
            s.baudrate = 12345;
        else
            s.wordlen = variant == 1 ? 4 : 9;
        termios t{};
        EXPECT_FALSE(MakeSerialTermios(s, &t)) << variant;
    }
}

// A terminal has one set of line settings, whichever descriptor is used. What the port set through
// its own handle can therefore be read from the slave descriptor of the pair.
TEST(SerialPort, OpenWithDefaultsGivesRaw8N1At19200)
{
    PtyPair pty;
    wxSerialPort port;
    EXPECT_STREQ(port.ClassName(), "wxSerialPort");
    EXPECT_EQ(port.IsOpen(), 0);
    ASSERT_EQ(port.Open(pty.path().c_str(), nullptr), PortResult::Ok);
    EXPECT_EQ(port.IsOpen(), 1);
    EXPECT_EQ(Text(port), "8N1 19200 " + pty.path());
    // This is the port's own record of what it raised, not a reading; a pseudo-terminal has no
    // such lines.
    EXPECT_EQ(port.GetOutputLines(), LINE_DTR | LINE_RTS);

    termios t;
    ASSERT_EQ(tcgetattr(pty.slave_fd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IXON | IXOFF | ISTRIP), 0u);

    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(port.IsOpen(), 0);
    EXPECT_EQ(port.Close(), 0);  // closing twice is harmless
}

// Word length and parity cannot be read back from a pseudo-terminal, so they are checked only
// through the port's text, while stop bits, handshake and speed are read from the terminal.
TEST(SerialPort, OpenAppliesTheSettingsRecord)
{
    struct Case {
        SerialSettings s;
        speed_t speed;
        tcflag_t cflags;  ///< expected among CSTOPB and CRTSCTS (a pseudo-terminal forces 8N)
        bool xonxoff;
        const char* text;
    };
    // Keeps the casts to the narrow fields in one place. The arguments are baud, word length,
    // parity, stop bits, RTS/CTS, XON/XOFF.
    auto make = [](int baud, int wordlen, int parity, int stop, int rtscts, int xonxoff) {
        SerialSettings s;
        s.baudrate = baud;
        s.wordlen = static_cast<uint8_t>(wordlen);
        s.parity = parity;
        s.stopbits = static_cast<uint8_t>(stop);
        s.rtscts = static_cast<uint8_t>(rtscts);
        s.xonxoff = static_cast<uint8_t>(xonxoff);
        return s;
    };
    const Case cases[] = {
        {make(150, 7, 2, 2, 0, 0), B150, CSTOPB, false, "7E2 150"},
        {make(9600, 8, 1, 1, 0, 1), B9600, 0, true, "8O1 9600"},
        {make(921600, 6, 0, 1, 1, 0), B921600, CRTSCTS, false, "6N1 921600"},
        {make(57600, 8, 3, 2, 0, 0), B57600, CSTOPB, false, "8M2 57600"},
    };
    for (const Case& c : cases) {
        PtyPair pty;
        wxSerialPort port;
        SerialSettings s = c.s;
        ASSERT_EQ(port.Open(pty.path().c_str(), &s), PortResult::Ok) << c.text;
        termios t;
        ASSERT_EQ(tcgetattr(pty.slave_fd(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.text;
        EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS), c.cflags) << c.text;
        // Both bits must be set to count as on; IXON or IXOFF alone compares as off.
        EXPECT_EQ((t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.xonxoff) << c.text;
        if (c.xonxoff) {
            EXPECT_EQ(t.c_cc[VSTART], 0x11);
            EXPECT_EQ(t.c_cc[VSTOP], 0x13);
        }
        // The full text goes on with the path of the port, which differs from run to run, so only
        // the beginning is compared.
        EXPECT_EQ(Text(port).substr(0, std::string(c.text).size()), c.text);
    }
}

TEST(SerialPort, RtsCtsLeavesRtsToTheHandshake)
{
    PtyPair pty;
    wxSerialPort port;
    SerialSettings s;
    s.rtscts = 1;
    ASSERT_EQ(port.Open(pty.path().c_str(), &s), PortResult::Ok);
    EXPECT_EQ(port.GetOutputLines(), LINE_DTR);
}

// Both variants use the same terminal, so a handle or lock left by the first would already make
// the second fail with another code.
TEST(SerialPort, RefusedSettingsGiveMinusTwoAndLeaveThePortFree)
{
    PtyPair pty;
    for (int variant = 0; variant < 2; ++variant) {
        SerialSettings s;
        if (variant == 0)
            s.wordlen = 9;
        else
            s.baudrate = 20;  // below any rate a user may type: no free rate either
        wxSerialPort port;
        EXPECT_EQ(port.Open(pty.path().c_str(), &s), PortResult::SettingsRefused) << variant;
        EXPECT_EQ(port.IsOpen(), 0);
    }
    // The last proof that nothing was kept: a port still held somewhere would refuse this open, as
    // the test of the second open shows.
    wxSerialPort good;
    EXPECT_EQ(good.Open(pty.path().c_str(), nullptr), PortResult::Ok);  // no lock was left behind
}

// A missing device and names that map to no path at all end in the same result. Read and Write on
// the port that failed to open then give -1, as on one never opened.
TEST(SerialPort, MissingPortGivesMinusOne)
{
    for (const char* name : {"/dev/vantri-no-such-port", "com0", ""}) {
        wxSerialPort port;
        EXPECT_EQ(port.Open(name, nullptr), PortResult::Failed) << name;
        EXPECT_EQ(port.IsOpen(), 0);
        char buf[4];
        EXPECT_EQ(port.Read(buf, 4), -1);
        EXPECT_EQ(port.Write("x", 1), -1);
    }
}

// Both ports live in one process, and still they exclude each other, since an flock lock belongs
// to the open file and not to the process. PortStatus compares like a PortResult and also carries
// the errno of the refusal.
TEST(SerialPort, SecondOpenOfTheSamePortFails)
{
    PtyPair pty;
    wxSerialPort first, second;
    ASSERT_EQ(first.Open(pty.path().c_str(), nullptr), PortResult::Ok);
    const PortStatus refused = second.Open(pty.path().c_str(), nullptr);
    EXPECT_EQ(refused, PortResult::Failed);
    // The reason comes with the result: the exclusive open (EBUSY) or, for root, the lock.
    EXPECT_TRUE(refused.error == EBUSY || refused.error == EWOULDBLOCK) << refused.error;
    EXPECT_EQ(second.IsOpen(), 0);
    first.Close();
    // The object whose open failed can be used again once the port is free.
    EXPECT_EQ(second.Open(pty.path().c_str(), nullptr), PortResult::Ok);
}

// With -n flock does not wait for the lock: it exits with an error at once if the lock is held,
// and runs "true" only if it got it. The exit code thus tells whether the port holds the lock.
TEST(SerialPort, OtherProgramsHonouringLocksAreKeptOut)
{
    PtyPair pty;
    wxSerialPort port;
    ASSERT_EQ(port.Open(pty.path().c_str(), nullptr), PortResult::Ok);
    // Another program that takes the usual advisory lock fails ...
    EXPECT_NE(RunProcess("/usr/bin/flock", {"flock", "-n", pty.path(), "true"}).exit_code, 0);
    port.Close();
    // ... until the port is closed again.
    EXPECT_EQ(RunProcess("/usr/bin/flock", {"flock", "-n", pty.path(), "true"}).exit_code, 0);
}

/// Opens `path` as an unprivileged user in a child process: 0 opened, 2 busy, 3 other error.
int OpenAsNobody(const std::string& path)
{
    // The rights are dropped in a child because the change cannot be undone, and the test process
    // must stay root. The child leaves with _exit, so it does not run the exit handlers or flush
    // the buffers it copied from the test program.
    pid_t child = fork();
    if (child == 0) {
        // The group goes first: once the user is no longer root, setgid would be refused.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(4);
        // O_NOCTTY keeps the terminal from becoming the child's controlling one, and O_NONBLOCK
        // keeps the open from waiting for a carrier.
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        _exit(fd >= 0 ? 0 : errno == EBUSY ? 2 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and gives -1, which matches none of the
    // expected values.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exclusive mode of a terminal does not stop root, so it can be shown only by an open without
// privileges, and only root can change to another user for that.
TEST(SerialPort, ExclusiveAgainstAnyOpenWithoutPrivileges)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to try an open as another user";
    PtyPair pty;
    // Without access for everybody the other user would fail on permissions, with result 3, and
    // say nothing about the exclusive mode. The open before the port exists confirms that access
    // works.
    ASSERT_EQ(chmod(pty.path().c_str(), 0666), 0);
    ASSERT_EQ(OpenAsNobody(pty.path()), 0);
    wxSerialPort port;
    ASSERT_EQ(port.Open(pty.path().c_str(), nullptr), PortResult::Ok);
    EXPECT_EQ(OpenAsNobody(pty.path()), 2);
    port.Close();
    EXPECT_EQ(OpenAsNobody(pty.path()), 0);  // closing lifts the exclusive mode
}

// The port is opened through a symbolic link and shows the name it was given, not the terminal
// behind it.
TEST(SerialPort, LongPathNamesOpenAndShowInFull)
{
    PtyPair pty;
    TempDir dir;
    std::string link = dir.file("usb-FTDI_FT232R_USB_UART_A9XYZ123-if00-port0");
    ASSERT_EQ(symlink(pty.path().c_str(), link.c_str()), 0);
    wxSerialPort port;
    ASSERT_EQ(port.Open(link.c_str(), nullptr), PortResult::Ok);
    // Needs the larger buffer: the link's file name alone has 44 characters, and with its
    // directory and the settings in front the text can pass the default 64.
    EXPECT_EQ(Text(port, 512), "8N1 19200 " + link);
    pty.Send("via link");
    EXPECT_EQ(ReadPort(port, 8), "via link");
}

// Any processing left on in the terminal would show here: line ends translated, control characters
// taken as signals or flow control, the eighth bit stripped.
TEST(SerialPort, AllByteValuesTravelBothWays)
{
    PtyPair pty;
    wxSerialPort port;
    ASSERT_EQ(port.Open(pty.path().c_str(), nullptr), PortResult::Ok);
    const std::string bytes = AllBytes();

    EXPECT_EQ(port.Write(bytes.data(), bytes.size()), 256);
    EXPECT_EQ(pty.Receive(256), bytes);

    pty.Send(bytes);
    EXPECT_EQ(ReadPort(port, 256), bytes);
}

// A read on an empty line gives 0, not an error, and a read for 10 bytes with 3 waiting gives
// those 3 without waiting for more.
TEST(SerialPort, ReadReturnsWhatIsThereAtOnce)
{
    PtyPair pty;
    wxSerialPort port;
    ASSERT_EQ(port.Open(pty.path().c_str(), nullptr), PortResult::Ok);
    char buf[10];
    Clock::time_point start = Clock::now();
    EXPECT_EQ(port.Read(buf, 10), 0);  // nothing there: no wait
    EXPECT_LT(MsSince(start), 500);

    pty.Send("abc");
    int inqueue = -1;
    start = Clock::now();
    // Bytes sent on the master side may take a moment to reach the slave's queue, so the count is
    // polled, for at most 2 seconds, before the timed read begins.
    while (inqueue != 3 && MsSince(start) < 2000)
        ASSERT_EQ(port.Ioctl(IOCTL_SERIAL_GET_INQUEUE, &inqueue), IoctlResult::Ok);
    EXPECT_EQ(inqueue, 3);

    start = Clock::now();
    EXPECT_EQ(port.Read(buf, 10), 3);
    EXPECT_LT(MsSince(start), 500);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(port.Ioctl(IOCTL_SERIAL_GET_INQUEUE, &inqueue), IoctlResult::Ok);
    EXPECT_EQ(inqueue, 0);
}

// ReadPort gathers the bytes over several reads if it must, since "cd" may arrive after "ab" was
// handed out. Only the order matters.
TEST(SerialPort, PutBackBytesComeBeforeLineBytes)
{
    PtyPair pty;
    wxSerialPort port;
    ASSERT_EQ(port.Open(pty.path().c_str(), nullptr), PortResult::Ok);
    pty.Send("cd");
    port.PutBack('a');
    port.PutBack('b');
    EXPECT_EQ(ReadPort(port, 4), "abcd");
}

TEST(SerialPort, LargeWriteWaitsForRoomAndDeliversEverything)
{
    PtyPair pty;
    wxSerialPort port;
    ASSERT_EQ(port.Open(pty.path().c_str(), nullptr), PortResult::Ok);
    std::string big;
    // The multiplier 31 is odd, so each block of 256 runs through all byte values, and i / 256
    // shifts every block by one: index 0 gives 0, index 256 gives 1. A lost or doubled block
    // therefore changes the data.
    for (int i = 0; i < 100000; ++i)
        big += static_cast<char>(i * 31 + i / 256);
    std::string got;
    // The reader must run beside the write: a terminal buffers far less than 100000 bytes, and
    // with nobody reading Write would give up.
    std::thread reader([&] { got = pty.Receive(big.size(), 20000); });
    EXPECT_EQ(port.Write(big.data(), big.size()), static_cast<int>(big.size()));
    // Only after the join may got be read here, as the thread writes to it until then.
    reader.join();
    // Compared inside EXPECT_TRUE so that a failure prints the length received and not two strings
    // of 100000 bytes.
    EXPECT_TRUE(got == big) << got.size();
}

// Write fills what the terminal can buffer, waits for room that never comes, and returns the
// number of bytes it did place: more than 0, less than the full 1048576.
TEST(SerialPort, WriteThatNobodyTakesGivesUpInBoundedTime)
{
    PtyPair pty;  // the master side never reads: the line stalls
    wxSerialPort port;
    ASSERT_EQ(port.Open(pty.path().c_str(), nullptr), PortResult::Ok);
    std::string big(1 << 20, 'x');
    Clock::time_point start = Clock::now();
    int n = port.Write(big.data(), big.size());
    EXPECT_GT(n, 0);
    EXPECT_LT(n, static_cast<int>(big.size()));
    EXPECT_LT(MsSince(start), 15000);
}

// The list here is narrower than what Open accepts: 150 opens a port in the test above but is
// refused as a change. A refused rate leaves the record at 19200.
TEST(SerialPort, ChangeBaudrateAcceptsTheListedRatesOnly)
{
    PtyPair pty;
    wxSerialPort port;
    EXPECT_EQ(port.ChangeBaudrate(115200), PortResult::Failed);  // closed
    ASSERT_EQ(port.Open(pty.path().c_str(), nullptr), PortResult::Ok);
    for (int bad : {600, 150, 12345, 0, -9600})
        EXPECT_EQ(port.ChangeBaudrate(bad), PortResult::Failed) << bad;
    EXPECT_EQ(port.GetSettings().baudrate, 19200);
    EXPECT_EQ(port.ChangeBaudrate(115200), PortResult::Ok);
    EXPECT_EQ(Text(port), "8N1 115200 " + pty.path());
    termios t;
    ASSERT_EQ(tcgetattr(pty.slave_fd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));  // nothing else changed
}

// The size includes the terminator: 6 leaves room for the 5 characters "8N1 1". With size 0 the
// buffer is not touched, not even for a terminator.
TEST(SerialPort, SettingsTextIsTruncatedToTheBuffer)
{
    PtyPair pty;
    wxSerialPort port;
    ASSERT_EQ(port.Open(pty.path().c_str(), nullptr), PortResult::Ok);
    EXPECT_EQ(Text(port, 6), "8N1 1");
    char untouched = '#';
    EXPECT_EQ(port.SettingsText(&untouched, 0), 0);
    EXPECT_EQ(untouched, '#');
}

// The length is the number of units times 250 ms, and anything below one unit counts as one, so 0
// and -3 both take 250 ms.
TEST(SerialPort, BreakLastsUnitsOfQuarterSeconds)
{
    PtyPair pty;
    wxSerialPort port;
    ASSERT_EQ(port.Open(pty.path().c_str(), nullptr), PortResult::Ok);
    struct Case {
        int units;
        long ms;
    } cases[] = {{0, 250}, {-3, 250}, {2, 500}};
    for (const Case& c : cases) {
        Clock::time_point start = Clock::now();
        EXPECT_EQ(port.SendBreak(c.units), PortResult::Ok) << c.units;
        long took = MsSince(start);
        // The 10 ms allow for rounding in the measurement; the 2 seconds above allow for a loaded
        // machine.
        EXPECT_GE(took, c.ms - 10) << c.units;
        EXPECT_LT(took, c.ms + 2000) << c.units;
    }
    Clock::time_point start = Clock::now();
    // The reset request sends a break of one unit and needs no argument.
    EXPECT_EQ(port.Ioctl(IOCTL_RESET, nullptr), IoctlResult::Ok);
    EXPECT_GE(MsSince(start), 240);
}

// The real counterpart of the fake's "absent" and "not available" answers: line calls fail, flag
// requests succeed with zeros, and the request for counts says NotKept without writing.
TEST(SerialPort, PseudoTerminalHasNoLinesButKeepsErrorShapes)
{
    PtyPair pty;
    wxSerialPort port;
    ASSERT_EQ(port.Open(pty.path().c_str(), nullptr), PortResult::Ok);
    EXPECT_TRUE(port.HasModemLines()); // not known before the first reading
    EXPECT_EQ(port.GetLineState(), -1);
    EXPECT_FALSE(port.HasModemLines()); // the terminal said it has none
    EXPECT_EQ(port.SetLines(LINE_DTR), PortResult::Failed);
    // DTR was already in the record since the open, so the failed call leaves it the same.
    EXPECT_EQ(port.GetOutputLines(), LINE_DTR | LINE_RTS);
    EXPECT_EQ(port.SetLines(0), PortResult::Failed);

    int counters[4] = {9, 9, 9, 9};
    EXPECT_EQ(port.Ioctl(IOCTL_SERIAL_GET_ERRORS, counters), IoctlResult::Ok);
    for (int c : counters)
        EXPECT_EQ(c, 0);
    // Relies on the four single-kind codes being consecutive, from break to parity.
    for (int code = IOCTL_SERIAL_GET_BREAK; code <= IOCTL_SERIAL_GET_PARITY; ++code) {
        int flag = 9;
        EXPECT_EQ(port.Ioctl(code, &flag), IoctlResult::Ok) << code;
        EXPECT_EQ(flag, 0) << code;
    }
    int arg = 77;
    // Codes the port does not know fail without touching the argument, also one close to the known
    // range.
    EXPECT_EQ(port.Ioctl(0x1234, &arg), IoctlResult::Failed);
    EXPECT_EQ(port.Ioctl(0x107, &arg), IoctlResult::Failed);
    EXPECT_EQ(arg, 77);
    int counts[4] = {9, 9, 9, 9};
    // the driver keeps none
    EXPECT_EQ(port.Ioctl(IOCTL_SERIAL_GET_ERROR_COUNTS, counts), IoctlResult::NotKept);
    EXPECT_EQ(counts[0], 9);
    EXPECT_EQ(port.Ioctl(IOCTL_SERIAL_GET_ERRORS, nullptr), IoctlResult::Failed);
}

// After a hang-up the errors must be lasting, so that a caller polling the port notices the loss.
// The port still counts as open until Close, which has to succeed on the dead handle too.
TEST(SerialPort, HangUpMakesReadFailAndCloseStaysClean)
{
    PtyPair pty;
    wxSerialPort port;
    ASSERT_EQ(port.Open(pty.path().c_str(), nullptr), PortResult::Ok);
    pty.Send("zz");
    // The waiting bytes are taken out first, so that the reads after the hang-up meet the error
    // and not leftover data.
    EXPECT_EQ(ReadPort(port, 2), "zz");
    pty.CloseMaster();  // as when a USB adapter is unplugged

    char buf[8];
    int r = 0;
    Clock::time_point start = Clock::now();
    // The hang-up may not show at once; 0 means nothing yet, and the loop ends on the first other
    // result or after 2 seconds.
    while ((r = port.Read(buf, sizeof buf)) == 0 && MsSince(start) < 2000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(r, -1);
    EXPECT_EQ(port.Read(buf, sizeof buf), -1);  // and stays failed
    EXPECT_EQ(port.Write("x", 1), -1);
    int inqueue = 0;
    EXPECT_EQ(port.Ioctl(IOCTL_SERIAL_GET_INQUEUE, &inqueue), IoctlResult::Failed);
    EXPECT_EQ(port.IsOpen(), 1);  // a read error does not close the port
    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(port.IsOpen(), 0);
}

// Each call has to check for an open port itself, as here Open was never called and there is no
// handle to pass on.
TEST(SerialPort, ClosedPortRefusesEverything)
{
    wxSerialPort port;
    int arg = 5;
    char buf[2];
    EXPECT_EQ(port.Read(buf, 2), -1);
    EXPECT_EQ(port.Write("ab", 2), -1);
    EXPECT_EQ(port.SetLines(LINE_DTR), PortResult::Failed);
    EXPECT_EQ(port.ClearLines(LINE_RTS), PortResult::Failed);
    EXPECT_EQ(port.ToggleLines(LINE_DTR), PortResult::Failed);
    EXPECT_EQ(port.GetLineState(), -1);
    EXPECT_EQ(port.SendBreak(1), PortResult::Failed);
    EXPECT_EQ(port.Ioctl(IOCTL_SERIAL_GET_INQUEUE, &arg), IoctlResult::Failed);
    EXPECT_EQ(port.Ioctl(IOCTL_SERIAL_GET_ERRORS, &arg), IoctlResult::Failed);
    EXPECT_EQ(arg, 5);
    // The text works without an open port: it shows the default settings, then the space that
    // comes before the name, which is empty.
    EXPECT_EQ(Text(port), "8N1 19200 ");
}

}  // namespace
