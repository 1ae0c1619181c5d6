#pragma once
/// Serial (RS-232) port device.

#include <cstddef>

#include "io/io_base.h"
#include "io/port_result.h"
#include "io/serial_settings.h"

class SerialPlatform;
struct SerialErrorCounts;

/// Serial line bits: DTR and RTS are outputs, the others inputs.
enum {
    LINE_DTR = 0x002,  ///< data terminal ready (output)
    LINE_RTS = 0x004,  ///< request to send (output)
    LINE_CTS = 0x020,  ///< clear to send (input)
    LINE_DCD = 0x040,  ///< data carrier detect (input)
    LINE_RI = 0x080,   ///< ring indicator (input)
    LINE_DSR = 0x100,  ///< data set ready (input)
};

/// Serial device data (settings and port name) and the serial-only operations.
class wxSerialPort_x : public wxIOBase {
public:
    /// Default settings, empty name.
    wxSerialPort_x();

    const char* ClassName() override;

    /// Opens `devname` with `settings` (a SerialSettings, or null to keep the current ones);
    /// Ok, or why not with the system's error number.
    virtual PortStatus Open(const char* devname, void* settings = nullptr) = 0;
    /// Inverts DTR and/or RTS as last set; Ok, or Failed when the last line call failed or
    /// none is named.
    virtual PortResult ToggleLines(int lines) = 0;
    /// Lowers DTR and/or RTS; Ok or Failed.
    virtual PortResult ClearLines(int lines) = 0;
    /// The input lines (LINE_CTS, LINE_DSR, LINE_RI, LINE_DCD), or -1 when unreadable.
    virtual int GetLineState() = 0;
    /// False once the open port said it has no modem lines to read (a pseudo-terminal):
    /// they are then not asked for again until the next open.
    virtual bool HasModemLines() const { return true; }
    /// Writes "%i%c%i %i %s" (e.g. "8N1 19200 com1") truncated to `size` bytes with the
    /// terminating zero; the characters written.
    virtual int SettingsText(char* buf, size_t size) = 0;
    /// Holds a break for `units` times 250 ms (at least one unit); Ok or Failed.
    virtual PortResult SendBreak(int units) = 0;
    /// Changes the rate of the open port to one of 1200 ... 921600; Ok or Failed.
    virtual PortResult ChangeBaudrate(int rate) = 0;
    /// Raises DTR and/or RTS; Ok or Failed.
    virtual PortResult SetLines(int lines) = 0;

    /// The current settings record.
    const SerialSettings& GetSettings() const { return settings; }
    /// Name of the port last opened (empty before).
    const char* GetDevname() const { return devname; }

protected:
    /// The request result of reading the error counts: NotKept where the port has none.
    static IoctlResult ErrorCountsResult(PortResult counted);

    SerialSettings settings;  ///< line settings, copied in by Open
    /// Name of the open port; room for Linux paths such as /dev/serial/by-id/... (longer
    /// names are cut to 255 characters).
    char devname[256];
};

/// Serial port on the operating system's tty interface.
class wxSerialPort : public wxSerialPort_x {
public:
    /// A closed port on the running system.
    wxSerialPort();
    /// A closed port on the given platform calls (another system, or a test double).
    explicit wxSerialPort(SerialPlatform& platform);
    /// Closes the port.
    ~wxSerialPort() override;

    /// Closes the port; 0, also when it was not open.
    int Close() override;
    /// Opens `devname` ("com1", "\\.\com10", "/dev/ttyUSB0", ...) with `settings` (a
    /// SerialSettings, or null to keep the current ones): Ok, Failed (missing, in use, no
    /// access: the error says which), SettingsRefused, RateNotRun, ReadModeRefused. A rate
    /// outside the usual list is set as a free rate and the settings then hold the rate the
    /// driver runs at.
    PortStatus Open(const char* devname, void* settings = nullptr) override;
    /// IOCTL_RESET (250 ms break), the error requests, the input-queue count and the error
    /// counts since the open (NotKept when the driver keeps none); else Failed.
    IoctlResult Ioctl(int request, void* arg) override;
    /// 1 while open, else 0.
    int IsOpen() override;
    /// Never waits: put-back bytes, then what the driver holds; -1 on error or hang-up.
    int Read(char* buf, size_t len) override;
    /// Writes and returns once the bytes have left the port; the count, or -1.
    int Write(const char* buf, size_t len) override;

    PortResult ToggleLines(int lines) override;
    PortResult ClearLines(int lines) override;
    /// Reads the modem lines; -1 without asking once the port said it has none.
    int GetLineState() override;
    bool HasModemLines() const override { return !noModemLines; }
    int SettingsText(char* buf, size_t size) override;
    PortResult SendBreak(int units) override;
    PortResult ChangeBaudrate(int rate) override;
    PortResult SetLines(int lines) override;

    /// The output lines as last set (LINE_DTR, LINE_RTS).
    int GetOutputLines() const { return lineState; }
    /// The open port's descriptor (for waiting on it), -1 when closed.
    int GetHandle() const { return portHandle; }

private:
    /// Reads the driver's counts and turns each kind that grew since the last reading into
    /// a set flag (bit 0 break, 1 framing, 2 overrun, 3 parity); -1 when unreadable.
    int ReadErrorFlags();
    /// The driver's four counts (break, framing, overrun, parity) less those at the open,
    /// into `out`; Ok, NotAvailable when the driver keeps none, Failed when unreadable.
    PortResult ErrorCountsSinceOpen(int* out);

    SerialPlatform& platform;  ///< the operating-system calls
    int portHandle = -1;       ///< open port, -1 when closed
    int errorCounters[4] = {0, 0, 0, 0};  ///< break, framing, overrun, parity
    int lineState = 0;         ///< output lines as last set: LINE_DTR, LINE_RTS
    int lastCounts[4] = {0, 0, 0, 0};     ///< driver counts at the last reading
    int openCounts[4] = {0, 0, 0, 0};     ///< driver counts when the port opened
    bool noModemLines = false; ///< the open port said it has no modem lines
};
