// Network serial ports: names, errors of a failed connect, the RFC 2217 commands on the wire
// (against a scripted server), and real traffic through ser2net in front of a pseudo-terminal.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "io/net_port.h"
#include "io/receive_thread.h"
#include "io/serial_port.h"
#include "support/net_peers.h"
#include "support/test_helpers.h"

using namespace telnet;

namespace {

// Taking int lets values such as 0xE1 stand in the list without a cast, and appending byte by byte
// keeps zeros, which a C string would end at.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// Eight rounds make 2048 bytes. Among them are 0xFF, CR and 0, which Telnet treats specially and
// which therefore show missing or doubled escaping.
std::string AllByteValues(int rounds)
{
    std::string s;
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < 256; ++i)
            s.push_back(static_cast<char>(i));
    return s;
}

/// Reads the port (answering the server on the way) until `count` data bytes came.
std::string ReadPort(NetPort& port, size_t count, int timeout_ms = 5000)
{
    std::string got;
    PollUntil(
        [&] {
            char buf[4096];
            int n = port.Read(buf, sizeof buf);
            if (n > 0)
                got.append(buf, static_cast<size_t>(n));
            // A failed read ends the wait too, so a lost connection returns what came so far
            // instead of using up the time limit. The result may be longer than `count`, since a
            // read takes whatever is there.
            return got.size() >= count || n < 0;
        },
        timeout_ms);
    return got;
}

/// Reads the port until `condition` holds (the reads carry the server's answers in).
bool ReadUntil(NetPort& port, const std::function<bool()>& condition, int timeout_ms = 5000)
{
    return PollUntil(
        [&] {
            char buf[4096];
            // Data bytes read here are thrown away, so this helper must not run while a test still
            // needs them.
            port.Read(buf, sizeof buf);
            return condition();
        },
        timeout_ms);
}

TEST(NetPortName, FormsThatOpenAndFormsThatDoNot)
{
    // `host` is expected without the brackets of an IPv6 address, while `shown` has them again and
    // loses the scheme. The port is normalized: "0007" becomes "7".
    struct Case {
        const char* name;
        bool ok;
        bool telnet;
        const char* host;
        const char* port;
        const char* shown;
    } cases[] = {
        {"rfc2217://192.168.1.20:2217", true, true, "192.168.1.20", "2217", "192.168.1.20:2217"},
        {"socket://scope.lab:5025", true, false, "scope.lab", "5025", "scope.lab:5025"},
        {"RFC2217://Host:1", true, true, "Host", "1", "Host:1"},
        {"socket://[::1]:4000", true, false, "::1", "4000", "[::1]:4000"},
        {"rfc2217://[fe80::1%eth0]:65535", true, true, "fe80::1%eth0", "65535",
         "[fe80::1%eth0]:65535"},
        {"socket://host:0007", true, false, "host", "7", "host:7"},
        {"socket://::1:4000", false, false, "", "", ""},      // IPv6 without brackets
        {"socket://host", false, false, "", "", ""},          // no port
        {"socket://host:", false, false, "", "", ""},
        {"socket://:4000", false, false, "", "", ""},         // no host
        {"socket://host:65536", false, false, "", "", ""},
        {"socket://host:0", false, false, "", "", ""},
        {"socket://host:12ab", false, false, "", "", ""},
        {"socket://host:123456", false, false, "", "", ""},
        {"socket://[::1]4000", false, false, "", "", ""},
        {"socket://a b:4000", false, false, "", "", ""},
        {"telnet://host:23", false, false, "", "", ""},
        {"/dev/ttyUSB0", false, false, "", "", ""},
        {"rfc2217:/host:1", false, false, "", "", ""},
    };
    for (const Case& c : cases) {
        NetPortAddress a;
        EXPECT_EQ(c.ok, ParseNetPortName(c.name, &a)) << c.name;
        // The display form is empty just when the name does not parse, so the two functions have
        // to agree on each case.
        EXPECT_EQ(c.ok, !NetPortHostPort(c.name).empty()) << c.name;
        if (!c.ok)
            continue;
        EXPECT_EQ(c.telnet, a.telnet) << c.name;
        EXPECT_EQ(c.host, a.host) << c.name;
        EXPECT_EQ(c.port, a.port) << c.name;
        EXPECT_EQ(c.shown, NetPortHostPort(c.name)) << c.name;
        EXPECT_TRUE(IsNetPortName(c.name)) << c.name;
    }
    EXPECT_FALSE(IsNetPortName("/dev/ttyS0"));
    EXPECT_FALSE(IsNetPortName("com1"));
}

