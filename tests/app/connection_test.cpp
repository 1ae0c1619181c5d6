// The connection apart from any main window: two in one window each with its own device,
// store and log; the reconnect watch it owns.
#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "app/connection.h"
#include "model/setup.h"
#include "panels/module_rs232.h"
#include "support/fake_serial_platform.h"
#include "support/pty_pair.h"
#include "support/test_frame.h"
#include "support/test_helpers.h"

namespace {

/// Keeps what one connection tells: its received bytes (its store), messages, losses.
class Recorder : public ConnectionListener {
public:
    void ConnectionReceived(const char* bytes, size_t n, int64_t) override
    {
        store.append(bytes, n);
    }
    void ConnectionMessage(const wxString& text, const wxString&) override
    {
        messages.push_back(text.ToStdString());
    }
    void ConnectionSent() override {}
    void ConnectionAnswered(AnswerTime::Clock::duration) override {}
    void ConnectionLost() override { ++lost; }
    void ConnectionBack() override { ++back; }
    void ConnectionWake() override { ++wakes; }

    std::string store;
    std::vector<std::string> messages;
    int lost = 0;
    int back = 0;
    std::atomic<int> wakes{0};
};

/// One connection with its own serial panel, as a window (or one of its tabs) holds it.
struct Line {
    Line(wxWindow* parent, const std::string& port)
    {
        panel = new wxModuleRS232(parent, wxID_ANY);
        connection.AddPanel(panel);
        settings.winport = port;
    }
    Recorder recorder;
    Connection connection{recorder};
    wxModuleRS232* panel = nullptr;
    SetupRecord settings;
};

class TwoConnections : public testing::Test {
protected:
    void SetUp() override
    {
        first = std::make_unique<Line>(frame.get(), one.path());
        second = std::make_unique<Line>(frame.get(), two.path());
        frame->Show();
        PumpEvents();
    }
    void TearDown() override
    {
        // The connections end their receive threads before their panels go.
        first.reset();
        second.reset();
    }
    /// Ticks both connections until each store holds what is expected.
    bool ReceiveUntil(const std::string& a, const std::string& b)
    {
        return PumpUntil([&] {
            for (Line* line : {first.get(), second.get()})
                if (line->connection.IsOpen())
                    line->connection.Receive();
            return first->recorder.store == a && second->recorder.store == b;
        });
    }

    TempDir dir;
    PtyPair one;
    PtyPair two;
    std::unique_ptr<Line> first;
    std::unique_ptr<Line> second;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"two connections", wxDefaultPosition, wxDefaultSize};
};

TEST_F(TwoConnections, EachReceivesItsOwnBytesIntoItsOwnStoreAndLog)
{
    first->connection.SetLogFile(dir.file("one.log"));
    second->connection.SetLogFile(dir.file("two.log"));
    for (Line* line : {first.get(), second.get()}) {
        ASSERT_TRUE(line->connection.Open(line->settings));
        ASSERT_TRUE(line->panel->HasReceiveThread());
        ASSERT_TRUE(line->connection.StartLog());
    }

    one.Send("from one\r\n");
    two.Send("from two\r\n");
    ASSERT_TRUE(ReceiveUntil("from one\r\n", "from two\r\n"))
        << first->recorder.store << " | " << second->recorder.store;
    EXPECT_GT(first->recorder.wakes.load(), 0);
    EXPECT_GT(second->recorder.wakes.load(), 0);
    EXPECT_EQ(first->connection.ReceivedBytes(), 10);
    EXPECT_EQ(second->connection.ReceivedBytes(), 10);

    // What each sends goes to its own device only.
    first->connection.SendLine("to one");
    second->connection.SendLine("to two");
    EXPECT_EQ(one.Receive(6), "to one");
    EXPECT_EQ(two.Receive(6), "to two");
    EXPECT_EQ(one.ReceiveAll(), "");
    EXPECT_EQ(two.ReceiveAll(), "");

    // Closing the first leaves the second running.
    ASSERT_TRUE(first->connection.Close());
    EXPECT_FALSE(first->connection.IsOpen());
    EXPECT_TRUE(second->connection.IsOpen());
    one.Send("too late");
    two.Send("still here");
    ASSERT_TRUE(ReceiveUntil("from one\r\n", "from two\r\nstill here"))
        << first->recorder.store << " | " << second->recorder.store;
    EXPECT_EQ(first->recorder.lost, 0);
    EXPECT_EQ(second->recorder.lost, 0);

    EXPECT_EQ(first->connection.StopLog(), 0);
    EXPECT_EQ(second->connection.StopLog(), 0);
    EXPECT_EQ(ReadFileBytes(dir.file("one.log")), "from one\r\n");
    EXPECT_EQ(ReadFileBytes(dir.file("two.log")), "from two\r\nstill here");
    EXPECT_TRUE(first->recorder.messages.empty());
    EXPECT_TRUE(second->recorder.messages.empty());
}

