/*
 * Checks TelnetCodec from both sides: Encode and the port commands produce bytes for the wire,
 * while Decode takes the commands out of received bytes, leaves the data and adds answers to a
 * reply string. Each test calls Start first, since it makes the offers that the server's DO, WILL,
 * DONT and WONT then settle. That outcome selects the carriage return rules and whether port
 * commands may go out. Many streams are fed in pieces cut at varying places, because the codec has
 * to carry a half-read command from one Decode call to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/telnet_codec.h"

using namespace telnet;

namespace {

// Builds the string byte by byte so that zeros are kept, where a plain C string would end at the
// first one. Taking int lets values above 127, such as IAC, be listed without a cast.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// The byte at each index equals the index, so 0xFF comes last, at 255; the escaping test relies on
// that.
std::string AllByteValues()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

/// Decodes `wire` in the given pieces; the data, with the answers in `replies`.
std::string DecodePieces(TelnetCodec& codec, const std::string& wire,
                         const std::vector<size_t>& cuts, std::string& replies)
{
    std::string data;
    size_t from = 0;
    // The cuts must be in ascending order and no larger than the wire size. For 5 bytes and a cut
    // at 2 the pieces are bytes 0 to 1 and 2 to 4; a cut at 0 or at the end gives an empty piece,
    // so Decode is also called with length 0.
    std::vector<size_t> ends = cuts;
    ends.push_back(wire.size());
    for (size_t end : ends) {
        std::string piece = wire.substr(from, end - from);
        // Decode works in place: the data moves to the front of the piece and the result is its
        // length. The same reply string goes to each call, so answers to earlier pieces must be
        // kept.
        size_t n = codec.Decode(&piece[0], piece.size(), replies);
        data.append(piece, 0, n);
        from = end;
    }
    return data;
}

// Drops the replies, for wires where only the data or the codec's state matters.
std::string Decode(TelnetCodec& codec, const std::string& wire)
{
    std::string replies;
    return DecodePieces(codec, wire, {}, replies);
}

/// A codec after a server agreed to everything offered (binary both ways, port control).
class AgreedCodec : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start has to come before the server's bytes: they then count as answers to our own
        // offers and call for no reply, which the empty reply string below confirms.
        codec.Start();
        std::string replies;
        std::string wire = Bytes({IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY, IAC, DO, OPT_SGA,
                                  IAC, WILL, OPT_SGA, IAC, DO, OPT_COM_PORT});
        // The wire holds commands only, so no data byte may be left.
        ASSERT_EQ(0u, codec.Decode(&wire[0], wire.size(), replies));
        ASSERT_EQ("", replies);
        ASSERT_TRUE(codec.BinaryIn());
        ASSERT_TRUE(codec.BinaryOut());
        ASSERT_EQ(TelnetCodec::PortControl::Agreed, codec.GetPortControl());
    }
    TelnetCodec codec;
};

TEST(TelnetCodecTest, StartOffersBinaryNoGoAheadAndPortControl)
{
    TelnetCodec codec;
    EXPECT_EQ(Bytes({IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY, IAC, WILL, OPT_SGA, IAC, DO,
                     OPT_SGA, IAC, WILL, OPT_COM_PORT}),
              codec.Start());
    // An offer alone changes nothing: binary mode stays off and port control undecided until the
    // server answers. The modem state is -1 until the server reports one.
    EXPECT_EQ(TelnetCodec::PortControl::Pending, codec.GetPortControl());
    EXPECT_FALSE(codec.BinaryOut());
    EXPECT_EQ(-1, codec.ModemState());
}

TEST_F(AgreedCodec, EveryByteValueIsEscapedAndComesBackUnchanged)
{
    const std::string data = AllByteValues();
    std::string wire;
    codec.Encode(data.data(), data.size(), wire);
    // Only 0xFF changes: doubled, in its place.
    std::string expected = data.substr(0, 255) + Bytes({IAC, IAC});
    EXPECT_EQ(expected, wire);

    // Received in two pieces cut at every place, including between the two IAC bytes.
    for (size_t cut = 0; cut <= wire.size(); ++cut) {
        // The codec is not reset between cuts, so an IAC left pending by one round would spoil the
        // next.
        std::string replies;
        EXPECT_EQ(data, DecodePieces(codec, wire, {cut}, replies)) << "cut at " << cut;
        EXPECT_EQ("", replies);
    }
    // A run of IAC bytes, fed one byte at a time.
    std::string iacs(7, char(IAC)), iac_wire;
    // Each of the 7 bytes is doubled, hence 14 on the wire. Cuts at 1 to 13 then make 14 one-byte
    // pieces, so each pair is split between two calls.
    codec.Encode(iacs.data(), iacs.size(), iac_wire);
    ASSERT_EQ(14u, iac_wire.size());
    std::vector<size_t> every;
    for (size_t i = 1; i < iac_wire.size(); ++i)
        every.push_back(i);
    std::string replies;
    EXPECT_EQ(iacs, DecodePieces(codec, iac_wire, every, replies));
}

TEST_F(AgreedCodec, CarriageReturnsAndNulsPassUnchangedInBinaryMode)
{
    // The last carriage return has nothing after it and still gets no NUL, unlike in the mode
    // without binary.
    const std::string data = Bytes({'\r', 0, '\r', '\n', '\r'});
    std::string wire;
    codec.Encode(data.data(), data.size(), wire);
    EXPECT_EQ(data, wire);
    EXPECT_EQ(data, Decode(codec, data));
}

TEST(TelnetCodecTest, OptionNegotiationAnswers)
{
    struct Case {
        const char* what;
        std::string received;
        std::string replies;
    } cases[] = {
        {"server offers echo: taken", Bytes({IAC, WILL, OPT_ECHO}), Bytes({IAC, DO, OPT_ECHO})},
        {"server offers terminal type: refused", Bytes({IAC, WILL, 24}), Bytes({IAC, DONT, 24})},
        {"server asks for terminal type: refused", Bytes({IAC, DO, 24}), Bytes({IAC, WONT, 24})},
        {"answer to our offer: nothing more", Bytes({IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY}),
         ""},
        {"a second DO for an option on: no loop",
         Bytes({IAC, DO, OPT_SGA, IAC, DO, OPT_SGA, IAC, WILL, OPT_SGA, IAC, WILL, OPT_SGA}), ""},
        {"server turns binary off after on", Bytes({IAC, WILL, OPT_BINARY, IAC, WONT, OPT_BINARY}),
         Bytes({IAC, DONT, OPT_BINARY})},
        {"server asks us to stop binary after on",
         Bytes({IAC, DO, OPT_BINARY, IAC, DONT, OPT_BINARY}), Bytes({IAC, WONT, OPT_BINARY})},
        {"refusal of an offer: nothing", Bytes({IAC, DONT, OPT_COM_PORT, IAC, WONT, OPT_SGA}), ""},
        {"one-byte commands are dropped", Bytes({IAC, NOP, IAC, 249}), ""},
    };
    for (const Case& c : cases) {
        TelnetCodec codec;
        codec.Start();
        std::string replies;
        // Cut everywhere: a command split between reads is answered exactly once.
        for (size_t cut = 0; cut <= c.received.size(); ++cut) {
            // Start must also forget what was agreed. Otherwise the echo case would be answered
            // only in the first round, as a repeated offer for an option already on gets no reply.
            codec.Start();
            replies.clear();
            EXPECT_EQ("", DecodePieces(codec, c.received, {cut}, replies)) << c.what;
            EXPECT_EQ(c.replies, replies) << c.what << ", cut at " << cut;
        }
    }
}

TEST(TelnetCodecTest, PortCommandsWaitForTheServersAgreement)
{
    TelnetCodec codec;
    codec.Start();
    std::string out;
    // Settings made while the answer is pending are held back by the codec, not lost, and nothing
    // is written to the caller's string.
    codec.SetBaudrate(19200, out);
    codec.SetParity(2, out);
    EXPECT_EQ("", out) << "nothing goes before the server agrees";

    std::string wire = Bytes({IAC, DO, OPT_COM_PORT});
    std::string replies;
    // The held commands come out through the reply string of the Decode call that reads the
    // agreement, in the order they were set.
    codec.Decode(&wire[0], wire.size(), replies);
    // The rate travels as four bytes, highest first: 19200 is 0x00004B00. Parity is sent one
    // higher than the argument, so 2 becomes 3.
    EXPECT_EQ(Bytes({IAC, SB, OPT_COM_PORT, CPC_SET_BAUDRATE, 0, 0, 0x4B, 0x00, IAC, SE,  //
                     IAC, SB, OPT_COM_PORT, CPC_SET_PARITY, 3, IAC, SE}),
              replies);

    // Once agreed, a command is written straight to the caller's string.
    codec.SetControl(CONTROL_DTR_OFF, out);
    EXPECT_EQ(Bytes({IAC, SB, OPT_COM_PORT, CPC_SET_CONTROL, CONTROL_DTR_OFF, IAC, SE}), out);

    TelnetCodec refused;
    refused.Start();
    // The assignment inside the call empties the string left from above and passes that same
    // string on.
    refused.SetBaudrate(9600, out = "");
    wire = Bytes({IAC, DONT, OPT_COM_PORT});
    replies.clear();
    // A refusal discards the held baud rate, and later port commands write nothing.
    refused.Decode(&wire[0], wire.size(), replies);
    EXPECT_EQ("", replies);
    EXPECT_EQ(TelnetCodec::PortControl::Refused, refused.GetPortControl());
    refused.SetStopSize(2, out);
    EXPECT_EQ("", out);
}

TEST_F(AgreedCodec, PortCommandValuesOnTheWire)
{
    // 0x01FFFF00 holds two 0xFF bytes and each is doubled, or the receiver would take it for the
    // start of a command. The modem state mask 0xFF is escaped the same way.
    struct Case {
        // A lambda without captures converts to this plain function pointer, so each row can carry
        // its own call.
        void (*make)(TelnetCodec&, std::string&);
        std::string value;  // command byte and value as they go between IAC SB 44 and IAC SE
    } cases[] = {
        {[](TelnetCodec& c, std::string& o) { c.SetBaudrate(921600, o); },
         Bytes({CPC_SET_BAUDRATE, 0x00, 0x0E, 0x10, 0x00})},
        {[](TelnetCodec& c, std::string& o) { c.SetBaudrate(0x01FFFF00, o); },
         Bytes({CPC_SET_BAUDRATE, 0x01, IAC, IAC, IAC, IAC, 0x00})},
        {[](TelnetCodec& c, std::string& o) { c.SetDataSize(7, o); }, Bytes({CPC_SET_DATASIZE, 7})},
        {[](TelnetCodec& c, std::string& o) { c.SetParity(0, o); }, Bytes({CPC_SET_PARITY, 1})},
        {[](TelnetCodec& c, std::string& o) { c.SetParity(1, o); }, Bytes({CPC_SET_PARITY, 2})},
        {[](TelnetCodec& c, std::string& o) { c.SetParity(4, o); }, Bytes({CPC_SET_PARITY, 5})},
        {[](TelnetCodec& c, std::string& o) { c.SetStopSize(1, o); }, Bytes({CPC_SET_STOPSIZE, 1})},
        {[](TelnetCodec& c, std::string& o) { c.SetStopSize(2, o); }, Bytes({CPC_SET_STOPSIZE, 2})},
        {[](TelnetCodec& c, std::string& o) { c.SetControl(CONTROL_FLOW_HARDWARE, o); },
         Bytes({CPC_SET_CONTROL, 3})},
        {[](TelnetCodec& c, std::string& o) { c.SetControl(CONTROL_BREAK_ON, o); },
         Bytes({CPC_SET_CONTROL, 5})},
        {[](TelnetCodec& c, std::string& o) { c.SetControl(CONTROL_RTS_ON, o); },
         Bytes({CPC_SET_CONTROL, 11})},
        {[](TelnetCodec& c, std::string& o) { c.SetModemStateMask(0xFF, o); },
         Bytes({CPC_SET_MODEMSTATE_MASK, IAC, IAC})},
    };
    for (const Case& c : cases) {
        std::string out;
        c.make(codec, out);
        EXPECT_EQ(Bytes({IAC, SB, OPT_COM_PORT}) + c.value + Bytes({IAC, SE}), out);
    }
}

TEST_F(AgreedCodec, ServerNotificationsSplitAcrossReads)
{
    // Data, a modem state, data, a baud rate answer holding an escaped 0xFF, a line state.
    const std::string wire =
        "ab" + Bytes({IAC, SB, OPT_COM_PORT, 107, 0xB1, IAC, SE}) + "c" +
        Bytes({IAC, SB, OPT_COM_PORT, 101, 0x00, 0x00, IAC, IAC, 0x10, IAC, SE}) +
        Bytes({IAC, SB, OPT_COM_PORT, 106, LINE_STATE_FRAMING | 0x60, IAC, SE}) + "d";
    for (size_t a = 0; a <= wire.size(); ++a) {
        // Stepping the second cut by 3 keeps the number of rounds down while the first still
        // visits each position. When both are equal the middle piece is empty.
        for (size_t b = a; b <= wire.size(); b += 3) {
            codec.TakeLineErrors();
            std::string replies;
            EXPECT_EQ("abcd", DecodePieces(codec, wire, {a, b}, replies)) << a << "," << b;
            EXPECT_EQ(0xB1, codec.ModemState());
            // The doubled 0xFF counts once in the value: 00 00 FF 10 gives 0xFF10. Were it left
            // doubled, the number would be wrong.
            EXPECT_EQ(0xFF10u, codec.ServerBaudrate());
            EXPECT_EQ(LINE_STATE_FRAMING, codec.TakeLineErrors()) << "only the error bits";
            EXPECT_EQ(0, codec.TakeLineErrors()) << "taken once";
        }
    }
}

TEST_F(AgreedCodec, BrokenAndOversizedSubnegotiationsDoNotSwallowTheStream)
{
    // A subnegotiation ended by another command than SE: the command still counts.
    std::string replies;
    // The modem state received before the break is still applied, the WILL that cuts it short is
    // answered, and x comes through as data.
    std::string wire = Bytes({IAC, SB, OPT_COM_PORT, 107, 0x10, IAC, WILL, 24}) + "x";
    EXPECT_EQ("x", DecodePieces(codec, wire, {}, replies));
    EXPECT_EQ(0x10, codec.ModemState());
    EXPECT_EQ(Bytes({IAC, DONT, 24}), replies);

    // A huge one is skipped whole, and data after it arrives.
    std::string huge = Bytes({IAC, SB, OPT_COM_PORT, 107}) + std::string(5000, 'z') +
                       Bytes({IAC, SE}) + "after";
    // The reply string still holds the DONT from above. Both cuts fall inside the run of 5000
    // bytes, so skipping has to continue over three Decode calls.
    replies.clear();
    EXPECT_EQ("after", DecodePieces(codec, huge, {100, 4000}, replies));
    // The oversized message is not applied even in part: its first value byte, z, would have
    // replaced 0x10.
    EXPECT_EQ(0x10, codec.ModemState());

    // Flow control requests from the server.
    wire = Bytes({IAC, SB, OPT_COM_PORT, 108, IAC, SE});
    Decode(codec, wire);
    EXPECT_TRUE(codec.FlowSuspended());
    wire = Bytes({IAC, SB, OPT_COM_PORT, 109, IAC, SE});
    Decode(codec, wire);
    EXPECT_FALSE(codec.FlowSuspended());
}

TEST(TelnetCodecTest, CarriageReturnRulesWhenTheServerRefusesBinary)
{
    TelnetCodec codec;
    codec.Start();
    std::string replies;
    // Both directions are refused, since sending and receiving each have their own binary state.
    std::string refuse = Bytes({IAC, DONT, OPT_BINARY, IAC, WONT, OPT_BINARY});
    codec.Decode(&refuse[0], refuse.size(), replies);
    ASSERT_FALSE(codec.BinaryOut());
    ASSERT_FALSE(codec.BinaryIn());

    // A carriage return not followed by a line feed is sent with a NUL after it. In the fourth row
    // the first one gets a NUL and the second, before the line feed, does not. One at the end of
    // the data gets its NUL at once, without waiting for the next Encode call.
    struct Case {
        std::string data;
        std::string wire;
    } sends[] = {
        {"a\rb", Bytes({'a', '\r', 0, 'b'})},
        {"a\r\nb", "a\r\nb"},
        {"\r", Bytes({'\r', 0})},
        {"\r\r\n", Bytes({'\r', 0, '\r', '\n'})},
        {Bytes({IAC, 'x'}), Bytes({IAC, IAC, 'x'})},
    };
    for (const Case& c : sends) {
        std::string wire;
        codec.Encode(c.data.data(), c.data.size(), wire);
        EXPECT_EQ(c.wire, wire);
    }

    // Only a NUL directly after a carriage return is dropped. With an escaped 0xFF between them,
    // or with no carriage return before it, the NUL is data and stays.
    struct Receive {
        std::string wire;
        std::string data;
    } receives[] = {
        {Bytes({'a', '\r', 0, 'b'}), "a\rb"},
        {"a\r\nb", "a\r\nb"},
        {Bytes({'\r', 0, '\r', 0}), "\r\r"},
        {Bytes({'\r', '\r', 0}), "\r\r"},
        {Bytes({'\r', IAC, IAC, 0}), Bytes({'\r', IAC, 0})},
        {Bytes({0, 'x', 0}), Bytes({0, 'x', 0})},
    };
    for (const Receive& r : receives) {
        // A cut between the carriage return and its NUL requires the codec to remember the former
        // across calls. No row ends in a carriage return, so none affects the first byte of the
        // next.
        for (size_t cut = 0; cut <= r.wire.size(); ++cut) {
            std::string rep;
            EXPECT_EQ(r.data, DecodePieces(codec, r.wire, {cut}, rep)) << "cut at " << cut;
        }
    }
}

} // namespace