TEST(NetPortConnect, FailuresAreReportedClearlyAndQuickly)
{
    NetPort port;
    port.SetConnectTimeout(4000);

    PortStatus opened =
        port.Open(("rfc2217://127.0.0.1:" + std::to_string(UnusedTcpPort())).c_str());
    EXPECT_EQ(PortResult::Failed, opened);
    EXPECT_EQ(ECONNREFUSED, opened.error);
    EXPECT_FALSE(port.IsOpen());

    // The top-level domain "invalid" is reserved and never resolves, so the name lookup is what
    // fails here, not the connect.
    EXPECT_EQ(PortResult::UnknownHost, port.Open("rfc2217://no-such-host.invalid:2217"));
    EXPECT_FALSE(port.IsOpen());

    // A name without a port is turned down for its form, hence EINVAL instead of a network error.
    opened = port.Open("rfc2217://no-port-given");
    EXPECT_EQ(PortResult::BadName, opened);
    EXPECT_EQ(EINVAL, opened.error);

    // Closed again, every operation fails instead of pretending.
    char c;
    EXPECT_EQ(-1, port.Read(&c, 1));
    EXPECT_EQ(-1, port.Write("x", 1));
    EXPECT_EQ(-1, port.GetLineState());
    EXPECT_EQ(PortResult::Failed, port.SetLines(LINE_DTR));
}

TEST(NetPortConnect, AServerThatNeverAnswersTimesOutOrIsGivenUp)
{
    // A listener whose queue is full drops further connection requests unanswered.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
    socklen_t size = sizeof a;
    // The port was left at 0, so the system chose one at bind; it is read back here for the name
    // and the fillers.
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    ASSERT_EQ(0, listen(listener, 0));
    const std::string name = "socket://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {  // fills the queue (its length is rounded up a little)
        // Non-blocking, because a filler that meets the full queue would otherwise hang in connect
        // itself. The sockets stay open until the end so that the queue stays full for both
        // attempts.
        int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(s);
    }

    NetPort port;
    port.SetConnectTimeout(600);
    int hook_calls = 0;
    // The hook is called repeatedly during the wait. True lets the wait go on; false ends the open
    // with ECANCELED, as the second attempt shows.
    port.SetWaitHook([&] {
        ++hook_calls;
        return true;
    });
    PortStatus opened = port.Open(name.c_str());
    EXPECT_EQ(PortResult::Failed, opened);
    EXPECT_EQ(ETIMEDOUT, opened.error);
    EXPECT_GT(hook_calls, 2) << "the window is kept alive meanwhile";

    // A limit of a minute cannot run out before the hook's first refusal, so the two ways to end
    // stay distinct.
    port.SetConnectTimeout(60000);
    port.SetWaitHook([&] { return false; });  // the user gives up
    opened = port.Open(name.c_str());
    EXPECT_EQ(PortResult::Failed, opened);
    EXPECT_EQ(ECANCELED, opened.error);

    for (int s : fillers)
        close(s);
    close(listener);
}

/// A network port connected to a scripted server that agreed to everything.
class ScriptedRfc2217 : public testing::Test {
protected:
    void SetUp() override
    {
        SerialSettings s;
        s.baudrate = 57600;
        s.parity = 2;
        s.wordlen = 7;
        s.stopbits = 2;
        // Open runs beside Accept because each may wait for the other side. The thread uses `s`
        // and `opened` by reference and is joined before the first assertion: an ASSERT that
        // returned earlier would destroy a running thread, which terminates the program.
        std::thread opener([&] { opened = port.Open(Name().c_str(), &s); });
        bool accepted = server.Accept();
        opener.join();
        ASSERT_TRUE(accepted);
        ASSERT_EQ(PortResult::Ok, opened);
    }
    std::string Name() { return "rfc2217://127.0.0.1:" + std::to_string(server.port()); }
    /// The server agrees; the commands held until then arrive.
    void Agree()
    {
        // Answers the port's five offers: DO accepts a WILL, and WILL accepts a DO. The last one,
        // DO for the port control option, is what turns the state to Agreed.
        server.Send(Bytes({IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY, IAC, DO, OPT_SGA, IAC,
                           WILL, OPT_SGA, IAC, DO, OPT_COM_PORT}));
        // The answers are taken in only while the port is read, so waiting without reading would
        // not help. A failed ASSERT here leaves just this helper; the calling test runs on.
        ASSERT_TRUE(ReadUntil(port, [&] {
            return port.GetPortControl() == TelnetCodec::PortControl::Agreed;
        }));
    }
    // The value is not escaped here, so a byte of 0xFF has to be given twice, as {IAC, IAC} for
    // the modem state mask.
    std::string Command(int command, std::initializer_list<int> value)
    {
        return Bytes({IAC, SB, OPT_COM_PORT, command}) + Bytes(value) + Bytes({IAC, SE});
    }

