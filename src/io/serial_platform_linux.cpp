// Linux implementation of the serial platform calls: termios, tty ioctls, flock; and the
// line-setting steps shared by every platform on termios.
#include "io/serial_platform.h"

#include "io/serial_rate.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdlib>

static_assert(MODEM_DTR == TIOCM_DTR && MODEM_RTS == TIOCM_RTS && MODEM_CTS == TIOCM_CTS &&
                  MODEM_CAR == TIOCM_CAR && MODEM_RNG == TIOCM_RNG && MODEM_DSR == TIOCM_DSR,
              "modem bits are passed through as the kernel's TIOCM bits");

namespace {

using Clock = std::chrono::steady_clock;

/// Milliseconds since `since`.
long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

/// The termios speed constant of a rate, or B0 when the rate has none.
speed_t SpeedOf(int rate)
{
    static const struct {
        int rate;
        speed_t speed;
    } table[] = {
        {50, B50},         {75, B75},           {110, B110},         {134, B134},
        {150, B150},       {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},     {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& entry : table)
        if (entry.rate == rate)
            return entry.speed;
    return B0;
}

/// How long a write or drain may make no progress before it gives up (flow control held
/// off): a second plus twice the time the driver needs to free a wake-up chunk of 256 bytes.
long StallLimitMs(int baudrate)
{
    long rate = std::max(baudrate, 50);
    return 1000 + 2 * 256L * 10 * 1000 / rate;
}

/// Waits until the driver's transmit queue is empty and the last byte has left; gives up
/// when the queue stops shrinking for `stallMs` (then the bytes stay queued).
void DrainOutput(int fd, long stallMs)
{
    int last = -1;
    Clock::time_point progress = Clock::now();
    for (;;) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0)
            break;  // no queue count: tcdrain alone has to do
        if (queued == 0)
            break;
        if (queued != last) {
            last = queued;
            progress = Clock::now();
        } else if (ElapsedMs(progress) > stallMs) {
            return;  // stalled: tcdrain would block without limit
        }
        poll(nullptr, 0, 1);
    }
    // The queue is empty; this waits only for the bytes inside the UART itself.
    while (tcdrain(fd) != 0 && errno == EINTR) {
    }
}

}  // namespace

bool MakeSerialTermios(const SerialSettings& s, termios* t)
{
    speed_t speed = SpeedOf(s.baudrate);
    if (speed == B0)
        return false;
    tcflag_t size;
    switch (s.wordlen) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
    }
    // Raw 8-bit transfer: no input or output processing, no echo, no signals; a
    // received break is no data byte, and parity is not checked on input.
    t->c_iflag = IGNBRK;
    if (s.xonxoff)
        t->c_iflag |= IXON | IXOFF;
    t->c_oflag = 0;
    t->c_lflag = 0;
    t->c_cflag = CREAD | CLOCAL | HUPCL | size;
    // Mark and space are odd and even with the parity bit held fixed (CMSPAR); unknown
    // codes open as no parity.
    if (s.parity == 1)
        t->c_cflag |= PARENB | PARODD;
    else if (s.parity == 2)
        t->c_cflag |= PARENB;
    else if (s.parity == 3)
        t->c_cflag |= PARENB | CMSPAR | PARODD;
    else if (s.parity == 4)
        t->c_cflag |= PARENB | CMSPAR;
    if (s.stopbits == 2)
        t->c_cflag |= CSTOPB;
    if (s.rtscts)
        t->c_cflag |= CRTSCTS;
    for (cc_t& c : t->c_cc)
        c = _POSIX_VDISABLE;
    t->c_cc[VSTART] = 0x11;
    t->c_cc[VSTOP] = 0x13;
    // VMIN 1 with O_NONBLOCK: an empty read fails with EAGAIN, so a read of 0 bytes
    // only ever means a hang-up (VMIN 0 would return 0 for "nothing yet" too).
    t->c_cc[VMIN] = 1;
    t->c_cc[VTIME] = 0;
    return cfsetispeed(t, speed) == 0 && cfsetospeed(t, speed) == 0;
}

