// A device that goes away and comes back, and the reasons a failed open gives.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include "app/open_failure.h"
#include "frame_fixture.h"
#include "support/serial_panel_probes.h"
#include "support/watch_time.h"
#include "views/data_buffer.h"
#include "widgets/awx_button.h"
#include "widgets/awx_toolbar.h"

namespace {

/// The main window on a port reached through a fixed link path, whose device can be
/// unplugged and plugged in again: every plug-in is a new pseudo-terminal at the same link,
/// as a replugged adapter with a by-id name or a restarted socat gives.
class Replugging : public Frame {
protected:
    void SetUp() override
    {
        Frame::SetUp();
        link = dir.file("ttyLINK");
        Plug();
        ::Setup.winport = link;
    }
    void Plug()
    {
        device = std::make_unique<PtyPair>();
        const std::string fresh = link + ".new";
        ASSERT_EQ(symlink(device->path().c_str(), fresh.c_str()), 0);
        ASSERT_EQ(std::rename(fresh.c_str(), link.c_str()), 0);
    }
    /// The device side goes away: the program's side of the pseudo-terminal hangs up.
    void Unplug() { device.reset(); }
    /// Plays bytes as the device and runs ticks until the view holds them.
    void Play(const std::string& bytes)
    {
        const size_t want = ActiveTab().GetView()->GetDataLength() + bytes.size();
        device->Send(bytes);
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
    bool ConnectToolPressed()
    {
        auto* tool = wxDynamicCast(frame->GetToolbar()->FindWindow(ID_CONNECT), awxButton);
        return tool && tool->IsPressed();
    }
    void StartLog(const std::string& path)
    {
        frame->SetFileSelector([path](const wxString&, const wxString&, const wxString&,
                                      const wxString&, const wxString&,
                                      int) { return wxString(path); });
        Command(ID_LOG, true);
        ASSERT_TRUE(ActiveTab().GetConnection().IsLogging());
    }
    /// Ticks until the window has noticed that the device went away.
    bool NoticeLoss()
    {
        return PumpUntil([&] {
            Tick();
            return !IsOpen();
        });
    }

    std::string link;
    std::unique_ptr<PtyPair> device;
};

TEST_F(Replugging, LostDeviceIsClosedAndReopenedWhenBackWithViewAndLogCarryingOn)
{
    ::Setup.reconnect = true;
    Start();
    ASSERT_TRUE(ActiveTab().GetSerialPanel()->GetReconnect());
    const std::string log = dir.file("capture.bin");
    StartLog(log);
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    Play("before\r\n");

    Unplug();
    ASSERT_TRUE(NoticeLoss());
    EXPECT_EQ(Field(2), "Disconnected: device removed");
    wxRect field; // shown in full
    ASSERT_TRUE(frame->GetStatusBar()->GetFieldRect(2, field));
    EXPECT_GT(field.width, frame->GetStatusBar()->GetTextExtent(Field(2)).x);
    EXPECT_FALSE(ConnectToolPressed());
    EXPECT_EQ(frame->GetMessageText(),
              link + " was removed: the connection is closed and opens again when the device "
                     "is back");
    EXPECT_TRUE(ActiveTab().GetConnection().IsWatching());
    EXPECT_TRUE(ActiveTab().GetConnection().IsLogging());
    SendLine("typed meanwhile");
    EXPECT_EQ(frame->GetMessageText(), "Not sent: waiting for the device to come back");

    Plug();
    ASSERT_TRUE(PumpUntil([&] { return IsOpen(); }, 3000));
    EXPECT_EQ(Field(2), "Reconnected");
    EXPECT_TRUE(ConnectToolPressed());
    EXPECT_FALSE(ActiveTab().GetConnection().IsWatching());
    Play("after");
    EXPECT_EQ(Shown(), "before\r\nafter");

    // Lost again: the watch comes back too.
    Unplug();
    ASSERT_TRUE(NoticeLoss());
    EXPECT_TRUE(ActiveTab().GetConnection().IsWatching());
    // Unticking "Reconnect" ends the wait; ticking it again starts it anew.
    TickReconnect(ActiveTab().GetSerialPanel(), false);
    EXPECT_FALSE(ActiveTab().GetConnection().IsWatching());
    TickReconnect(ActiveTab().GetSerialPanel(), true);
    EXPECT_TRUE(ActiveTab().GetConnection().IsWatching());
    // Closing by hand ends the wait.
    Command(ID_CLOSE);
    EXPECT_FALSE(ActiveTab().GetConnection().IsWatching());
    EXPECT_EQ(Field(2), "Disconnected");

    Command(ID_LOG, false);
    EXPECT_EQ(ReadFileBytes(log), "before\r\nafter"); // device bytes only, nothing in between
}

TEST_F(Replugging, WithoutReconnectTheLostDeviceStaysClosedUntilTheUserOpensIt)
{
    Start();
    EXPECT_FALSE(ActiveTab().GetSerialPanel()->GetReconnect());
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    Play("gone");
    Unplug();
    ASSERT_TRUE(NoticeLoss());
    EXPECT_EQ(Shown(), "gone");
    EXPECT_EQ(Field(2), "Disconnected: device removed");
    EXPECT_EQ(frame->GetMessageText(), link + " was removed: the connection is closed");
    EXPECT_FALSE(ActiveTab().GetConnection().IsWatching());

    Plug();
    // More than two rounds of a watch.
    PassWatchTime(ActiveTab().GetConnection().GetWatch(), std::chrono::milliseconds(1200));
    EXPECT_FALSE(IsOpen());
    Command(ID_CONNECT);
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(Field(2), "Connected");
    EXPECT_EQ(frame->GetMessageText(), "");
}

TEST_F(Replugging, TickingReconnectAfterTheLossStartsTheWait)
{
    Start();
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    Unplug();
    ASSERT_TRUE(NoticeLoss());
    EXPECT_FALSE(ActiveTab().GetConnection().IsWatching());

    // The user ticks the box now, as the box is clicked.
    TickReconnect(ActiveTab().GetSerialPanel(), true);
    EXPECT_TRUE(ActiveTab().GetConnection().IsWatching());
    EXPECT_EQ(frame->GetMessageText(),
              link + " was removed: the connection opens again when the device is back");
    Plug();
    ASSERT_TRUE(PumpUntil([&] { return IsOpen(); }, 3000));
    EXPECT_EQ(Field(2), "Reconnected");

    // A connection the user closed is not opened by a later tick.
    Command(ID_CLOSE);
    TickReconnect(ActiveTab().GetSerialPanel(), false);
    TickReconnect(ActiveTab().GetSerialPanel(), true);
    EXPECT_FALSE(ActiveTab().GetConnection().IsWatching());
    PassWatchTime(ActiveTab().GetConnection().GetWatch(), std::chrono::milliseconds(1200));
    EXPECT_FALSE(IsOpen());
}

TEST_F(Replugging, AWindowClosedWhileWaitingForTheDeviceReopensItAtTheNextStart)
{
    ::Setup.reconnect = true;
    Start();
    Command(ID_CONNECT);
    ASSERT_TRUE(IsOpen());
    Unplug();
    ASSERT_TRUE(NoticeLoss());
    ASSERT_TRUE(ActiveTab().GetConnection().IsWatching());
    CloseWindow();
    SetupRecord saved;
    ASSERT_TRUE(LoadSettingsFile(settings_file, saved));
    EXPECT_TRUE(saved.connect) << "the connection waited for is still wanted";
    EXPECT_EQ(saved.connpage, 0);

    Plug();
    Start();
    EXPECT_TRUE(IsOpen());
}

TEST_F(Frame, ReconnectChoiceIsStoredAndRestored)
{
    SetupRecord stored = ::Setup;
    stored.reconnect = true;
    Store(stored);
    Start();
    EXPECT_TRUE(ActiveTab().GetSerialPanel()->GetReconnect());
    ActiveTab().GetSerialPanel()->SetReconnect(false);
    CloseWindow();
    SetupRecord saved;
    saved.reconnect = true;
    ASSERT_TRUE(LoadSettingsFile(settings_file, saved));
    EXPECT_FALSE(saved.reconnect);
}

TEST(OpenFailure, EachReasonInTheUsersWords)
{
    const struct {
        PortResult result;
        int err;
        const char* text;
    } cases[] = {
        {PortResult::Failed, EACCES,
         "Permission denied \xE2\x80\x94 add your user to the 'dialout' group"},
        {PortResult::Failed, EPERM,
         "Permission denied \xE2\x80\x94 add your user to the 'dialout' group"},
        {PortResult::Failed, ENOENT, "No such file or directory"},
        {PortResult::Failed, EWOULDBLOCK, "Port in use by another program"},
        {PortResult::Failed, EBUSY, "Port in use by another program"},
        {PortResult::Failed, ENXIO, "No such device or address"},
        {PortResult::Failed, 0, "cannot open the port"},
        {PortResult::SettingsRefused, 0, "the line settings were refused"},
        {PortResult::ReadModeRefused, 0, "the port cannot be set up"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerialOpenFailureText({c.result, c.err}).utf8_string(), c.text)
            << static_cast<int>(c.result) << " " << c.err;
    // A rate the driver does not run at is named.
    EXPECT_EQ(SerialOpenFailureText(PortResult::RateNotRun, "/dev/ttyUSB0", 250000).utf8_string(),
              "the driver does not run the port at 250000 baud");
}

TEST(OpenFailure, PortInUseNamesTheProgramsThatHoldIt)
{
    EXPECT_EQ(PortInUseText({}), "Port in use by another program");
    EXPECT_EQ(PortInUseText({{1234, "minicom"}}), "Port in use by minicom (pid 1234)");
    EXPECT_EQ(PortInUseText({{1, "a"}, {2, "b"}, {3, "c"}}),
              "Port in use by a (pid 1), b (pid 2) and c (pid 3)");
    const wxString modem = PortInUseText({{812, "ModemManager"}});
    EXPECT_TRUE(modem.StartsWith("Port in use by ModemManager (pid 812): ")) << modem;
    EXPECT_NE(modem.Find("ENV{ID_MM_DEVICE_IGNORE}=\"1\""), wxNOT_FOUND) << modem;

    // The port's real holder, found by the device it has open; a port nobody has says so.
    PtyPair pty;
    const pid_t holder = fork();
    if (holder == 0) {
        prctl(PR_SET_NAME, "minicom");
        if (open(pty.path().c_str(), O_RDWR | O_NOCTTY) < 0)
            _exit(1);
        pause();
        _exit(0);
    }
    const std::string expected = "Port in use by minicom (pid " + std::to_string(holder) + ")";
    EXPECT_TRUE(PollUntil([&] {
        return SerialOpenFailureText({PortResult::Failed, EBUSY}, pty.path()).utf8_string() ==
               expected;
    })) << SerialOpenFailureText({PortResult::Failed, EBUSY}, pty.path());
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(SerialOpenFailureText({PortResult::Failed, EWOULDBLOCK}, pty.path()),
              "Port in use by another program");
}

} // namespace
