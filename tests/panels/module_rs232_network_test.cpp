// The serial panel on network ports: opened by name, read by the receive thread, lamps
// from the server's modem state, line control as RFC 2217 commands, progress while a
// connect takes long.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/timer.h>

#include "io/net_port.h"
#include "io/telnet_codec.h"
#include "panels/module_rs232.h"
#include "support/atk_probe.h"
#include "support/net_peers.h"
#include "support/serial_panel_probes.h"
#include "support/test_frame.h"
#include "support/test_helpers.h"
#include "widgets/awx_led.h"

using namespace telnet;

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

class NetworkPanel : public testing::Test {
protected:
    void SetUp() override
    {
        frame->CreateStatusBar(3);
        frame->SetStatusText("Disconnected", 2);
        panel = new wxModuleRS232(frame.get(), wxID_ANY);
        panel->SetReceiveQueue(&queue);
        frame->Show();
        PumpEvents();
    }
    void TearDown() override
    {
        panel->CloseDevice();
    }
    /// Collects what the receive thread queued until `count` bytes came.
    std::string Received(size_t count)
    {
        std::vector<char> chunk;
        PollUntil([&] {
            if (queue.Take(chunk))
                got.append(chunk.data(), chunk.size());
            return got.size() >= count;
        });
        return got;
    }

    /// Opens `name` and, for a network port, looks at the connect until it has ended.
    PortStatus Open(const char* name, void* settings)
    {
        PortStatus opened = panel->OpenDevice(name, settings);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (opened == PortResult::Connecting && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            opened = panel->PollOpen();
        }
        return opened;
    }

    ReceiveQueue queue;
    std::string got;
    wxModuleRS232* panel = nullptr;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"panel", wxDefaultPosition, wxDefaultSize};
};

TEST_F(NetworkPanel, TheServersModemStateLightsTheLamps)
{
    ScriptedServer server;
    const std::string name = "rfc2217://127.0.0.1:" + std::to_string(server.port());
    // The system completes the connection before the server takes it.
    ASSERT_EQ(PortResult::Ok, Open(name.c_str(), nullptr));
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(panel->HasReceiveThread());

    server.Send(Bytes({IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY, IAC, DO, OPT_COM_PORT}) +
                Bytes({IAC, SB, OPT_COM_PORT, 107, MODEM_STATE_CTS | MODEM_STATE_DCD, IAC, SE}) +
                "hello");
    EXPECT_EQ("hello", Received(5));
    panel->UpdateStatus(false);
    EXPECT_EQ("rrrgrg", Lamps(panel)); // RTS and DTR as the open raised them

    server.Send(Bytes({IAC, SB, OPT_COM_PORT, 107, MODEM_STATE_RI, IAC, SE}));
    EXPECT_TRUE(PollUntil([&] { return panel->GetDevice().GetLineState() == LINE_RI; }));
    panel->UpdateStatus(false);
    EXPECT_EQ("rrgggr", Lamps(panel));

    // DTR from the panel: a command to the server, and the lamp at once.
    panel->SetDtr(false);
    EXPECT_EQ('g', Lamp(panel->GetLed(DTR)));
    panel->SetDtr(true);
    EXPECT_EQ('r', Lamp(panel->GetLed(DTR)));
    const std::string dtr = Bytes({IAC, SB, OPT_COM_PORT, CPC_SET_CONTROL, CONTROL_DTR_ON, IAC, SE});
    EXPECT_NE(std::string::npos, server.ReceiveUntil(dtr).find(dtr));

    // The server goes away: the thread reports a hang-up, as for an unplugged port.
    server.Disconnect();
    EXPECT_TRUE(PollUntil([&] { return queue.TakeHangUp(); }));
}

TEST_F(NetworkPanel, RawTcpHasNoLinesAndNoRateToShow)
{
    // A raw TCP port carries bytes only: every lamp and the rate say "n/a", greyed out, to the
    // eye and to a screen reader; an RFC 2217 port on the same panel shows its lines again.
    ScriptedServer raw;
    ASSERT_EQ(PortResult::Ok,
              Open(("socket://127.0.0.1:" + std::to_string(raw.port())).c_str(),
                                nullptr));
    ASSERT_TRUE(raw.Accept());
    EXPECT_TRUE(panel->IsRawTcp());
    panel->UpdateStatus(true);
    const char* const names[] = {"RTS", "DTR", "CTS", "DSR", "DCD", "RI"};
    for (int i = RTS; i <= RI; ++i) {
        awxLed* led = panel->GetLed(i);
        EXPECT_EQ(awxLED_NA, led->GetState()) << names[i];
        EXPECT_EQ("n/a", AtkDescription(led)) << names[i];
        EXPECT_NE(std::string::npos, AtkName(led).find("n/a")) << AtkName(led);
        EXPECT_EQ(0u, AtkName(led).find(names[i])) << "still named after its line";
        // Faded grey, not lit in either colour.
        const wxImage img = led->GetBacking().ConvertToImage();
        const int x = led->GetImagePos().x + 8, y = led->GetImagePos().y + 8;
        EXPECT_LT(std::abs(img.GetRed(x, y) - img.GetGreen(x, y)), 30) << names[i];
    }
    wxChoice* baud = panel->GetBaudChoice();
    EXPECT_EQ("n/a", baud->GetStringSelection());
    EXPECT_FALSE(baud->IsEnabled());
    EXPECT_NE(wxString::npos, baud->GetToolTipText().find("raw TCP"));
    // Data arriving does not light them.
    raw.Send("x");
    EXPECT_EQ("x", Received(1));
    panel->UpdateStatus(false);
    EXPECT_EQ(awxLED_NA, panel->GetLed(CTS)->GetState());

    panel->CloseDevice();
    panel->UpdateStatus(true);
    EXPECT_EQ("oooooo", Lamps(panel));
    EXPECT_EQ("CTS", AtkName(panel->GetLed(CTS)));

    ScriptedServer server;
    SerialSettings settings;
    settings.baudrate = 19200;
    ASSERT_EQ(PortResult::Ok,
              Open(("rfc2217://127.0.0.1:" + std::to_string(server.port())).c_str(),
                                &settings));
    ASSERT_TRUE(server.Accept());
    EXPECT_FALSE(panel->IsRawTcp());
    server.Send(Bytes({IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY, IAC, DO, OPT_COM_PORT}) +
                Bytes({IAC, SB, OPT_COM_PORT, 107, MODEM_STATE_DSR, IAC, SE}) + "y");
    EXPECT_EQ("xy", Received(2));
    panel->UpdateStatus(false);
    EXPECT_EQ("rrgrgg", Lamps(panel));
    EXPECT_EQ("DSR", AtkName(panel->GetLed(DSR)));
    EXPECT_EQ("19200", baud->GetStringSelection());
    EXPECT_TRUE(baud->IsEnabled());
}

