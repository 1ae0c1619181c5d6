#include "io/modem_lines.h"

#include "io/serial_platform.h"
#include "io/serial_port.h"
#include "io/telnet_codec.h"

namespace {
/// Each input line: its lamp bit, its bit from the platform, its bit in an RFC 2217 state.
struct InputLine {
    int lamp;
    int modem;
    int state;
};

constexpr InputLine input_lines[] = {
    {LINE_CTS, MODEM_CTS, telnet::MODEM_STATE_CTS},
    {LINE_DSR, MODEM_DSR, telnet::MODEM_STATE_DSR},
    {LINE_RI, MODEM_RNG, telnet::MODEM_STATE_RI},
    {LINE_DCD, MODEM_CAR, telnet::MODEM_STATE_DCD},
};

int Lamps(int bits, int InputLine::*source)
{
    int lines = 0;
    for (const InputLine& line : input_lines)
        if (bits & line.*source)
            lines |= line.lamp;
    return lines;
}
} // namespace

int InputLinesFromModem(int modem)
{
    return Lamps(modem, &InputLine::modem);
}

int InputLinesFromModemState(int state)
{
    return Lamps(state, &InputLine::state);
}
