// A network port whose server goes away and comes back: the loss is shown like an unplugged
// port, and Reconnect makes the connection again without holding up the window.
#include <string>

#include "frame_fixture.h"
#include "support/net_peers.h"
#include "support/watch_time.h"
#include "views/data_buffer.h"

namespace {

class NetworkLoss : public Frame {
protected:
    void SetUp() override
    {
        Frame::SetUp();
        if (FindSer2net().empty())
            GTEST_SKIP() << "ser2net is not installed (Debian package ser2net)";
        ASSERT_TRUE(server.Start()) << server.error();
        ::Setup.winport = server.Name();
    }
    /// Plays bytes as the device behind ser2net and runs ticks until the view holds them.
    void Play(const std::string& bytes)
    {
        const size_t want = ActiveTab().GetView()->GetDataLength() + bytes.size();
        server.pty().Send(bytes);
        ASSERT_TRUE(PumpUntil([&] {
            Tick();
            return ActiveTab().GetView()->GetDataLength() >= want;
        }));
    }
    std::string Shown()
    {
        const DataBuffer& b = ActiveTab().GetView()->GetBuffer();
        return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLength());
    }
    bool NoticeLoss()
    {
        return PumpUntil([&] {
            Tick();
            return !IsOpen();
        });
    }
    std::string Where() const { return "127.0.0.1:" + std::to_string(server.port()); }

    Ser2netServer server{true};
};

TEST_F(NetworkLoss, ALostConnectionIsMadeAgainWhenTheServerIsBack)
{
    ::Setup.reconnect = true;
    Start();
    EXPECT_EQ(Field(1), "8N1 19200 " + Where());
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    Play("before\xff");

    server.Kill();
    ASSERT_TRUE(NoticeLoss());
    EXPECT_EQ(Field(2), "Disconnected: connection lost");
    EXPECT_EQ(frame->GetMessageText(),
              "The connection to " + Where() + " was lost: it is made again when the server answers");
    EXPECT_TRUE(ActiveTab().GetConnection().IsWatching());

    // Refused attempts meanwhile change nothing, and the window goes on handling events.
    int ticks = 0;
    PumpUntil([&] {
        ++ticks;
        return false;
    }, 1200);
    EXPECT_GT(ticks, 10);
    EXPECT_FALSE(IsOpen());
    EXPECT_TRUE(ActiveTab().GetConnection().IsWatching());

    ASSERT_TRUE(server.Restart()) << server.error();
    ASSERT_TRUE(PumpUntil([&] { return IsOpen(); }, 5000));
    EXPECT_EQ(Field(2), "Reconnected");
    EXPECT_FALSE(ActiveTab().GetConnection().IsWatching());
    Play("after");
    EXPECT_EQ(Shown(), "before\xff" "after");

    // Lost again and closed by hand: the attempt under way is given up.
    server.Kill();
    ASSERT_TRUE(NoticeLoss());
    Command(ID_CLOSE);
    EXPECT_FALSE(ActiveTab().GetConnection().IsWatching());
    EXPECT_EQ(Field(2), "Disconnected");
    ASSERT_TRUE(server.Restart());
    PassWatchTime(ActiveTab().GetConnection().GetWatch(), std::chrono::milliseconds(1200));
    EXPECT_FALSE(IsOpen());
}

TEST_F(NetworkLoss, WithoutReconnectTheConnectionStaysClosed)
{
    Start();
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    server.Kill();
    ASSERT_TRUE(NoticeLoss());
    EXPECT_EQ(frame->GetMessageText(), "The connection to " + Where() + " was lost");
    EXPECT_FALSE(ActiveTab().GetConnection().IsWatching());
}

} // namespace
