/*
 * Drives one serial port through a SerialPlatform, which makes the system calls. Open prepares a
 * new handle step by step and stores it in portHandle last; while that field is -1, Write returns
 * -1, and so does Read once the put-back bytes are used up. The settings, devname and lineState
 * fields remember what was last set, and the text, toggle and write paths work from them instead
 * of asking the driver. Error reporting compares the driver's running counts with two snapshots:
 * lastCounts moves on with each flag reading, openCounts stays as Open took it.
 */
#include "io/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "io/io_trace.h"
#include "io/modem_lines.h"
#include "io/serial_platform.h"
#include "io/timeout_timer.h"

wxSerialPort_x::wxSerialPort_x()
{
    // The array has no initializer, and SettingsText and GetDevname may read it before the first
    // Open.
    devname[0] = '\0';
}

const char* wxSerialPort_x::ClassName()
{
    return "wxSerialPort";
}

// NotAvailable gets its own answer so that a caller can tell a port without counts from a reading
// that failed.
IoctlResult wxSerialPort_x::ErrorCountsResult(PortResult counted)
{
    switch (counted) {
    case PortResult::Ok:
        return IoctlResult::Ok;
    case PortResult::NotAvailable:
        return IoctlResult::NotKept;
    default:
        return IoctlResult::Failed;
    }
}

wxSerialPort::wxSerialPort() : platform(SystemSerialPlatform()) {}

// Only a reference is kept, so `platform_` must outlive the port: the destructor may still call
// its Close.
wxSerialPort::wxSerialPort(SerialPlatform& platform_) : platform(platform_) {}

wxSerialPort::~wxSerialPort()
{
    // Inside a destructor this runs the Close of this very class, even when the object is of a
    // derived one.
    Close();
}

int wxSerialPort::Close()
{
    if (portHandle < 0)
        return 0;
    platform.Close(portHandle);
    // Marks the port closed, so a second Close or the destructor does not close the same
    // descriptor number again, which the system may have given out anew.
    portHandle = -1;
    return 0;
}

PortStatus wxSerialPort::Open(const char* name, void* newSettings)
{
    // Reopening without Close would leak the old port and keep its lock.
    Close();
    // Copied, so the caller's record need not outlive the call. The copy stays in place even when
    // a later step of the open fails.
    if (newSettings)
        settings = *static_cast<const SerialSettings*>(newSettings);

    std::string path = SerialPortPath(name);
    if (path.empty())
        return {PortResult::Failed, 0};  // no device has such a name: no system error
    int handle = platform.Open(path);
    if (handle < 0)
        return {PortResult::Failed, errno};

    // Stored only once the device has opened: a name that leads nowhere leaves the previous one
    // standing.
    std::snprintf(devname, sizeof devname, "%s", name);

    lineState = 0;
    noModemLines = false;
    const PortResult configured = platform.Configure(handle, settings);
    if (configured != PortResult::Ok) {
        // Saved first, because closing the handle may overwrite errno.
        const int error = errno;
        platform.Close(handle);
        return {configured == PortResult::RateNotRun ? PortResult::RateNotRun
                                                     : PortResult::SettingsRefused,
                error};
    }
    // A free rate is what the driver made of it (it may round); what is shown is what runs.
    int actual = 0;
    // If 100000 was asked for and the driver reports 99900, settings holds 99900 from here on, and
    // Write passes that rate to the platform. When the rate cannot be read back, the requested one
    // stays.
    if (!IsStandardBaudrate(settings.baudrate) &&
        platform.GetRate(handle, &actual) == PortResult::Ok)
        settings.baudrate = actual;
    // DTR goes up; RTS too unless the handshake drives it. A port without modem lines
    // (a pseudo-terminal) refuses this, which does not stop it carrying data.
    int raise = MODEM_DTR;
    lineState |= LINE_DTR;
    if (!settings.rtscts) {
        raise |= MODEM_RTS;
        lineState |= LINE_RTS;
    }
    platform.RaiseModemLines(handle, raise);

    if (platform.SetImmediateReads(handle) != PortResult::Ok) {
        const int error = errno;
        platform.Close(handle);
        return {PortResult::ReadModeRefused, error};
    }

    // From here the port counts as open. The steps that can fail are done, so a failed Open leaves
    // portHandle at -1; ReadErrorFlags below needs the handle set.
    portHandle = handle;
    std::fill(std::begin(errorCounters), std::end(errorCounters), 0);
    // Errors that the driver counted before this open are not ours.
    std::fill(std::begin(lastCounts), std::end(lastCounts), 0);
    // Called for its side effect of filling lastCounts, so the returned flags are dropped. Where
    // the driver keeps no counts, the zeros stay and become the baseline.
    ReadErrorFlags();
    std::copy(std::begin(lastCounts), std::end(lastCounts), std::begin(openCounts));
    return PortResult::Ok;
}