    ScriptedServer server;
    NetPort port;
    // Starts as Connecting, so the check in SetUp cannot pass without a result from Open.
    PortStatus opened{PortResult::Connecting};
};

TEST_F(ScriptedRfc2217, LineSettingsGoOnceTheServerAgrees)
{
    const std::string offers = Bytes({IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY, IAC, WILL,
                                      OPT_SGA, IAC, DO, OPT_SGA, IAC, WILL, OPT_COM_PORT});
    EXPECT_EQ(offers, server.Receive(offers.size()));
    Agree();
    // The speed goes as four bytes, high byte first: 57600 is 0xE100. Even parity is 2 in the
    // settings but 3 on the wire, because RFC 2217 counts none as 1 and odd as 2.
    const std::string settings =
        Command(CPC_SET_BAUDRATE, {0, 0, 0xE1, 0x00}) + Command(CPC_SET_DATASIZE, {7}) +
        Command(CPC_SET_PARITY, {3}) + Command(CPC_SET_STOPSIZE, {2}) +
        Command(CPC_SET_CONTROL, {CONTROL_FLOW_NONE}) + Command(CPC_SET_CONTROL, {CONTROL_DTR_ON}) +
        Command(CPC_SET_CONTROL, {CONTROL_RTS_ON}) + Command(CPC_SET_MODEMSTATE_MASK, {IAC, IAC}) +
        Command(CPC_SET_LINESTATE_MASK, {0x1E});
    // Receive returns the stream from the start of the connection, so each expected text repeats
    // what was checked before and adds the new part.
    EXPECT_EQ(offers + settings, server.Receive(offers.size() + settings.size()));

    // Line control and speed go as commands, in order; data in between is escaped.
    EXPECT_EQ(PortResult::Ok, port.ClearLines(LINE_DTR));
    // The literal is split because "\xffb" would be read as one hexadecimal escape. Three bytes
    // are reported as written although the doubled 0xFF makes four on the wire.
    EXPECT_EQ(3, port.Write("a\xff" "b", 3));
    // RTS was switched on by the open, so this toggle turns it off.
    EXPECT_EQ(PortResult::Ok, port.ToggleLines(LINE_RTS));
    EXPECT_EQ(PortResult::Ok, port.ChangeBaudrate(115200));
    // A speed that is refused must send nothing: no command for it appears in `later`.
    EXPECT_EQ(PortResult::Failed, port.ChangeBaudrate(12345));
    EXPECT_EQ(PortResult::Ok, port.SendBreak(1));
    // 115200 is 0x0001C200, hence the bytes 0, 1, 0xC2, 0. One call to SendBreak yields both break
    // commands.
    const std::string later = Command(CPC_SET_CONTROL, {CONTROL_DTR_OFF}) + "a\xff\xff" "b" +
                              Command(CPC_SET_CONTROL, {CONTROL_RTS_OFF}) +
                              Command(CPC_SET_BAUDRATE, {0, 1, 0xC2, 0}) +
                              Command(CPC_SET_CONTROL, {CONTROL_BREAK_ON}) +
                              Command(CPC_SET_CONTROL, {CONTROL_BREAK_OFF});
    const std::string all = offers + settings + later;
    EXPECT_EQ(all, server.Receive(all.size()));
    // DTR was cleared and RTS toggled off, so no output line is left.
    EXPECT_EQ(0, port.GetOutputLines());
    char text[64];
    port.SettingsText(text, sizeof text);
    EXPECT_STREQ(("7E2 115200 127.0.0.1:" + std::to_string(server.port())).c_str(), text);
}