TEST_F(TwoConnections, AnUnplugInOneLeavesTheOtherStreaming)
{
    for (Line* line : {first.get(), second.get()})
        ASSERT_TRUE(line->connection.Open(line->settings));
    one.CloseMaster();
    ASSERT_TRUE(PumpUntil([&] {
        first->connection.Receive();
        return first->recorder.lost > 0;
    }));
    two.Send("on and on");
    ASSERT_TRUE(ReceiveUntil("", "on and on"));
    EXPECT_EQ(second->recorder.lost, 0);
    EXPECT_TRUE(second->connection.IsOpen());
}

/// A connection on a serial panel whose port runs on the fake platform.
class ReconnectWatching : public testing::Test {
protected:
    void SetUp() override
    {
        panel = new wxModuleRS232(frame.get(), wxID_ANY, platform);
        connection = std::make_unique<Connection>(recorder);
        connection->AddPanel(panel);
        settings.winport = "/dev/fake";
        settings.serial.baudrate = 57600;
        settings.serial.wordlen = 7;
        frame->Show();
        PumpEvents();
    }
    void TearDown() override
    {
        connection.reset();
    }
    /// Opens the port and loses it as an unplug does.
    void OpenAndLose()
    {
        ASSERT_TRUE(connection->Open(settings));
        connection->CloseDevice();
        ASSERT_FALSE(connection->IsOpen());
    }

    FakePlatform platform;
    Recorder recorder;
    wxModuleRS232* panel = nullptr;
    std::unique_ptr<Connection> connection;
    SetupRecord settings;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"watch", wxDefaultPosition, wxDefaultSize};
};

TEST_F(ReconnectWatching, ALostPortIsWatchedForOnlyWhenAskedAndReopenedAsItWasOpened)
{
    OpenAndLose();
    EXPECT_FALSE(connection->WatchForDevice()); // "Reconnect" is not ticked
    EXPECT_FALSE(connection->IsWatching());

    panel->SetReconnect(true);
    ASSERT_TRUE(connection->WatchForDevice());
    EXPECT_TRUE(connection->IsWatching());
    platform.openResult = -1; // not back yet: the watch goes on
    platform.log.clear();
    ASSERT_TRUE(PumpUntil([&] { return !platform.log.empty(); }, 3000));
    EXPECT_EQ(platform.log[0], "open /dev/fake");
    EXPECT_TRUE(connection->IsWatching());
    EXPECT_FALSE(connection->IsOpen());
    EXPECT_EQ(recorder.back, 0);

    platform.line = termios{};
    platform.openResult = kHandle;
    ASSERT_TRUE(PumpUntil([&] { return connection->IsOpen(); }, 3000));
    EXPECT_FALSE(connection->IsWatching());
    EXPECT_EQ(recorder.back, 1);
    EXPECT_EQ(cfgetospeed(&platform.line), B57600);
    EXPECT_EQ(platform.line.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
}

TEST_F(ReconnectWatching, AWatchEndsWhenStoppedClosedOrOpenedByTheUser)
{
    panel->SetReconnect(true);
    platform.openResult = -1;
    struct Case {
        const char* how;
        void (*end)(Connection&, const SetupRecord&, FakePlatform&);
    } const cases[] = {
        {"stopped", [](Connection& c, const SetupRecord&, FakePlatform&) { c.StopWatching(); }},
        {"closed", [](Connection& c, const SetupRecord&, FakePlatform&) { c.Close(); }},
        {"opened", [](Connection& c, const SetupRecord& s, FakePlatform& p) {
             p.openResult = kHandle;
             ASSERT_TRUE(c.Open(s));
         }},
    };
    for (const Case& c : cases) {
        platform.openResult = kHandle;
        OpenAndLose();
        platform.openResult = -1;
        ASSERT_TRUE(connection->WatchForDevice()) << c.how;
        c.end(*connection, settings, platform);
        EXPECT_FALSE(connection->IsWatching()) << c.how;
        EXPECT_EQ(recorder.back, 0) << c.how; // never announced as come back by itself
        if (connection->IsOpen())
            connection->Close();
    }
}

} // namespace
