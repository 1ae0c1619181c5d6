/*
 * Turns the byte stream of a serial device server into plain data and back, and settles on the way
 * which Telnet options are in force. Start resets the object and makes the offers, so it comes
 * before the other calls. Decode runs each received byte through a state machine and hands option
 * bytes to the four On handlers, whose answers land in the caller's reply string. The option
 * tables they update decide how Decode and Encode treat a CR. Port commands share one state: they
 * wait in a buffer until the server agrees, then leave with the replies, while the server's own
 * reports are stored for the getters.
 */
#include "io/telnet_codec.h"

#include <cstring>

using namespace telnet;

namespace {
/// Longest subnegotiation kept (ours are a few bytes; a signature text may be longer).
constexpr size_t max_subnegotiation = 256;

/// Options the server may use: binary, no go-ahead and echo (a serial server claims echo
/// to keep a terminal in character mode; nothing comes back that the device did not send).
bool AcceptHim(unsigned char option)
{
    // Port control is missing here because it runs on our side only: a server that sends WILL for
    // it is answered DONT.
    return option == OPT_BINARY || option == OPT_SGA || option == OPT_ECHO;
}

/// Options we use.
bool AcceptUs(unsigned char option)
{
    // Echo is missing here, so a server that asks us to echo gets WONT.
    return option == OPT_BINARY || option == OPT_SGA || option == OPT_COM_PORT;
}

void Append(std::string& out, unsigned char a, unsigned char b, unsigned char c)
{
    // The length is given explicitly because the option byte of binary mode is 0, which would end
    // a C string early.
    const char bytes[3] = {char(a), char(b), char(c)};
    out.append(bytes, 3);
}
} // namespace

std::string TelnetCodec::Start()
{
    *this = TelnetCodec();
    std::string offers;
    // WANTYES is noted with each offer so that the server's agreement is taken as the answer to it
    // and not answered again. With port control below, the five offers make 15 bytes: FF FB 00, FF
    // FD 00, FF FB 03, FF FD 03, FF FB 2C.
    for (unsigned char option : {OPT_BINARY, OPT_SGA}) {
        us[option] = WANTYES;
        Append(offers, IAC, WILL, option);
        him[option] = WANTYES;
        Append(offers, IAC, DO, option);
    }
    us[OPT_COM_PORT] = WANTYES;
    Append(offers, IAC, WILL, OPT_COM_PORT);
    return offers;
}

size_t TelnetCodec::Decode(char* buf, size_t n, std::string& replies)
{
    // Plain char may be signed, and 0xFF would then read as -1 and not match IAC (255).
    unsigned char* p = reinterpret_cast<unsigned char*>(buf);
    size_t in = 0;
    size_t out = 0;
    while (in < n) {
        if (state == State::Data) {
            // Runs of plain data move as a block (or stay where they are).
            const void* hit = std::memchr(p + in, IAC, n - in);
            size_t run = hit ? static_cast<const unsigned char*>(hit) - (p + in) : n - in;
            // Asked again on each pass, because a WILL or WONT handled earlier in the same buffer
            // changes the mode for the bytes right after it.
            if (!BinaryIn()) {
                // In NVT mode a CR is followed by NUL (dropped) or LF (kept).
                for (size_t i = 0; i < run; ++i)
                    if (p[in + i] == '\r' || p[in + i] == IAC) {
                        run = i;
                        break;
                    }
            }
            if (run > 0) {
                // Output can't overtake input, since each byte read yields at most one byte
                // written. The two are equal until something is removed, and after that the ranges
                // may overlap, hence memmove.
                if (out != in)
                    std::memmove(p + out, p + in, run);
                out += run;
                in += run;
                continue;
            }
        }
        const unsigned char c = p[in++];
        switch (state) {
        case State::Data:
            if (c == IAC)
                state = State::Iac;
            else {  // a CR outside binary mode
                // The CR is delivered at once and only the byte after it is in question, so a CR
                // at the end of a buffer isn't held back. The bytes 41 0D 00 42 come out as 41 0D
                // 42, while 0D 0A stays as it is.
                p[out++] = c;
                state = State::Cr;
            }
            break;
        case State::Cr:
            state = State::Data;
            if (c == 0)
                break;  // CR NUL stands for a bare CR
            if (c == IAC)
                state = State::Iac;
            else if (c == '\r') {
                p[out++] = c;
                state = State::Cr;
            } else
                p[out++] = c;
            break;
        case State::Iac:
            state = State::Data;
            switch (c) {
            case IAC: p[out++] = c; break;
            case WILL: state = State::Will; break;
            case WONT: state = State::Wont; break;
            case DO: state = State::Do; break;
            case DONT: state = State::Dont; break;
            case SB:
                state = State::Sb;
                sb.clear();
                sb_overflow = false;
                break;
            default: break;  // NOP, GA, data mark and the other one-byte commands
            }
            break;
        case State::Will: state = State::Data; OnWill(c, replies); break;
        case State::Wont: state = State::Data; OnWont(c, replies); break;
        case State::Do: state = State::Data; OnDo(c, replies); break;
        case State::Dont: state = State::Data; OnDont(c, replies); break;
        case State::Sb:
        case State::SbData:
            if (c == IAC) {
                state = State::SbIac;
            } else {
                // One byte beyond the limit marks the whole subnegotiation as too long. It is
                // still read to its end, so that its bytes don't leak into the data, but it isn't
                // interpreted.
                if (sb.size() < max_subnegotiation)
                    sb.push_back(char(c));
                else
                    sb_overflow = true;
                state = State::SbData;
            }
            break;
        case State::SbIac:
            if (c == IAC) {  // a doubled IAC inside: one 0xFF value byte
                if (sb.size() < max_subnegotiation)
                    sb.push_back(char(c));
                else
                    sb_overflow = true;
                state = State::SbData;
            } else {
                // IAC SE ends it; any other command ends it too (a broken peer) and is
                // then read as a command.
                if (!sb_overflow)
                    OnSubnegotiation();
                sb.clear();
                state = State::Data;
                if (c != SE) {
                    state = State::Iac;
                    // Stepping back is possible even at the start of a buffer, as c was just read
                    // from this one. The next pass reads it again in the Iac state, so IAC SB here
                    // opens a new subnegotiation.
                    --in;
                }
            }
            break;
        }
    }
    return out;
}