TEST_F(ScriptedRfc2217, ModemAndLineStateNotificationsReachTheLinesAndErrorCounts)
{
    Agree();
    EXPECT_EQ(0, port.GetLineState()) << "nothing known yet";
    // Server notifications use the client's code plus CPC_SERVER_OFFSET. The 0x01 is one of the
    // low bits that tell of a change, and it must not show up as a line.
    server.Send(Command(CPC_SERVER_OFFSET + CPC_NOTIFY_MODEMSTATE,
                        {MODEM_STATE_CTS | MODEM_STATE_DCD | 0x01}));
    EXPECT_TRUE(ReadUntil(port, [&] { return port.GetLineState() == (LINE_CTS | LINE_DCD); }));
    server.Send(Command(CPC_SERVER_OFFSET + CPC_NOTIFY_MODEMSTATE,
                        {MODEM_STATE_DSR | MODEM_STATE_RI}));
    // Each notification replaces the whole state: CTS and DCD go out although the server sent
    // nothing to clear them singly.
    EXPECT_TRUE(ReadUntil(port, [&] { return port.GetLineState() == (LINE_DSR | LINE_RI); }));

    // The 0x60 adds two bits that are no errors; framing and overrun must stay at 0 in spite of
    // them.
    server.Send(Command(CPC_SERVER_OFFSET + CPC_NOTIFY_LINESTATE,
                        {LINE_STATE_PARITY | LINE_STATE_BREAK | 0x60}));
    int counts[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(ReadUntil(port, [&] {
        port.Ioctl(IOCTL_SERIAL_GET_ERRORS, counts);
        return counts[0] != 0;
    }));
    // break, framing, overrun, parity
    EXPECT_EQ(1, counts[0]);
    EXPECT_EQ(0, counts[1]);
    EXPECT_EQ(0, counts[2]);
    EXPECT_EQ(1, counts[3]);
    // Asking again neither resets the counts nor adds the same notification a second time.
    port.Ioctl(IOCTL_SERIAL_GET_ERRORS, counts);
    EXPECT_EQ(1, counts[0]) << "counted once";

    // The counts since the open, as the panel shows them.
    server.Send(Command(CPC_SERVER_OFFSET + CPC_NOTIFY_LINESTATE, {LINE_STATE_FRAMING}));
    int since[4] = {-1, -1, -1, -1};
    // The framing error is added to the earlier ones: break and parity are still 1 afterwards.
    ASSERT_TRUE(ReadUntil(port, [&] {
        return port.ErrorCountsSinceOpen(since) == PortResult::Ok && since[1] == 1;
    }));
    EXPECT_EQ(1, since[0]);
    EXPECT_EQ(0, since[2]);
    EXPECT_EQ(1, since[3]);
}

TEST_F(ScriptedRfc2217, NoErrorCountsWithoutPortControl)
{
    // Both without an answer and after a refusal the result is NotAvailable, so that counts of
    // zero are not mistaken for a line free of errors.
    int since[4];
    EXPECT_EQ(PortResult::NotAvailable, port.ErrorCountsSinceOpen(since)) << "not agreed yet";
    server.Send(Bytes({IAC, DONT, OPT_COM_PORT}));
    ASSERT_TRUE(ReadUntil(port, [&] {
        return port.GetPortControl() == TelnetCodec::PortControl::Refused;
    }));
    EXPECT_EQ(PortResult::NotAvailable, port.ErrorCountsSinceOpen(since));
}

TEST_F(ScriptedRfc2217, AServerWithoutPortControlStillCarriesData)
{
    // With binary mode refused, CR NUL on the wire stands for a single CR, so four bytes of data
    // arrive as three.
    server.Send(Bytes({IAC, DONT, OPT_COM_PORT, IAC, WONT, OPT_BINARY, IAC, DONT, OPT_BINARY}) +
                "x\r" + Bytes({0}) + "y");
    EXPECT_EQ("x\ry", ReadPort(port, 3));
    EXPECT_EQ(TelnetCodec::PortControl::Refused, port.GetPortControl());
    EXPECT_EQ(PortResult::Failed, port.ChangeBaudrate(9600)) << "not pretended";
    EXPECT_EQ(PortResult::Failed, port.SetLines(LINE_DTR));
    // Without binary mode a bare CR goes as CR NUL.
    EXPECT_EQ(2, port.Write("\rz", 2));
    EXPECT_NE(std::string::npos, server.ReceiveUntil(Bytes({'\r', 0, 'z'})).find(Bytes({'\r', 0, 'z'})));
}

TEST_F(ScriptedRfc2217, ADroppedConnectionEndsTheReceiveThread)
{
    Agree();
    ReceiveQueue queue;
    ReceiveThread thread;
    // From here until Stop the thread does the reading; the test sees data only through the queue.
    ASSERT_TRUE(thread.Start(&port, port.GetHandle(), &queue));
    // The notification sits in the middle of the data. It has to be taken out without a gap and
    // without ending the stream.
    server.Send("abc" + Command(CPC_SERVER_OFFSET + CPC_NOTIFY_MODEMSTATE, {0x10}) + "def");
    std::vector<char> got, chunk;
    PollUntil([&] {
        // The data may come in several pieces, so each one is appended until six bytes are there.
        if (queue.Take(chunk))
            got.insert(got.end(), chunk.begin(), chunk.end());
        return got.size() >= 6;
    });
    EXPECT_EQ("abcdef", std::string(got.begin(), got.end()));
    server.Disconnect();
    EXPECT_TRUE(PollUntil([&] { return queue.TakeHangUp(); }));
    // The thread works on the port and the queue, so it is stopped before the direct calls below
    // and before those locals go.
    thread.Stop();
    char c;
    EXPECT_EQ(-1, port.Read(&c, 1));
    EXPECT_EQ(-1, port.Write("x", 1));
}

/// ser2net in front of a pseudo-terminal, skipped where ser2net is not installed.
class Ser2net : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the bodies may count on a
        // started server and an open port.
        if (FindSer2net().empty())
            GTEST_SKIP() << "ser2net is not installed (Debian package ser2net): network port "
                            "tests against it are skipped";
        ASSERT_TRUE(server.Start()) << server.error();
        const PortStatus opened = port.Open(server.Name().c_str(), &settings);
        ASSERT_EQ(PortResult::Ok, opened) << std::strerror(opened.error);
        // The parameter is true for RFC 2217. A raw TCP connection negotiates nothing, so waiting
        // for agreement there would just run out of time.
        if (GetParam()) {
            ASSERT_TRUE(ReadUntil(port, [&] {
                return port.GetPortControl() == TelnetCodec::PortControl::Agreed;
            })) << "ser2net took up port control";
        }
    }
    // Asks the terminal itself, so it shows what ser2net really set and not what the port
    // believes.
    speed_t PtySpeed()
    {
        termios t;
        tcgetattr(server.pty().slave_fd(), &t);
        return cfgetospeed(&t);
    }

    // Declared before the port, and so destroyed after it: the port closes while the server still
    // exists. GetParam works in this initializer because the framework sets the parameter before
    // it builds the fixture.
    Ser2netServer server{GetParam()};
    SerialSettings settings;
    NetPort port;
};

