// The input lines' lamp bits, from a local port's modem bits and from a network port's
// RFC 2217 modem state.
#include <gtest/gtest.h>

#include "io/modem_lines.h"
#include "io/serial_platform.h"
#include "io/serial_port.h"
#include "io/telnet_codec.h"

namespace {

struct LineCase {
    int lamp;
    int modem;
    int state;
};

const LineCase line_cases[] = {
    {LINE_CTS, MODEM_CTS, telnet::MODEM_STATE_CTS},
    {LINE_DSR, MODEM_DSR, telnet::MODEM_STATE_DSR},
    {LINE_RI, MODEM_RNG, telnet::MODEM_STATE_RI},
    {LINE_DCD, MODEM_CAR, telnet::MODEM_STATE_DCD},
};

TEST(ModemLines, EachInputLineLightsItsOwnLampFromEitherSource)
{
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(c.lamp);
        EXPECT_EQ(InputLinesFromModem(c.modem), c.lamp);
        EXPECT_EQ(InputLinesFromModemState(c.state), c.lamp);
    }
}

TEST(ModemLines, AllLinesTogetherAndNone)
{
    const int all = LINE_CTS | LINE_DSR | LINE_RI | LINE_DCD;
    EXPECT_EQ(InputLinesFromModem(MODEM_CTS | MODEM_DSR | MODEM_RNG | MODEM_CAR), all);
    EXPECT_EQ(InputLinesFromModemState(0xF0), all);
    EXPECT_EQ(InputLinesFromModem(0), 0);
    EXPECT_EQ(InputLinesFromModemState(0), 0);
}

TEST(ModemLines, OutputLinesAndChangeBitsLightNoInputLamp)
{
    // The platform reports DTR and RTS among the modem bits: they are outputs, not lamps here.
    EXPECT_EQ(InputLinesFromModem(MODEM_DTR | MODEM_RTS), 0);
    // The low half of an RFC 2217 modem state says which lines changed, not which are up.
    EXPECT_EQ(InputLinesFromModemState(0x0F), 0);
    EXPECT_EQ(InputLinesFromModemState(0x0F | telnet::MODEM_STATE_DSR), LINE_DSR);
}

} // namespace