int wxSerialPort::IsOpen()
{
    return portHandle >= 0 ? 1 : 0;
}

int wxSerialPort::Read(char* buf, size_t len)
{
    // Put-back bytes go first, and they are served on a closed port too. With len 10, 3 put-back
    // bytes and 4 from the driver the result is 7; if the driver fails instead, it is 3.
    size_t fromFifo = TakeFromFifo(buf, len);
    len -= fromFifo;
    if (len == 0)
        return static_cast<int>(fromFifo);
    // The cap keeps the count within int, with some room left because fromFifo is added to it in
    // the result.
    int n = portHandle < 0 ? -1 : platform.Read(portHandle, buf + fromFifo, std::min<size_t>(len, INT_MAX - 256));
    if (n < 0)
        // Put-back bytes already handed over are not lost: the error shows on the next call.
        return fromFifo > 0 ? static_cast<int>(fromFifo) : -1;
    if (n > 0)
        TraceIo(devname, IoDirection::In, buf + fromFifo, static_cast<size_t>(n));
    return static_cast<int>(fromFifo) + n;
}

int wxSerialPort::Write(const char* buf, size_t len)
{
    if (portHandle < 0)
        return -1;
    // A buffer longer than INT_MAX is written in part; the caller learns from the count how much
    // went out.
    const int n = platform.Write(portHandle, buf, std::min<size_t>(len, INT_MAX), settings.baudrate);
    if (n > 0)
        TraceIo(devname, IoDirection::Out, buf, static_cast<size_t>(n));
    return n;
}

PortResult wxSerialPort::SetLines(int lines)
{
    PortResult result = PortResult::Failed;  // with neither line named no call is made
    if (lines & LINE_DTR) {
        result = platform.RaiseModemLines(portHandle, MODEM_DTR);
        lineState |= LINE_DTR;
    }
    if (lines & LINE_RTS) {
        result = platform.RaiseModemLines(portHandle, MODEM_RTS);
        lineState |= LINE_RTS;
    }
    return result == PortResult::Ok ? PortResult::Ok : PortResult::Failed;
}

PortResult wxSerialPort::ClearLines(int lines)
{
    PortResult result = PortResult::Failed;
    if (lines & LINE_DTR) {
        result = platform.LowerModemLines(portHandle, MODEM_DTR);
        lineState &= ~LINE_DTR;
    }
    if (lines & LINE_RTS) {
        result = platform.LowerModemLines(portHandle, MODEM_RTS);
        lineState &= ~LINE_RTS;
    }
    return result == PortResult::Ok ? PortResult::Ok : PortResult::Failed;
}

// Chooses the direction from lineState, not from the hardware: with only LINE_DTR set, toggling
// both lines lowers DTR, raises RTS and leaves only LINE_RTS set. When both are named, the RTS
// call decides the result.
PortResult wxSerialPort::ToggleLines(int lines)
{
    PortResult result = PortResult::Failed;
    if (lines & LINE_DTR) {
        result = (lineState & LINE_DTR) ? platform.LowerModemLines(portHandle, MODEM_DTR)
                                        : platform.RaiseModemLines(portHandle, MODEM_DTR);
        lineState ^= LINE_DTR;
    }
    if (lines & LINE_RTS) {
        result = (lineState & LINE_RTS) ? platform.LowerModemLines(portHandle, MODEM_RTS)
                                        : platform.RaiseModemLines(portHandle, MODEM_RTS);
        lineState ^= LINE_RTS;
    }
    return result == PortResult::Ok ? PortResult::Ok : PortResult::Failed;
}

int wxSerialPort::GetLineState()
{
    if (noModemLines || portHandle < 0)
        return -1;
    int modem = 0;
    const PortResult result = platform.GetModemLines(portHandle, &modem);
    if (result == PortResult::NotAvailable) // a pseudo-terminal: not asked again while open
        noModemLines = true;
    // Other failures also give -1 but leave noModemLines alone, so the next call asks the driver
    // again.
    if (result != PortResult::Ok)
        return -1;
    return InputLinesFromModem(modem);
}

int wxSerialPort::SettingsText(char* buf, size_t size)
{
    if (!buf || size == 0)
        return 0;
    // With size 10, "8N1 19200 com1" is cut to "8N1 19200": snprintf returns 14, while the
    // function returns 9.
    int n = std::snprintf(buf, size, "%i%c%i %i %s", static_cast<int>(settings.wordlen),
                          ParityLetter(settings.parity), static_cast<int>(settings.stopbits),
                          settings.baudrate, devname);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    // snprintf reports the untruncated length; the result is what actually went in.
    return std::min(n, static_cast<int>(std::min<size_t>(size - 1, INT_MAX)));
}