namespace {

/// The speed code of the free-rate setting, as the driver reports it in the flags.
constexpr speed_t kFreeRateCode = 0010000;

/// The line settings and the free rate a port had before a change, to give them back.
struct PreviousLine {
    termios line;
    int freeRate = 0;  ///< the rate when the line ran at a free rate, else 0
};

/// Reads what the port has now; false when its line settings cannot be read.
bool ReadPrevious(SerialPlatform& platform, int handle, PreviousLine* previous)
{
    if (platform.GetLineSettings(handle, &previous->line) != PortResult::Ok)
        return false;
    int rate = 0;
    if (cfgetospeed(&previous->line) == kFreeRateCode &&
        platform.GetRate(handle, &rate) == PortResult::Ok)
        previous->freeRate = rate;
    return true;
}

/// Gives the port back what it had, so that it does not run on at a rate nobody asked for.
void Restore(SerialPlatform& platform, int handle, const PreviousLine& previous)
{
    platform.SetLineSettings(handle, previous.line);
    if (previous.freeRate > 0)
        platform.SetFreeRate(handle, previous.freeRate);
}

/// Hands `want` to the driver and checks that its rate took; when it did not, the line gets
/// `previous` back. Ok, SettingsRefused when nothing was taken or the result cannot be read,
/// RateNotRun when the driver chose another rate. Setting succeeds if any part was taken, and
/// a driver that cannot reach a rate stores the one it chose. The format is not checked: a
/// pseudo-terminal always reports 8 bits, no parity.
PortResult ApplyWithRate(SerialPlatform& platform, int handle, const PreviousLine& previous,
                         const termios& want)
{
    termios now;
    if (platform.SetLineSettings(handle, want) != PortResult::Ok ||
        platform.GetLineSettings(handle, &now) != PortResult::Ok) {
        Restore(platform, handle, previous);
        return PortResult::SettingsRefused;
    }
    if (cfgetospeed(&now) == cfgetospeed(&want))
        return PortResult::Ok;
    Restore(platform, handle, previous);
    return PortResult::RateNotRun;
}

/// True when a driver's `actual` rate lies close enough to the free `rate` asked for.
bool CloseEnough(int actual, int rate)
{
    const long long off = actual > rate ? 0LL + actual - rate : 0LL + rate - actual;
    return actual > 0 && off * 100 <= static_cast<long long>(rate) * kFreeRateTolerancePercent;
}

}  // namespace

PortResult SerialPlatform::Configure(int handle, const SerialSettings& s)
{
    PreviousLine previous;
    if (!ReadPrevious(*this, handle, &previous))
        return PortResult::SettingsRefused;
    termios want = previous.line;
    const bool freeRate = SpeedOf(s.baudrate) == B0 && s.baudrate >= kMinBaudrate &&
                          s.baudrate <= kMaxBaudrate;
    if (!freeRate) {
        if (!MakeSerialTermios(s, &want))
            return PortResult::SettingsRefused;
        return ApplyWithRate(*this, handle, previous, want);
    }
    // A free rate: the format first, at the nearest rate of the list, then the rate itself.
    SerialSettings format = s;
    format.baudrate = NearestStandardBaudrate(s.baudrate);
    if (!MakeSerialTermios(format, &want))
        return PortResult::SettingsRefused;
    if (SetLineSettings(handle, want) != PortResult::Ok) {
        Restore(*this, handle, previous);
        return PortResult::SettingsRefused;
    }
    int actual = 0;
    if (SetFreeRate(handle, s.baudrate) == PortResult::Ok &&
        GetRate(handle, &actual) == PortResult::Ok && CloseEnough(actual, s.baudrate))
        return PortResult::Ok;
    Restore(*this, handle, previous);
    return PortResult::RateNotRun;
}

PortResult SerialPlatform::SetFreeRate(int, int)
{
    return PortResult::Failed;
}

PortResult SerialPlatform::GetRate(int, int*)
{
    return PortResult::Failed;
}

PortResult SerialPlatform::SetBaudrate(int handle, int rate)
{
    speed_t speed = SpeedOf(rate);
    PreviousLine previous;
    if (speed == B0 || !ReadPrevious(*this, handle, &previous))
        return PortResult::Failed;
    termios want = previous.line;
    if (cfsetispeed(&want, speed) != 0 || cfsetospeed(&want, speed) != 0)
        return PortResult::Failed;
    return ApplyWithRate(*this, handle, previous, want) == PortResult::Ok ? PortResult::Ok
                                                                          : PortResult::Failed;
}

namespace {

/// The Linux calls.
class LinuxSerialPlatform : public SerialPlatform {
public:
    int Open(const std::string& path) override
    {
        // Non-blocking, so that opening does not wait for the carrier and reads never wait.
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return -1;
        // Exclusive: the advisory lock stops a second vantri (root included) and other
        // programs that lock ports; TIOCEXCL stops any further open by a non-root user.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        ioctl(fd, TIOCEXCL);
        return fd;
    }

    void Close(int fd) override
    {
        ioctl(fd, TIOCNXCL);
        // Bytes still queued belong to a write that gave up; dropping them keeps close()
        // from waiting for them (up to 30 s on a serial driver).
        tcflush(fd, TCOFLUSH);
        flock(fd, LOCK_UN);
        ::close(fd);
    }

