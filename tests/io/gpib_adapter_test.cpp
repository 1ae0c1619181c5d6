// The GPIB controller behind a "++" adapter, against the simulated adapter on its
// pseudo-terminal and on its TCP port.

#include "io/gpib_adapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "io/gpib_driver.h"
#include "support/adapter_process.h"
#include "support/pty_pair.h"
#include "support/test_helpers.h"

namespace {

// A char constant lets the expected strings below be built from initialiser lists, which hold
// exactly the bytes listed.
const char ESC = 27;

// CR, LF, ESC and '+' get an ESC put in front; other bytes pass as they are, NUL and 0xFF
// included. So the 5 bytes of "++ver" become 7, and an adapter takes them as data, not as a
// command.
TEST(GpibAdapterEscape, EscapesTheFourProtocolBytesOnly)
{
    const struct {
        std::string data;
        std::string wire;
    } cases[] = {
        {"", ""},
        {"*IDN?", "*IDN?"},
        {"+", std::string{ESC, '+'}},
        {"++ver", std::string{ESC, '+', ESC, '+', 'v', 'e', 'r'}},
        {"\r\n", std::string{ESC, '\r', ESC, '\n'}},
        {std::string{ESC}, std::string{ESC, ESC}},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\x7f\xff\t", "\x7f\xff\t"},
    };
    // The length is handed over separately, so the NUL inside "a\0b" counts as data and does not
    // end the text.
    for (const auto& c : cases)
        EXPECT_EQ(GpibAdapterEscape(c.data.data(), c.data.size()), c.wire) << c.data;
}

TEST(GpibAdapterName, ShortensKnownAnswers)
{
    // The words "Controller version" and the trailing CR are dropped.
    EXPECT_EQ(GpibAdapterName("Prologix GPIB-USB Controller version 6.101\r"),
              "Prologix GPIB-USB 6.101");
    EXPECT_EQ(GpibAdapterName("Prologix GPIB-ETHERNET Controller version 1.6.6.0"),
              "Prologix GPIB-ETHERNET 1.6.6.0");
    // What follows the version number, here a date after a comma, is cut off.
    EXPECT_EQ(GpibAdapterName("AR488 GPIB controller, ver. 0.51.29, 18/03/2024"),
              "AR488 0.51.29");
    // An answer of unknown form is kept, with just the outer blanks removed.
    EXPECT_EQ(GpibAdapterName("  Some Other Box 2.0 "), "Some Other Box 2.0");
}

TEST(GpibAdapterName, ShowsOnlyPrintableTextOfAGarbledAnswer)
{
    // What a broken adapter answers reaches the message line: no control bytes, no escape
    // sequences, nothing endless.
    const struct {
        // Replacement goes byte by byte: the two UTF-8 bytes \xc3\xa9 give two question marks. The
        // length is cut to 80. In the last case the literal is split in two because a hex escape
        // would otherwise swallow the "6" that follows it.
        std::string answer;
        std::string name;
    } cases[] = {
        {"\x1b[31mBox\x07 1.0", "?[31mBox? 1.0"},
        {std::string("a\0b\x7f\xc3\xa9", 6), "a?b???"},
        {std::string(500, 'x'), std::string(80, 'x')},
        {"Prologix GPIB-USB Controller version \x08\x08" "6.1", "Prologix GPIB-USB ??6.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GpibAdapterName(c.answer), c.name) << c.answer;
}

/// Which of the simulated adapter's two doors a test goes through.
enum class Door { pty, tcp };

// Each test gets a simulator process and a closed device of its own, and runs once per door, so
// both transports must behave alike down to the command transcript.
class GpibAdapterTest : public ::testing::TestWithParam<Door> {
protected:
    std::string PortName() const { return GetParam() == Door::pty ? sim.Pty() : sim.Socket(); }

    /// Opens the instrument at `adr` with otherwise default settings.
    GpibResult OpenAt(int adr, GpibSettings s = GpibSettings())
    {
        // The settings come in by value, so the caller's copy keeps its address; an adr1 set there
        // is overwritten by `adr`.
        s.adr1 = adr;
        return device.Open(PortName().c_str(), &s);
    }

    /// Reads until a line feed came, the read ended, or the device failed.
    std::string ReadAnswer(int* rc = nullptr)
    {
        // Read returns 0 while nothing has arrived, so the loop goes on until a line feed or a
        // negative result. When PollUntil gives up, the text so far is returned and the caller's
        // comparison fails. `rc` receives the result of the last Read, which is how a lost device
        // shows.
        std::string got;
        int last = 0;
        PollUntil([&] {
            char buf[64];
            last = device.Read(buf, sizeof buf);
            if (last > 0)
                got.append(buf, static_cast<size_t>(last));
            return last < 0 || got.find('\n') != std::string::npos;
        });
        if (rc)
            *rc = last;
        return got;
    }

    // Declared before the device, so it is destroyed after it: the device still has a live adapter
    // while it is torn down.
    AdapterProcess sim;
    GpibAdapter device;
};

TEST_P(GpibAdapterTest, OpenAsksTheVersionSetsUpAndClears)
{
    ASSERT_TRUE(sim.Running());
    GpibSettings s;
    s.adr1 = 5;
    s.timeout = 11;  // 1 s
    ASSERT_EQ(device.Open(PortName().c_str(), &s), GpibResult::Ok) << device.Message();
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.AdapterName(), "Prologix GPIB-USB 6.101");
    EXPECT_EQ(device.Message(), "Prologix GPIB-USB 6.101 on " + PortName());
    // The clear is the last step of the open. Once the bus has seen it, the transcript is complete
    // and can be compared.
    ASSERT_TRUE(sim.WaitForBus("clear 5"));
    // The whole transcript is compared, so an added, missing or reordered command fails here.
    // Timeout code 11 turns up as 1000 ms, and the serial poll, which finds out whether an
    // instrument is there, comes before the clear.
    EXPECT_EQ(sim.Transcript(),
              "++ver\n++mode 1\n++auto 0\n++eos 3\n++eoi 1\n++eot_enable 0\n"
              "++read_tmo_ms 1000\n++addr 5\n++spoll\n++clr\n");
    char text[80];
    device.SettingsText(text, sizeof text);
    EXPECT_EQ(std::string(text), "Adr: (5,0) to:1s Prologix GPIB-USB 6.101 " + PortName());
}

TEST_P(GpibAdapterTest, QueryAnswersThroughWriteAndRead)
{
    ASSERT_EQ(OpenAt(5), GpibResult::Ok) << device.Message();
    ASSERT_EQ(device.Write("*IDN?\n", 6), 6);
    EXPECT_EQ(ReadAnswer(), "VANTRI,GPIB SIMULATED METER,5,1.0\n");
    EXPECT_TRUE(sim.WaitForBus("data 5 eoi: *IDN?\\x0A"));
    // With no EOS byte set, the adapter is told to read until EOI.
    EXPECT_TRUE(sim.WaitForTranscript("++read eoi\n"));
    // The read ends after the line end; then nothing more is asked for.
    ASSERT_TRUE(PollUntil([&] {
        char c;
        device.Read(&c, 1);
        return device.GetPending() == 0;
    }));
    // END without ERR marks a read that came to its regular end, not one that timed out.
    int status = 0;
    device.Ioctl(IOCTL_GPIB_GET_STATUS, &status);
    EXPECT_TRUE(status & ni488::END);
    EXPECT_FALSE(status & ni488::ERR);
    char c;
    EXPECT_EQ(device.Read(&c, 1), 0);
}

TEST_P(GpibAdapterTest, DataBytesGoOutEscapedAndArriveUnchanged)
{
    ASSERT_EQ(OpenAt(5), GpibResult::Ok) << device.Message();
    const std::string data = std::string("A+\x1b\r\nB", 6);
    // The count returned is that of the data bytes, 6, not of the 11 bytes on the wire: four of
    // the six are escaped, and a bare LF ends the line for the adapter. That LF is not data, so
    // the bus sees the original six bytes.
    ASSERT_EQ(device.Write(data.data(), data.size()), 6);
    EXPECT_TRUE(sim.WaitForTranscript(std::string("A\x1b+\x1b\x1b\x1b\r\x1b\nB\n")));
    EXPECT_TRUE(sim.WaitForBus("data 5 eoi: A+\\x1B\\x0D\\x0AB\n"));
}

TEST_P(GpibAdapterTest, EachRequestSendsItsCommand)
{
    ASSERT_EQ(OpenAt(5), GpibResult::Ok) << device.Message();
    // The ++clr of the open must be through first, or it could land behind the `before` mark of
    // the first case.
    ASSERT_TRUE(sim.WaitForBus("clear 5"));
    // A timeout of 250 ms is passed on as it is, while 10000 and 0 both come out as 3000.
    const struct {
        int request;
        int arg;
        const char* wire;
        const char* bus;  ///< what the bus saw, or null
    } cases[] = {
        {IOCTL_RESET, 0, "++clr\n", "clear 5\n"},
        {IOCTL_GPIB_GO_LOCAL, 0, "++loc\n", "loc 5\n"},
        {IOCTL_GPIB_LOCAL_LOCKOUT, 0, "++llo\n", "llo 5\n"},
        {IOCTL_GPIB_TRIGGER, 0, "++trg\n", "trg 5\n"},
        {IOCTL_GPIB_INTERFACE_CLEAR, 0, "++ifc\n", "ifc\n"},
        {IOCTL_GPIB_REMOTE_ENABLE, 0, "++mode 1\n", nullptr},
        {IOCTL_GPIB_SET_TIMEOUT, 250, "++read_tmo_ms 250\n", nullptr},
        {IOCTL_GPIB_SET_TIMEOUT, 10000, "++read_tmo_ms 3000\n", nullptr},
        {IOCTL_GPIB_SET_TIMEOUT, 0, "++read_tmo_ms 3000\n", nullptr},
    };
    for (const auto& c : cases) {
        // The transcript keeps growing through the test, so its size is noted first and what was
        // added must equal this one command. The result of the wait is not looked at, as the
        // comparison after it fails anyway when bytes are missing.
        const size_t before = sim.Transcript().size();
        int arg = c.arg;
        EXPECT_EQ(device.Ioctl(c.request, &arg), IoctlResult::Ok) << c.wire;
        PollUntil([&] { return sim.Transcript().size() >= before + strlen(c.wire); });
        EXPECT_EQ(sim.Transcript().substr(before), c.wire);
        if (c.bus) {
            EXPECT_TRUE(sim.WaitForBus(c.bus)) << c.bus;
        }
    }
    int arg = 0;
    // A request number the device does not know is refused.
    EXPECT_EQ(device.Ioctl(0x2FF, &arg), IoctlResult::Failed);
}

TEST_P(GpibAdapterTest, SerialPollAndSrqLineOfAnInstrumentAskingForService)
{
    ASSERT_EQ(OpenAt(9), GpibResult::Ok) << device.Message();
    int lines = 0;
    ASSERT_EQ(device.Ioctl(IOCTL_GPIB_GET_LINES, &lines), IoctlResult::Ok);
    EXPECT_EQ(lines, 0x20);  // SRQ reported, not asserted
    ASSERT_EQ(device.Write("*OPC\n", 5), 5);
    // SRQ can be expected once the instrument has received *OPC, so the line is looked at after
    // that.
    ASSERT_TRUE(sim.WaitForBus("data 9 eoi: *OPC"));
    ASSERT_EQ(device.Ioctl(IOCTL_GPIB_GET_LINES, &lines), IoctlResult::Ok);
    // The low byte holds the lines that are reported, the high byte those asserted: 0x2000 for SRQ
    // now joins the 0x20.
    EXPECT_EQ(lines, 0x2020);
    int stb = 0;
    ASSERT_EQ(device.Ioctl(IOCTL_GPIB_SERIAL_POLL, &stb), IoctlResult::Ok);
    EXPECT_EQ(stb, 0x60);  // RQS and ESB
    ASSERT_EQ(device.Ioctl(IOCTL_GPIB_SERIAL_POLL, &stb), IoctlResult::Ok);
    EXPECT_EQ(stb, 0x20);  // the poll ended the request
    ASSERT_EQ(device.Ioctl(IOCTL_GPIB_GET_LINES, &lines), IoctlResult::Ok);
    EXPECT_EQ(lines, 0x20);
    // *ESR? reads and clears the events: the summary goes.
    ASSERT_EQ(device.Write("*ESR?\n", 6), 6);
    // 129 is 128 for PON plus 1 for OPC.
    EXPECT_EQ(ReadAnswer(), "129\n");  // PON and OPC
    // The read must be over before the next poll; these calls let it finish.
    ASSERT_TRUE(PollUntil([&] {
        char c;
        device.Read(&c, 1);
        return device.GetPending() == 0;
    }));
    ASSERT_EQ(device.Ioctl(IOCTL_GPIB_SERIAL_POLL, &stb), IoctlResult::Ok);
    EXPECT_EQ(stb, 0);
}

// Each setting that differs from the default shows up in a command or on the bus: eot 0 turns EOI
// off, so the data line of the bus log lacks "eoi", and the secondary address follows the primary
// one.
TEST_P(GpibAdapterTest, SettingsBecomeCommands)
{
    GpibSettings s;
    s.adr2 = 96;
    s.eot = 0;
    s.eosMode = 0x04;
    s.eosChar = ',';
    ASSERT_EQ(OpenAt(5, s), GpibResult::Ok) << device.Message();
    EXPECT_TRUE(sim.WaitForTranscript("++eoi 0\n"));
    EXPECT_TRUE(sim.WaitForTranscript("++addr 5 96\n"));
    ASSERT_EQ(device.Write("*IDN?\n", 6), 6);
    EXPECT_TRUE(sim.WaitForBus("data 5: *IDN?"));
    // The read stops at the EOS byte.
    std::string got;
    // ReadAnswer would wait for a line feed that does not come, because this read stops at the
    // comma.
    ASSERT_TRUE(PollUntil([&] {
        char buf[64];
        int n = device.Read(buf, sizeof buf);
        if (n > 0)
            got.append(buf, static_cast<size_t>(n));
        return got.find(',') != std::string::npos;
    }));
    EXPECT_EQ(got, "VANTRI,");
    // 44 is the code of ',', sent in place of "eoi".
    EXPECT_TRUE(sim.WaitForTranscript("++read 44\n"));
}

TEST_P(GpibAdapterTest, NoInstrumentAtTheAddress)
{
    // Short waits keep the test quick, since nobody answers at address 7.
    device.SetAnswerTimeout(200);
    GpibSettings s;
    s.adr1 = 7;
    s.timeout = 9;  // 100 ms
    // The adapter itself did answer, so the result is NoListener and not NoController, and the
    // message can name the adapter. The device is closed again, but the error code stays readable.
    EXPECT_EQ(device.Open(PortName().c_str(), &s), GpibResult::NoListener);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.Message(),
              "no instrument answers at address 7 (Prologix GPIB-USB 6.101 on " + PortName() + ")");
    int error = 0;
    device.Ioctl(IOCTL_GPIB_GET_ERROR, &error);
    EXPECT_EQ(error, ni488::ENOL);
}

TEST_P(GpibAdapterTest, FindsInstrumentsByPollAndAsksTheirIdentity)
{
    GpibSettings s;
    s.timeout = 9;
    ASSERT_EQ(OpenAt(5, s), GpibResult::Ok) << device.Message();
    device.SetAnswerTimeout(200);
    // PollAddress gives the status byte, 0 for an idle instrument, and -1 when nobody answers.
    EXPECT_EQ(device.PollAddress(5), 0);
    EXPECT_EQ(device.PollAddress(9), 0);
    EXPECT_EQ(device.PollAddress(6), -1);
    // Query returns the answer without its line end, and an empty text when there is none.
    EXPECT_EQ(device.Query(9, "*IDN?\n"), "VANTRI,GPIB SIMULATED SRQ SOURCE,9,1.0");
    EXPECT_EQ(device.Query(6, "*IDN?\n"), "");
    // The current address is back.
    ASSERT_EQ(device.Write("*IDN?\n", 6), 6);
    EXPECT_EQ(ReadAnswer(), "VANTRI,GPIB SIMULATED METER,5,1.0\n");
}

TEST_P(GpibAdapterTest, ListensIsAQuickPollThatLeavesTheBusTimeoutAsItWas)
{
    GpibSettings s;
    s.timeout = 11;  // 1 s
    s.adr1 = 5;
    ASSERT_EQ(device.Open(PortName().c_str(), &s), GpibResult::Ok) << device.Message();
    std::vector<int> found;
    // The simulator has instruments at 5 and 9, so the other addresses must time out without being
    // taken for found.
    for (int pad = 1; pad <= 12; ++pad)
        if (device.Listens(pad))
            found.push_back(pad);
    EXPECT_EQ(found, (std::vector<int>{5, 9}));
    // Each address with a short wait on the bus, and the device's own wait back after it.
    EXPECT_TRUE(sim.WaitForTranscript("++read_tmo_ms 100\n++spoll 7\n++read_tmo_ms 1000\n"))
        << sim.Transcript();
    EXPECT_TRUE(sim.WaitForTranscript("++read_tmo_ms 100\n++spoll 12\n++read_tmo_ms 1000\n"));
    // 31 is no valid instrument address.
    EXPECT_FALSE(device.Listens(31));
    // A read in progress is not disturbed.
    ASSERT_EQ(device.Write("*IDN?\n", 6), 6);
    char c = 0;
    // Whether this Read already brings a byte depends on timing, so `c` is put in front of the
    // rest below when n says there is one.
    const int n = device.Read(&c, 1);  // the poll finds the answer: the read starts
    ASSERT_EQ(device.GetPending(), 1);
    EXPECT_FALSE(device.Listens(5));
    EXPECT_EQ(std::string(n > 0 ? 1 : 0, c) + ReadAnswer(), "VANTRI,GPIB SIMULATED METER,5,1.0\n");
}

TEST_P(GpibAdapterTest, AdapterVanishingMidQueryIsSaidAndReconnectWorks)
{
    TempDir dir;
    const std::string link = dir.file("adapter");
    // A process of its own, held by pointer so that it can be killed in the middle of the test;
    // the simulator of the fixture stays out of it.
    std::unique_ptr<AdapterProcess> first(new AdapterProcess({"--link", link}));
    ASSERT_TRUE(first->Running());
    // Both names outlive the first process: the link path is chosen here, and the TCP port is
    // handed on to the second one.
    const std::string name = GetParam() == Door::pty ? link : first->Socket();
    GpibSettings s;
    s.adr1 = 5;
    ASSERT_EQ(device.Open(name.c_str(), &s), GpibResult::Ok) << device.Message();
    ASSERT_EQ(device.Write("MEAS?\n", 6), 6);
    first->Kill();
    int rc = 0;
    ReadAnswer(&rc);
    // A negative Read is the sign of the loss. The device has closed itself by then, so a later
    // Write takes nothing and returns 0.
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(device.WasLost());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.Message(), "the adapter on " + name + " was lost");
    EXPECT_EQ(device.Write("X", 1), 0);

