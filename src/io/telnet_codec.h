#pragma once
/// The client side of Telnet as a serial device server speaks it: option negotiation,
/// IAC escaping and the COM-PORT-OPTION commands (baud rate, character size, parity,
/// stop bits, flow control, DTR/RTS, break, line and modem state). No I/O of its own.

#include <cstddef>
#include <cstdint>
#include <string>

/// Telnet command and option bytes.
namespace telnet {
constexpr unsigned char SE = 240;    ///< end of subnegotiation
constexpr unsigned char NOP = 241;   ///< no operation
constexpr unsigned char SB = 250;    ///< start of subnegotiation
constexpr unsigned char WILL = 251;  ///< sender wants to / will use an option
constexpr unsigned char WONT = 252;  ///< sender will not use an option
constexpr unsigned char DO = 253;    ///< sender asks the other side to use an option
constexpr unsigned char DONT = 254;  ///< sender asks the other side not to use an option
constexpr unsigned char IAC = 255;   ///< "interpret as command"

constexpr unsigned char OPT_BINARY = 0;     ///< 8-bit transmission
constexpr unsigned char OPT_ECHO = 1;       ///< remote echo
constexpr unsigned char OPT_SGA = 3;        ///< suppress go-ahead
constexpr unsigned char OPT_COM_PORT = 44;  ///< serial port control

/// COM-PORT-OPTION commands from the client; the server answers with the code plus 100.
enum ComPortCommand : unsigned char {
    CPC_SIGNATURE = 0,
    CPC_SET_BAUDRATE = 1,
    CPC_SET_DATASIZE = 2,
    CPC_SET_PARITY = 3,
    CPC_SET_STOPSIZE = 4,
    CPC_SET_CONTROL = 5,
    CPC_NOTIFY_LINESTATE = 6,
    CPC_NOTIFY_MODEMSTATE = 7,
    CPC_FLOWCONTROL_SUSPEND = 8,
    CPC_FLOWCONTROL_RESUME = 9,
    CPC_SET_LINESTATE_MASK = 10,
    CPC_SET_MODEMSTATE_MASK = 11,
    CPC_PURGE_DATA = 12,
    CPC_SERVER_OFFSET = 100,
};

/// Values of SET-CONTROL.
enum ComPortControl : unsigned char {
    CONTROL_FLOW_NONE = 1,
    CONTROL_FLOW_XONXOFF = 2,
    CONTROL_FLOW_HARDWARE = 3,
    CONTROL_BREAK_ON = 5,
    CONTROL_BREAK_OFF = 6,
    CONTROL_DTR_ON = 8,
    CONTROL_DTR_OFF = 9,
    CONTROL_RTS_ON = 11,
    CONTROL_RTS_OFF = 12,
};

/// Bits of NOTIFY-MODEMSTATE.
enum ModemStateBit : unsigned char {
    MODEM_STATE_CTS = 0x10,
    MODEM_STATE_DSR = 0x20,
    MODEM_STATE_RI = 0x40,
    MODEM_STATE_DCD = 0x80,
};

/// Bits of NOTIFY-LINESTATE.
enum LineStateBit : unsigned char {
    LINE_STATE_OVERRUN = 0x02,
    LINE_STATE_PARITY = 0x04,
    LINE_STATE_FRAMING = 0x08,
    LINE_STATE_BREAK = 0x10,
};
} // namespace telnet

/// One Telnet client connection's protocol state. Decode takes what the server sent and
/// leaves the data bytes; the answers it owes the server go to a string the caller sends.
class TelnetCodec {
public:
    /// Whether the server has taken up serial port control.
    enum class PortControl { Pending, Agreed, Refused };

    /// The offers a client makes when it connects: binary both ways, no go-ahead, port
    /// control. Resets all state.
    std::string Start();

    /// Decodes `n` received bytes in place: the data bytes end up at the start of `buf`
    /// and their count is returned. Commands split across calls are completed by later
    /// calls. Answers due (negotiation, held port commands) are appended to `replies`.
    size_t Decode(char* buf, size_t n, std::string& replies);

    /// Appends `data` to `out` as it goes on the wire: IAC doubled, and while the server
    /// refuses binary mode, a CR not followed by LF sent as CR NUL.
    void Encode(const char* data, size_t n, std::string& out) const;

    /// Port commands: appended to `out` once the server agreed to port control, held
    /// until it does, dropped when it refuses.
    void SetBaudrate(uint32_t rate, std::string& out);
    void SetDataSize(int bits, std::string& out);
    /// `parity` 0 none, 1 odd, 2 even, 3 mark, 4 space.
    void SetParity(int parity, std::string& out);
    /// `stopbits` 1 or 2.
    void SetStopSize(int stopbits, std::string& out);
    void SetControl(telnet::ComPortControl value, std::string& out);
    void SetModemStateMask(unsigned char mask, std::string& out);
    void SetLineStateMask(unsigned char mask, std::string& out);

    PortControl GetPortControl() const { return port_control; }
    /// True once the server accepts binary data from us.
    bool BinaryOut() const { return us[telnet::OPT_BINARY] == YES; }
    /// True once the server sends binary data.
    bool BinaryIn() const { return him[telnet::OPT_BINARY] == YES; }
    /// The modem state last notified (telnet::ModemStateBit and deltas), -1 before any.
    int ModemState() const { return modem_state; }
    /// The error bits (telnet::LineStateBit) notified since the last call; clears them.
    int TakeLineErrors();
    /// True while the server asked us to stop sending.
    bool FlowSuspended() const { return flow_suspended; }
    /// The server's answer to the last SET-BAUDRATE, 0 before any.
    uint32_t ServerBaudrate() const { return server_baudrate; }
    /// The server's answer to the last SET-DATASIZE, SET-PARITY (RFC values: 1 none,
    /// 2 odd, 3 even, 4 mark, 5 space), SET-STOPSIZE and SET-CONTROL; 0 before any.
    int ServerDataSize() const { return server_datasize; }
    int ServerParity() const { return server_parity; }
    int ServerStopSize() const { return server_stopsize; }
    int ServerControl() const { return server_control; }

private:
    /// Q-method option states (RFC 1143), without the queue bit.
    enum OptionState : unsigned char { NO, YES, WANTNO, WANTYES };
    enum class State { Data, Cr, Iac, Will, Wont, Do, Dont, Sb, SbData, SbIac };

    void Command(unsigned char verb, unsigned char option, std::string& replies);
    void OnWill(unsigned char option, std::string& replies);
    void OnWont(unsigned char option, std::string& replies);
    void OnDo(unsigned char option, std::string& replies);
    void OnDont(unsigned char option, std::string& replies);
    void OnPortControlAgreed(std::string& replies);
    void OnPortControlEnded();
    void OnSubnegotiation();
    /// One port command with its value bytes (escaped on the way out).
    void PortCommand(unsigned char command, const unsigned char* value, size_t n,
                     std::string& out);

    State state = State::Data;
    OptionState us[256] = {};   ///< options on our side
    OptionState him[256] = {};  ///< options on the server's side
    PortControl port_control = PortControl::Pending;
    std::string held;          ///< port commands waiting for the server to agree
    std::string sb;            ///< subnegotiation being received (option byte first)
    bool sb_overflow = false;  ///< the subnegotiation is longer than any we know
    int modem_state = -1;
    int line_errors = 0;
    bool flow_suspended = false;
    uint32_t server_baudrate = 0;
    int server_datasize = 0;
    int server_parity = 0;
    int server_stopsize = 0;
    int server_control = 0;
};