PortResult wxSerialPort::SendBreak(int units)
{
    if (units <= 0)
        units = 1;
    if (platform.SetBreak(portHandle, true) != PortResult::Ok)
        return PortResult::Failed;
    // Blocks the caller for the whole break: 4 units last 1000 ms. The product is formed in long
    // long because a large `units` would overflow int, then capped to what SleepMs is passed.
    SleepMs(static_cast<unsigned int>(std::min<long long>(units * 250LL, UINT_MAX)));
    if (platform.SetBreak(portHandle, false) != PortResult::Ok)
        return PortResult::Failed;
    return PortResult::Ok;
}

PortResult wxSerialPort::ChangeBaudrate(int rate)
{
    // Narrower than the table behind IsStandardBaudrate: 500000 is standard there but refused
    // here.
    static const int accepted[] = {1200,  2400,   4800,   9600,   19200, 38400,
                                   57600, 115200, 230400, 460800, 921600};
    if (std::find(std::begin(accepted), std::end(accepted), rate) == std::end(accepted))
        return PortResult::Failed;
    if (portHandle < 0 || platform.SetBaudrate(portHandle, rate) != PortResult::Ok)
        return PortResult::Failed;
    // Updated only after the driver took the rate, so a refused change leaves the record matching
    // the port.
    settings.baudrate = rate;
    return PortResult::Ok;
}

int wxSerialPort::ReadErrorFlags()
{
    SerialErrorCounts counts;
    const PortResult r = platform.GetErrorCounts(portHandle, &counts);
    if (r == PortResult::Failed)
        return -1;
    if (r != PortResult::Ok)  // the driver keeps no counts (a pseudo-terminal): no flag is ever set
        return 0;
    const int now[4] = {counts.brk, counts.frame, counts.overrun, counts.parity};
    int flags = 0;
    // The order of `now` fixes the bit numbers. If the framing count went from 0 to 3 and the
    // others stood still, flags is 2: one bit, however many errors came in.
    for (int i = 0; i < 4; ++i) {
        if (now[i] != lastCounts[i])  // grew since the last reading (also across a wrap)
            flags |= 1 << i;
        lastCounts[i] = now[i];
    }
    return flags;
}

// Leaves lastCounts untouched, so calling it does not use up flags that ReadErrorFlags has yet to
// report. `out` needs room for four ints.
PortResult wxSerialPort::ErrorCountsSinceOpen(int* out)
{
    SerialErrorCounts counts;
    const PortResult r = platform.GetErrorCounts(portHandle, &counts);
    if (r != PortResult::Ok)
        return r == PortResult::Failed ? PortResult::Failed : PortResult::NotAvailable;
    const int now[4] = {counts.brk, counts.frame, counts.overrun, counts.parity};
    // Unsigned subtraction wraps without undefined behaviour: from 2147483647 at the open to
    // -2147483648 now gives 1.
    for (int i = 0; i < 4; ++i) // the driver's counters may wrap; the difference still holds
        out[i] = static_cast<int>(static_cast<unsigned>(now[i]) - static_cast<unsigned>(openCounts[i]));
    return PortResult::Ok;
}

IoctlResult wxSerialPort::Ioctl(int request, void* arg)
{
    // Handled before the check of `arg`, which a break does not need.
    if (request == IOCTL_RESET)
        return SendBreak(0) == PortResult::Ok ? IoctlResult::Ok : IoctlResult::Failed;
    if (request < IOCTL_SERIAL_GET_ERRORS || request > IOCTL_SERIAL_GET_ERROR_COUNTS)
        return IoctlResult::Failed;
    if (!arg || portHandle < 0)
        return IoctlResult::Failed;
    if (request == IOCTL_SERIAL_GET_ERROR_COUNTS)
        return ErrorCountsResult(ErrorCountsSinceOpen(static_cast<int*>(arg)));
    // Reading the flags clears them, for every kind, whatever the request.
    int flags = ReadErrorFlags();
    if (flags < 0)
        return IoctlResult::Failed;
    int* out = static_cast<int*>(arg);
    if (request == IOCTL_SERIAL_GET_ERRORS) {
        // Each counter rises by at most one per reading, so it counts readings that found new
        // errors, not the errors themselves. `arg` must point to four ints here.
        for (int i = 0; i < 4; ++i) {
            if (flags & (1 << i))
                ++errorCounters[i];
            out[i] = errorCounters[i];
        }
        return IoctlResult::Ok;
    }
    if (request == IOCTL_SERIAL_GET_INQUEUE) {
        int count = 0;
        if (platform.GetInputQueue(portHandle, &count) != PortResult::Ok)
            return IoctlResult::Failed;
        *out = count;
        return IoctlResult::Ok;
    }
    // Relies on the four single-kind requests being numbered consecutively in this order, since
    // `kind` also indexes errorCounters.
    int kind = request - IOCTL_SERIAL_GET_BREAK;  // 0 break, 1 framing, 2 overrun, 3 parity
    int set = (flags >> kind) & 1;
    errorCounters[kind] += set;
    *out = set;
    return IoctlResult::Ok;
}