    // The adapter comes back at the same place.
    AdapterProcess second({"--link", link, "--tcp-port", first->TcpPort()});
    ASSERT_TRUE(second.Running());
    // The same object is opened again without a Close, and a successful open must take back the
    // lost mark.
    ASSERT_EQ(device.Open(name.c_str(), &s), GpibResult::Ok) << device.Message();
    EXPECT_FALSE(device.WasLost());
    ASSERT_EQ(device.Write("*IDN?\n", 6), 6);
    EXPECT_EQ(ReadAnswer(), "VANTRI,GPIB SIMULATED METER,5,1.0\n");
}

INSTANTIATE_TEST_SUITE_P(Doors, GpibAdapterTest, ::testing::Values(Door::pty, Door::tcp),
                         [](const ::testing::TestParamInfo<Door>& info) {
                             // The names end up in the test names, so a failure tells which door
                             // it came through.
                             return info.param == Door::pty ? "Pty" : "Tcp";
                         });

TEST(GpibAdapter, Ar488IsNamed)
{
    // This option makes the simulator answer ++ver as an AR488; the open goes the same way as
    // before.
    AdapterProcess sim({"--ar488"});
    GpibAdapter device;
    GpibSettings s;
    s.adr1 = 9;
    ASSERT_EQ(device.Open(sim.Socket().c_str(), &s), GpibResult::Ok) << device.Message();
    EXPECT_EQ(device.Message(), "AR488 0.51.29 on " + sim.Socket());
}