void TelnetCodec::Encode(const char* data, size_t n, std::string& out) const
{
    // Binary counts only once the server has agreed with DO; until then a lone CR is padded.
    const bool binary = BinaryOut();
    out.reserve(out.size() + n + 16);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == IAC) {
            // The run is copied up to and including the special byte, then its companion is added:
            // 41 FF 42 goes out as 41 FF, FF, 42.
            out.append(data + start, i + 1 - start);
            out.push_back(char(IAC));
            start = i + 1;
        } else if (!binary && p[i] == '\r' && (i + 1 == n || p[i + 1] != '\n')) {
            out.append(data + start, i + 1 - start);
            out.push_back('\0');
            start = i + 1;
        }
    }
    out.append(data + start, n - start);
}

void TelnetCodec::Command(unsigned char verb, unsigned char option, std::string& replies)
{
    Append(replies, IAC, verb, option);
}

// Only a change of state that we didn't ask for is answered. Silence in the YES and WANTYES cases
// keeps the two sides from confirming each other endlessly.
void TelnetCodec::OnWill(unsigned char option, std::string& replies)
{
    switch (him[option]) {
    case NO:
        if (AcceptHim(option)) {
            him[option] = YES;
            Command(DO, option, replies);
        } else
            Command(DONT, option, replies);
        break;
    case YES: break;
    case WANTNO: him[option] = NO; break;  // DONT answered by WILL
    case WANTYES: him[option] = YES; break;
    }
}

void TelnetCodec::OnWont(unsigned char option, std::string& replies)
{
    switch (him[option]) {
    case NO: break;
    case YES:
        him[option] = NO;
        Command(DONT, option, replies);
        break;
    case WANTNO:
    case WANTYES: him[option] = NO; break;
    }
}

void TelnetCodec::OnDo(unsigned char option, std::string& replies)
{
    switch (us[option]) {
    case NO:
        if (AcceptUs(option)) {
            us[option] = YES;
            // WILL has to go into the replies before the held port commands, so that the server
            // sees the option agreed before its first use.
            Command(WILL, option, replies);
            if (option == OPT_COM_PORT)
                OnPortControlAgreed(replies);
        } else
            Command(WONT, option, replies);
        break;
    case YES: break;
    case WANTNO: us[option] = NO; break;
    case WANTYES:
        us[option] = YES;
        if (option == OPT_COM_PORT)
            OnPortControlAgreed(replies);
        break;
    }
}

void TelnetCodec::OnDont(unsigned char option, std::string& replies)
{
    // Noted before the switch overwrites it. Port control ends either when it was in use or when
    // our first offer is turned down, where the state was WANTYES and `was` is false.
    const bool was = us[option] == YES;
    switch (us[option]) {
    case NO: break;
    case YES:
        us[option] = NO;
        Command(WONT, option, replies);
        break;
    case WANTNO:
    case WANTYES: us[option] = NO; break;
    }
    if (option == OPT_COM_PORT && (was || port_control == PortControl::Pending))
        OnPortControlEnded();
}

void TelnetCodec::OnPortControlAgreed(std::string& replies)
{
    port_control = PortControl::Agreed;
    // The held commands are already escaped and framed, so they go out unchanged in the order they
    // were called.
    replies += held;
    held.clear();
}

void TelnetCodec::OnPortControlEnded()
{
    port_control = PortControl::Refused;
    held.clear();
}