TEST_F(NetworkPanel, ALongConnectGoesOnInTheBackground)
{
    // A listener with a full queue leaves further connects unanswered.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
    socklen_t size = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    ASSERT_EQ(0, listen(listener, 0));
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(s);
    }
    const int port = ntohs(a.sin_port);

    // The connect goes on in the background: the open returns at once, and is looked at
    // until it gives up.
    panel->GetNetPort().SetConnectTimeout(700);
    const std::string name = "rfc2217://127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(PortResult::Connecting, panel->OpenDevice(name.c_str(), nullptr));
    EXPECT_TRUE(panel->IsOpening());
    PortStatus opened = panel->PollOpen();
    ASSERT_TRUE(PollUntil([&] {
        opened = panel->PollOpen();
        return opened != PortResult::Connecting;
    }, 10000));
    EXPECT_EQ(PortResult::Failed, opened);
    EXPECT_EQ(ETIMEDOUT, opened.error);
    EXPECT_FALSE(panel->IsOpening());
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_FALSE(panel->HasReceiveThread());
    panel->UpdateStatus(true);
    EXPECT_EQ("oooooo", Lamps(panel));

    for (int s : fillers)
        close(s);
    close(listener);
}

TEST_F(NetworkPanel, ThroughSer2netDataBaudAndAHangUp)
{
    if (FindSer2net().empty())
        GTEST_SKIP() << "ser2net is not installed (Debian package ser2net)";
    Ser2netServer server(true);
    ASSERT_TRUE(server.Start()) << server.error();
    SerialSettings settings;
    settings.baudrate = 38400;
    ASSERT_EQ(PortResult::Ok, Open(server.Name().c_str(), &settings));
    ASSERT_TRUE(panel->HasReceiveThread());
    EXPECT_STREQ("NetPort", panel->GetDevice().ClassName());

    server.pty().Send(Bytes({0, 1, 0xFF, 0xFF, '\r', 0, '\n'}));
    EXPECT_EQ(Bytes({0, 1, 0xFF, 0xFF, '\r', 0, '\n'}), Received(7));
    ASSERT_EQ(3, panel->WriteDevice("\xff\r\x00", 3));
    EXPECT_EQ(std::string("\xff\r\x00", 3), server.pty().Receive(3));

    auto speed = [&] {
        termios t;
        tcgetattr(server.pty().slave_fd(), &t);
        return cfgetospeed(&t);
    };
    EXPECT_TRUE(PollUntil([&] { return speed() == B38400; }));
    EXPECT_TRUE(panel->ChangeBaudrate(230400));
    EXPECT_TRUE(PollUntil([&] { return speed() == B230400; }));
    char text[64];
    panel->GetDevice().SettingsText(text, sizeof text);
    EXPECT_STREQ(("8N1 230400 127.0.0.1:" + std::to_string(server.port())).c_str(), text);

    server.Kill();
    EXPECT_TRUE(PollUntil([&] { return queue.TakeHangUp(); }));

    // Opening a local name again uses the serial port.
    EXPECT_EQ(PortResult::Failed, Open("/dev/no-such-tty", nullptr));
    EXPECT_STREQ("wxSerialPort", panel->GetDevice().ClassName());
}

TEST_F(NetworkPanel, RefusedAndUnknownHostsFailAtOnce)
{
    const PortStatus opened = Open(
        ("socket://127.0.0.1:" + std::to_string(UnusedTcpPort())).c_str(), nullptr);
    EXPECT_EQ(PortResult::Failed, opened);
    EXPECT_EQ(ECONNREFUSED, opened.error);
    EXPECT_EQ(PortResult::UnknownHost,
              Open("rfc2217://no-such-host.invalid:2217", nullptr));
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_EQ("Disconnected", frame->GetStatusBar()->GetStatusText(2));
}

} // namespace