    PortResult SetImmediateReads(int fd) override
    {
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0)
            return PortResult::Failed;
        return Done(fcntl(fd, F_SETFL, flags | O_NONBLOCK));
    }

    PortResult SetFreeRate(int fd, int rate) override
    {
        return SetTtyFreeRate(fd, rate);
    }

    PortResult GetRate(int fd, int* rate) override
    {
        return GetTtyRate(fd, rate);
    }

    PortResult GetLineSettings(int fd, termios* t) override
    {
        return Done(tcgetattr(fd, t));
    }

    PortResult SetLineSettings(int fd, const termios& t) override
    {
        return Done(tcsetattr(fd, TCSANOW, &t));
    }

    int Read(int fd, char* buf, size_t len) override
    {
        if (len == 0)
            return 0;
        ssize_t n = ::read(fd, buf, std::min<size_t>(len, INT_MAX));
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0)
            return -1;  // hung up (adapter unplugged, pseudo-terminal master closed)
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;  // nothing waiting
        return -1;
    }

    int Write(int fd, const char* buf, size_t len, int baudrate) override
    {
        len = std::min<size_t>(len, INT_MAX);
        const long stallMs = StallLimitMs(baudrate);
        size_t done = 0;
        Clock::time_point progress = Clock::now();
        while (done < len) {
            ssize_t n = ::write(fd, buf + done, len - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                progress = Clock::now();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return done > 0 ? static_cast<int>(done) : -1;
            // The driver's buffer is full: wait for room, but not without limit.
            long left = stallMs - ElapsedMs(progress);
            if (left <= 0)
                return static_cast<int>(done);
            pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(std::min(left, 100L)));
        }
        DrainOutput(fd, stallMs);
        return static_cast<int>(done);
    }

    PortResult GetModemLines(int fd, int* lines) override
    {
        if (ioctl(fd, TIOCMGET, lines) == 0)
            return PortResult::Ok;
        // A pseudo-terminal answers ENOTTY (some drivers EINVAL): it has no modem lines.
        return errno == ENOTTY || errno == EINVAL ? PortResult::NotAvailable : PortResult::Failed;
    }

    PortResult RaiseModemLines(int fd, int lines) override
    {
        return Done(ioctl(fd, TIOCMBIS, &lines));
    }

    PortResult LowerModemLines(int fd, int lines) override
    {
        return Done(ioctl(fd, TIOCMBIC, &lines));
    }

    PortResult SetBreak(int fd, bool on) override
    {
        return Done(ioctl(fd, on ? TIOCSBRK : TIOCCBRK));
    }

    PortResult GetErrorCounts(int fd, SerialErrorCounts* counts) override
    {
        serial_icounter_struct ic = {};
        if (ioctl(fd, TIOCGICOUNT, &ic) != 0) {
            // A pseudo-terminal or a driver without counters answers ENOTTY (older
            // kernels EINVAL); anything else (EIO after a hang-up, EBADF) is a failure.
            return errno == ENOTTY || errno == EINVAL ? PortResult::NotAvailable
                                                      : PortResult::Failed;
        }
        counts->brk = ic.brk;
        counts->frame = ic.frame;
        counts->overrun = ic.overrun + ic.buf_overrun;
        counts->parity = ic.parity;
        return PortResult::Ok;
    }

    PortResult GetInputQueue(int fd, int* count) override
    {
        return Done(ioctl(fd, TIOCINQ, count));
    }

private:
    /// The result of a system call that gives 0 on success.
    static PortResult Done(int rc) { return rc == 0 ? PortResult::Ok : PortResult::Failed; }
};

/// True when `s` starts with `prefix`, ignoring case.
bool StartsWithNoCase(const std::string& s, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= s.size() ||
            std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

SerialPlatform& SystemSerialPlatform()
{
    static LinuxSerialPlatform platform;
    return platform;
}

std::string SerialPortPath(const char* name)
{
    if (!name || !*name)
        return std::string();
    std::string s(name);
    if (s.find('/') != std::string::npos)
        return s;  // a path: used as given
    if (StartsWithNoCase(s, "\\\\.\\"))
        s.erase(0, 4);  // Windows device namespace prefix
    if (StartsWithNoCase(s, "com")) {
        std::string digits = s.substr(3);
        if (!digits.empty() && digits.size() <= 6 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            long n = std::strtol(digits.c_str(), nullptr, 10);
            if (n < 1)
                return std::string();
            return "/dev/ttyS" + std::to_string(n - 1);
        }
    }
    if (s.empty() || s.find('\\') != std::string::npos)
        return std::string();
    return "/dev/" + s;
}