void TelnetCodec::OnSubnegotiation()
{
    // The option and command bytes must both be there; a shorter block would make the length below
    // wrap around.
    if (sb.size() < 2 || static_cast<unsigned char>(sb[0]) != OPT_COM_PORT)
        return;
    const unsigned char* v = reinterpret_cast<const unsigned char*>(sb.data()) + 2;
    const size_t len = sb.size() - 2;
    switch (static_cast<unsigned char>(sb[1])) {
    case CPC_SERVER_OFFSET + CPC_SET_BAUDRATE:
        // The rate comes high byte first: 00 00 25 80 is 9600. A shorter value leaves the last
        // known rate in place. The casts keep a high first byte from being shifted into the sign
        // bit of an int.
        if (len >= 4)
            server_baudrate = uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 |
                              uint32_t(v[2]) << 8 | uint32_t(v[3]);
        break;
    case CPC_SERVER_OFFSET + CPC_SET_DATASIZE:
        if (len >= 1)
            server_datasize = v[0];
        break;
    case CPC_SERVER_OFFSET + CPC_SET_PARITY:
        if (len >= 1)
            server_parity = v[0];
        break;
    case CPC_SERVER_OFFSET + CPC_SET_STOPSIZE:
        if (len >= 1)
            server_stopsize = v[0];
        break;
    case CPC_SERVER_OFFSET + CPC_SET_CONTROL:
        if (len >= 1)
            server_control = v[0];
        break;
    case CPC_SERVER_OFFSET + CPC_NOTIFY_LINESTATE:
        // Bits add up until TakeLineErrors collects them: 0x02 followed by 0x08 gives 0x0A. The
        // modem state below is replaced instead, because it describes the present.
        if (len >= 1)
            line_errors |= v[0] & (LINE_STATE_OVERRUN | LINE_STATE_PARITY | LINE_STATE_FRAMING |
                                   LINE_STATE_BREAK);
        break;
    case CPC_SERVER_OFFSET + CPC_NOTIFY_MODEMSTATE:
        if (len >= 1)
            modem_state = v[0];
        break;
    case CPC_SERVER_OFFSET + CPC_FLOWCONTROL_SUSPEND: flow_suspended = true; break;
    case CPC_SERVER_OFFSET + CPC_FLOWCONTROL_RESUME: flow_suspended = false; break;
    default: break;  // signature, masks, purge: nothing to keep
    }
}

int TelnetCodec::TakeLineErrors()
{
    int errors = line_errors;
    line_errors = 0;
    return errors;
}

void TelnetCodec::PortCommand(unsigned char command, const unsigned char* value, size_t n,
                              std::string& out)
{
    if (port_control == PortControl::Refused)
        return;
    // While the answer is pending, `out` stays untouched and the command surfaces later in the
    // replies of Decode.
    std::string& to = port_control == PortControl::Agreed ? out : held;
    Append(to, IAC, SB, OPT_COM_PORT);
    to.push_back(char(command));
    for (size_t i = 0; i < n; ++i) {
        to.push_back(char(value[i]));
        // A value byte of 255 would otherwise be read as the start of a command. A baud rate of
        // 9600 needs no doubling and becomes FF FA 2C 01 00 00 25 80 FF F0.
        if (value[i] == IAC)
            to.push_back(char(IAC));
    }
    to.push_back(char(IAC));
    to.push_back(char(SE));
}

void TelnetCodec::SetBaudrate(uint32_t rate, std::string& out)
{
    const unsigned char v[4] = {static_cast<unsigned char>(rate >> 24),
                                static_cast<unsigned char>(rate >> 16),
                                static_cast<unsigned char>(rate >> 8),
                                static_cast<unsigned char>(rate)};
    PortCommand(CPC_SET_BAUDRATE, v, 4, out);
}

void TelnetCodec::SetDataSize(int bits, std::string& out)
{
    const unsigned char v = static_cast<unsigned char>(bits);
    PortCommand(CPC_SET_DATASIZE, &v, 1, out);
}

void TelnetCodec::SetParity(int parity, std::string& out)
{
    // The wire codes start at 1 for none, so even parity (2) is sent as 3; a code outside 0 to 4
    // is sent as none.
    const unsigned char v = static_cast<unsigned char>(parity >= 0 && parity <= 4 ? parity + 1 : 1);
    PortCommand(CPC_SET_PARITY, &v, 1, out);
}

void TelnetCodec::SetStopSize(int stopbits, std::string& out)
{
    const unsigned char v = stopbits == 2 ? 2 : 1;
    PortCommand(CPC_SET_STOPSIZE, &v, 1, out);
}

void TelnetCodec::SetControl(ComPortControl value, std::string& out)
{
    const unsigned char v = value;
    PortCommand(CPC_SET_CONTROL, &v, 1, out);
}

void TelnetCodec::SetModemStateMask(unsigned char mask, std::string& out)
{
    PortCommand(CPC_SET_MODEMSTATE_MASK, &mask, 1, out);
}

void TelnetCodec::SetLineStateMask(unsigned char mask, std::string& out)
{
    PortCommand(CPC_SET_LINESTATE_MASK, &mask, 1, out);
}