TEST_P(Ser2net, EveryByteValueGoesBothWaysUnchanged)
{
    const std::string data = AllByteValues(8);
    // The full count is expected from one call, although escaping makes the stream longer than the
    // data when Telnet is in use.
    ASSERT_EQ(static_cast<int>(data.size()), port.Write(data.data(), data.size()));
    EXPECT_EQ(data, server.pty().Receive(data.size(), 5000));
    server.pty().Send(data);
    EXPECT_EQ(data, ReadPort(port, data.size()));
}

TEST_P(Ser2net, ADroppedConnectionIsAHangUp)
{
    ReceiveQueue queue;
    ReceiveThread thread;
    ASSERT_TRUE(thread.Start(&port, port.GetHandle(), &queue));
    server.pty().Send("before");
    std::vector<char> got, chunk;
    PollUntil([&] {
        if (queue.Take(chunk))
            got.insert(got.end(), chunk.begin(), chunk.end());
        return got.size() >= 6;
    });
    EXPECT_EQ("before", std::string(got.begin(), got.end()));
    // "before" has been collected by now, so the hang-up is tested apart from the delivery of
    // data.
    server.Kill();
    EXPECT_TRUE(PollUntil([&] { return queue.TakeHangUp(); }));
    thread.Stop();
}

INSTANTIATE_TEST_SUITE_P(RawAndRfc2217, Ser2net, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "Rfc2217" : "RawTcp";
                         });

using Ser2netRfc2217 = Ser2net;