TEST(GpibAdapter, SilentPortIsNoAdapter)
{
    // A pseudo-terminal with nobody answering at the far end: the port opens, but the version
    // question runs into the 200 ms limit.
    PtyPair silent;
    GpibAdapter device;
    device.SetAnswerTimeout(200);
    EXPECT_EQ(device.Open(silent.path().c_str()), GpibResult::NoController);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.Message(), "no adapter answered on " + silent.path());
    // It was asked.
    EXPECT_NE(silent.ReceiveAll(100).find("++ver\n"), std::string::npos);
}

TEST(GpibAdapter, MissingPortSaysWhy)
{
    GpibAdapter device;
    // When the port cannot be opened, the message carries the system's own reason; an empty name
    // gets a text of its own.
    EXPECT_EQ(device.Open("/dev/does-not-exist-vantri"), GpibResult::NoController);
    EXPECT_EQ(device.Message(),
              "cannot open /dev/does-not-exist-vantri: No such file or directory");
    EXPECT_EQ(device.Open(""), GpibResult::NoController);
    EXPECT_EQ(device.Message(), "no adapter port is set");
}

TEST(GpibAdapter, ClosedDeviceDoesNothing)
{
    GpibAdapter device;
    char c;
    // 7 is a marker: a refused request must leave the caller's variable alone. The serial poll
    // reports Closed where other requests report Failed.
    int v = 7;
    EXPECT_EQ(device.Read(&c, 1), 0);
    EXPECT_EQ(device.Write("x", 1), 0);
    EXPECT_EQ(device.Ioctl(IOCTL_GPIB_SERIAL_POLL, &v), IoctlResult::Closed);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(device.Ioctl(IOCTL_GPIB_GET_LINES, &v), IoctlResult::Failed);
    EXPECT_EQ(device.Ioctl(IOCTL_RESET, nullptr), IoctlResult::Failed);
    EXPECT_EQ(device.Close(), 0);
}

} // namespace
