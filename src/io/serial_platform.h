#pragma once
/// The few operating-system calls of the serial port, behind one small interface: the
/// Linux implementation lives in serial_platform_linux.cpp, tests substitute their own.

#include <cstddef>
#include <string>

#include "io/port_result.h"
#include "io/serial_settings.h"

/// Cumulative line error counts as the driver keeps them.
struct SerialErrorCounts {
    int brk = 0;      ///< breaks received
    int frame = 0;    ///< framing errors
    int overrun = 0;  ///< receive overruns (hardware and buffer)
    int parity = 0;   ///< parity errors
};

/// Modem line bits exchanged with the platform (the values of the Linux TIOCM_* bits).
enum {
    MODEM_DTR = 0x002,
    MODEM_RTS = 0x004,
    MODEM_CTS = 0x020,
    MODEM_CAR = 0x040,
    MODEM_RNG = 0x080,
    MODEM_DSR = 0x100,
};

struct termios;

/// How far (in percent) the rate a driver runs at may lie from a free rate asked for: a
/// receiver still reads frames of a sender that far off.
constexpr int kFreeRateTolerancePercent = 2;

/// Platform calls on an open port handle. Open, Read and Write give a handle or a count, or
/// -1 with errno set, as the system calls under them do; the others a PortResult.
class SerialPlatform {
public:
    virtual ~SerialPlatform() = default;

    /// Opens the port at `path` exclusively for raw non-blocking I/O; a handle, or -1
    /// (missing, in use, no access).
    virtual int Open(const std::string& path) = 0;
    /// Releases the lock and closes the handle.
    virtual void Close(int handle) = 0;
    /// Applies the line settings (raw 8-bit transfer, rate, format, handshake); a rate outside
    /// the usual list goes through the driver's free-rate setting. Ok; SettingsRefused;
    /// RateNotRun when the driver does not run at the rate (refused, or another rate: for a
    /// free rate, one more than kFreeRateTolerancePercent away). The line then keeps what it had.
    virtual PortResult Configure(int handle, const SerialSettings& settings);
    /// Makes reads return at once with what the driver holds; Ok or Failed.
    virtual PortResult SetImmediateReads(int handle) = 0;
    /// Changes only the rate of a configured port; Ok, or Failed when the rate is refused or
    /// the driver would run at another one (the line then keeps its previous settings).
    virtual PortResult SetBaudrate(int handle, int rate);
    /// Sets a configured port to any rate through the driver's free-rate setting (both
    /// directions); Ok or Failed. A platform without one refuses.
    virtual PortResult SetFreeRate(int handle, int rate);
    /// The output rate the driver says the port runs at, in `rate`; Ok or Failed (also when
    /// the platform cannot tell).
    virtual PortResult GetRate(int handle, int* rate);
    /// Reads the line settings the driver holds; Ok or Failed.
    virtual PortResult GetLineSettings(int handle, termios* t) = 0;
    /// Hands line settings to the driver, which may take only part of them (a rate it
    /// cannot reach becomes one of its own choosing); Ok when it took any, Failed when none.
    virtual PortResult SetLineSettings(int handle, const termios& t) = 0;
    /// Never waits: bytes read, 0 when none are waiting, -1 on error or hang-up.
    virtual int Read(int handle, char* buf, size_t len) = 0;
    /// Writes all bytes and waits until they have left, with a bound on stalls (flow
    /// control held off): bytes written, or -1 when none could be written.
    virtual int Write(int handle, const char* buf, size_t len, int baudrate) = 0;
    /// Reads the modem lines (MODEM_* bits): Ok, NotAvailable when the port has none (a
    /// pseudo-terminal), Failed.
    virtual PortResult GetModemLines(int handle, int* lines) = 0;
    /// Raises the named output lines (MODEM_DTR, MODEM_RTS); Ok or Failed.
    virtual PortResult RaiseModemLines(int handle, int lines) = 0;
    /// Lowers the named output lines; Ok or Failed.
    virtual PortResult LowerModemLines(int handle, int lines) = 0;
    /// Starts (`on`) or ends the break state; Ok or Failed.
    virtual PortResult SetBreak(int handle, bool on) = 0;
    /// Reads the driver's cumulative error counts: Ok, NotAvailable when the driver keeps
    /// none, Failed.
    virtual PortResult GetErrorCounts(int handle, SerialErrorCounts* counts) = 0;
    /// Number of received bytes waiting in the driver; Ok or Failed.
    virtual PortResult GetInputQueue(int handle, int* count) = 0;
};

/// Turns `settings` into raw-mode line settings in `t` (the other fields of `t` are kept);
/// false for a rate or data bit count that has no setting. Part of the Linux platform.
bool MakeSerialTermios(const SerialSettings& settings, termios* t);

/// The platform of the running system.
SerialPlatform& SystemSerialPlatform();

/// Device path of a port name: a name containing '/' as given; "comN" and "\\.\comN"
/// (any case, N >= 1) the Nth built-in port; any other name below /dev; "" if invalid.
std::string SerialPortPath(const char* name);