// The alias gives the fixture a second suite name, so this test can be instantiated for true
// alone. Under the name Ser2net it would also run over raw TCP, where no settings can be sent.
TEST_P(Ser2netRfc2217, LineSettingsReachThePseudoTerminal)
{
    // The settings of the open arrive (ser2net was started at 9600).
    EXPECT_TRUE(ReadUntil(port, [&] { return PtySpeed() == B19200; }));
    ASSERT_EQ(PortResult::Ok, port.ChangeBaudrate(115200));
    EXPECT_TRUE(ReadUntil(port, [&] { return PtySpeed() == B115200; }));
    // This is the speed the server confirmed, which arrives separately from the change on the
    // terminal.
    EXPECT_TRUE(ReadUntil(port, [&] { return port.ServerBaudrate() == 115200; }));

    // A pseudo-terminal keeps no parity or character size (Linux forces 8 bits, no parity):
    // what can be seen is ser2net's confirmation.
    port.Close();
    settings.parity = 2;
    settings.stopbits = 2;
    ASSERT_EQ(PortResult::Ok, port.Open(server.Name().c_str(), &settings));
    // Given in the numbering of the settings, so the 3 used on the wire for even parity has been
    // turned back into 2.
    EXPECT_TRUE(ReadUntil(port, [&] { return port.ServerParity() == 2; }));
    EXPECT_TRUE(ReadUntil(port, [&] {
        termios t;
        tcgetattr(server.pty().slave_fd(), &t);
        return (t.c_cflag & CSTOPB) != 0;
    })) << "two stop bits";

    // DTR, RTS and break: a pseudo-terminal has no modem lines and no break, so ser2net
    // fails them on the device; the commands still go and data keeps flowing.
    EXPECT_EQ(PortResult::Ok, port.ClearLines(LINE_DTR | LINE_RTS));
    EXPECT_EQ(PortResult::Ok, port.SendBreak(1));
    ASSERT_EQ(2, port.Write("ok", 2));
    EXPECT_EQ("ok", server.pty().Receive(2));
}

INSTANTIATE_TEST_SUITE_P(Telnet, Ser2netRfc2217, testing::Values(true),
                         [](const testing::TestParamInfo<bool>&) { return "Rfc2217"; });

} // namespace

namespace {

TEST(NetPortConnect, ABackgroundConnectNeverWaits)
{
    ScriptedServer server;
    NetPort port;
    const std::string name = "socket://127.0.0.1:" + std::to_string(server.port());
    // Ok means only that the attempt has begun; the outcome comes from PollOpen.
    ASSERT_EQ(PortResult::Ok, port.BeginOpen(name.c_str()));
    EXPECT_TRUE(port.IsConnecting());
    EXPECT_FALSE(port.IsOpen());
    PortStatus polled;
    // The outcome is stored because it is reported once: after a finished attempt PollOpen returns
    // Failed, as the check further down shows for the refused one.
    EXPECT_TRUE(PollUntil([&] { return (polled = port.PollOpen()) != PortResult::Connecting; }));
    EXPECT_EQ(PortResult::Ok, polled);
    EXPECT_FALSE(port.IsConnecting());
    ASSERT_TRUE(port.IsOpen());
    // The system completes the connection from the listen queue, so the port can be open before
    // the server accepts.
    ASSERT_TRUE(server.Accept());
    EXPECT_EQ(2, port.Write("hi", 2));
    EXPECT_EQ("hi", server.Receive(2));

    // A refused one ends as Open would, with the reason.
    ASSERT_EQ(PortResult::Ok,
              port.BeginOpen(("socket://127.0.0.1:" + std::to_string(UnusedTcpPort())).c_str()));
    // Starting a new attempt closes the current connection at once, not only when the new one
    // succeeds.
    EXPECT_FALSE(port.IsOpen()) << "the old connection closed";
    EXPECT_TRUE(PollUntil([&] { return (polled = port.PollOpen()) != PortResult::Connecting; }));
    EXPECT_EQ(PortResult::Failed, polled);
    EXPECT_EQ(ECONNREFUSED, polled.error);
    EXPECT_EQ(PortResult::Failed, port.PollOpen()) << "nothing begun any more";

    EXPECT_EQ(PortResult::BadName, port.BeginOpen("rfc2217://"));
    EXPECT_FALSE(port.IsConnecting());

    // Given up while it runs: the thread finishes alone.
    ASSERT_EQ(PortResult::Ok, port.BeginOpen("rfc2217://no-such-host.invalid:1"));
    // Close drops the attempt without waiting for the name lookup, and its outcome is not reported
    // afterwards.
    port.Close();
    EXPECT_FALSE(port.IsConnecting());
    EXPECT_EQ(PortResult::Failed, port.PollOpen());
}

} // namespace
