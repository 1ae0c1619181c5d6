#pragma once
/// A serial port reached over the network: raw TCP ("socket://host:port", an instrument's
/// LAN socket or a device server's raw port) or Telnet with serial port control
/// ("rfc2217://host:port", e.g. ser2net).

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "io/serial_port.h"
#include "io/telnet_codec.h"

/// Where a network port name points.
struct NetPortAddress {
    bool telnet = false;  ///< rfc2217:// (else raw TCP)
    std::string host;     ///< name or address, without the brackets of an IPv6 address
    std::string port;     ///< decimal port number
};

/// True when `name` starts with socket:// or rfc2217:// (letters in any case).
bool IsNetPortName(const std::string& name);
/// Splits "rfc2217://host:port", "socket://[::1]:4000"; false when the name is not of
/// this form or the port is not 1 ... 65535.
bool ParseNetPortName(const std::string& name, NetPortAddress* address);
/// "host:port" of a network port name ("[::1]:4000" for IPv6), empty for other names.
std::string NetPortHostPort(const std::string& name);

/// A network serial port with the serial port's interface. Line settings, DTR/RTS and
/// break go to the server as RFC 2217 commands (a raw TCP port has none: they are kept
/// and reported as done). Reads happen on one thread (the receive thread, or the GUI
/// thread when polled), writes and line control on the GUI thread.
class NetPort : public wxSerialPort_x {
public:
    NetPort() = default;
    ~NetPort() override;

    /// Called about every 50 ms while a connection is being made (to keep a window
    /// alive and show progress); returning false gives up (Failed, ECANCELED).
    void SetWaitHook(std::function<bool()> hook) { waitHook = std::move(hook); }
    /// Longest time a name lookup plus connect may take (default 5000 ms).
    void SetConnectTimeout(int ms) { connectTimeout = ms; }

    const char* ClassName() override { return "NetPort"; }
    /// Closes the connection, or gives up a connect begun by BeginOpen.
    int Close() override;
    /// Connects to `devname` (see IsNetPortName) and, for rfc2217://, asks for binary mode
    /// and port control and sends the line settings of `settings` (a SerialSettings, or null
    /// to keep the current ones). Ok; Failed when it cannot connect (the error says why:
    /// ECONNREFUSED, ETIMEDOUT, ...); UnknownHost; BadName.
    PortStatus Open(const char* devname, void* settings = nullptr) override;
    /// IOCTL_RESET (a 250 ms break) and the error requests (from the server's line state
    /// notifications); else Failed.
    IoctlResult Ioctl(int request, void* arg) override;
    /// Starts connecting like Open, on a thread of its own, and returns at once: Ok when
    /// begun, BadName, Failed (EAGAIN) when no thread could be had. PollOpen finishes it.
    PortStatus BeginOpen(const char* devname, void* settings = nullptr);
    /// Never waits: Connecting while the connect begun by BeginOpen runs, Ok once the port
    /// is open, else what Open would have given; Failed (EINVAL) when none was begun.
    PortStatus PollOpen();
    /// True while a connect begun by BeginOpen runs.
    bool IsConnecting() const { return pending != nullptr; }
    int IsOpen() override;
    /// Never waits: put-back bytes, then the data the connection holds (Telnet commands
    /// are answered and taken out); 0 when none, -1 when the connection ended or failed.
    int Read(char* buf, size_t len) override;
    /// Sends all of `buf` (escaped for Telnet), waiting up to 5 s for room; `len`, 0 when
    /// nothing could be sent yet (or the server asked us to pause), -1 on a broken connection.
    int Write(const char* buf, size_t len) override;

    PortResult ToggleLines(int lines) override;
    PortResult ClearLines(int lines) override;
    /// The input lines from the server's last modem state notification; 0 before any
    /// and for raw TCP.
    int GetLineState() override;
    /// Raw TCP carries no modem lines; RFC 2217 reports them.
    bool HasModemLines() const override { return telnet; }
    /// "8N1 19200 host:port" for RFC 2217, "TCP host:port" for raw TCP.
    int SettingsText(char* buf, size_t size) override;
    PortResult SendBreak(int units) override;
    PortResult ChangeBaudrate(int rate) override;
    PortResult SetLines(int lines) override;

    /// The connection's socket (for waiting on it), -1 when closed.
    int GetHandle() const { return sock; }
    /// True for an rfc2217:// connection.
    bool IsTelnet() const { return telnet; }
    /// Whether the server took up port control (always Refused for raw TCP).
    TelnetCodec::PortControl GetPortControl();
    /// The output lines as last set (LINE_DTR, LINE_RTS).
    int GetOutputLines() const { return lineState; }
    /// The line errors the server notified since the open (break, framing, overrun,
    /// parity) into `out`: Ok; NotAvailable when none are kept (raw TCP, a server without
    /// port control); Failed when closed.
    PortResult ErrorCountsSinceOpen(int* out);
    /// The baud rate the server last confirmed, 0 before any answer.
    uint32_t ServerBaudrate();
    /// The parity the server last confirmed (0 none ... 4 space), -1 before any answer.
    int ServerParity();

private:
    /// A connect running on a thread of its own (shared with it: the one that ends last
    /// frees it).
    struct PendingConnect {
        std::mutex mutex;
        bool done = false;       ///< guarded by mutex
        bool abandoned = false;  ///< guarded by mutex: the thread closes what it got
        int sock = -1;           ///< guarded by mutex
        PortStatus failure;      ///< guarded by mutex: why no socket came
        std::string name;
        bool telnet = false;
    };

    /// Takes the error kinds the server notified since the last call (bit 0 break,
    /// 1 framing, 2 overrun, 3 parity) and counts them since the open.
    int TakeErrorFlags();
    /// Takes over the connected socket `s` and starts the protocol; Ok, or Failed with the
    /// send's error.
    PortStatus Adopt(int s, const char* name, bool telnet);
    /// Closes what was open, takes new settings and reads the name; false for a name that
    /// is no network port.
    bool StartOpen(const char* name, void* newSettings, NetPortAddress& address);
    /// Sends a port command built by `make` under the codec lock; Ok or Failed.
    PortResult SendCommand(const std::function<void(TelnetCodec&, std::string&)>& make);
    /// Sends bytes already on the wire form, after anything left over; false on a broken
    /// connection or when nothing went within the time.
    bool SendRaw(const std::string& bytes, int timeout_ms, bool* none_sent = nullptr);

    int sock = -1;
    bool telnet = false;
    int lineState = 0;        ///< output lines as last set: LINE_DTR, LINE_RTS
    int errorCounters[4] = {0, 0, 0, 0};  ///< break, framing, overrun, parity (as queried)
    int openCounts[4] = {0, 0, 0, 0};     ///< break, framing, overrun, parity since the open
    int connectTimeout = 5000;
    std::function<bool()> waitHook;
    std::shared_ptr<PendingConnect> pending;  ///< a connect begun by BeginOpen

    std::mutex codecMutex;    ///< guards codec: the reader decodes, the GUI thread encodes
    TelnetCodec codec;
    std::mutex sendMutex;     ///< one sender at a time: answers of the reader, writes
    std::string unsent;       ///< tail of an earlier send still owed to the server
    std::string scratch;      ///< encoded bytes of a write (GUI thread)
};
