// Two instruments open at once through one "++" adapter: the simulated adapter with its meter
// at 5 and its SRQ source at 9, on its pseudo-terminal and on its TCP port.

#include "io/gpib_adapter_link.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>

#include <dirent.h>
#include <unistd.h>

#include "io/gpib_adapter.h"
#include "io/gpib_driver.h"
#include "support/adapter_process.h"
#include "support/test_helpers.h"

namespace {

const std::string meter_idn = "VANTRI,GPIB SIMULATED METER,5,1.0\n";
const std::string source_idn = "VANTRI,GPIB SIMULATED SRQ SOURCE,9,1.0\n";

/// How often this process has the device `path` names open.
int OpenCount(const std::string& path)
{
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real))
        return -1;
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (dirent* e = fds ? readdir(fds) : nullptr) {
        char target[PATH_MAX];
        const std::string fd = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = readlink(fd.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == real)
            ++count;
    }
    if (fds)
        closedir(fds);
    return count;
}

/// How often `part` occurs in `text`.
int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(PortIdentity, NamesTheSamePortAlikeHoweverItIsNamed)
{
    TempDir dir;
    const std::string link = dir.file("adapter");
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    const struct {
        std::string name;
        std::string identity;
    } cases[] = {
        {"/dev/null", "serial:/dev/null"},
        {link, "serial:/dev/null"},
        {"/dev/does-not-exist-vantri", "serial:/dev/does-not-exist-vantri"},
        {"socket://127.0.0.1:1234", "net:127.0.0.1:1234"},
        {"rfc2217://127.0.0.1:1234", "net:127.0.0.1:1234"},
        {"socket://[::1]:4000", "net:[::1]:4000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortIdentity(c.name), c.identity) << c.name;
}

/// Which of the simulated adapter's two doors a test goes through.
enum class Door { pty, tcp };

class SharedAdapterTest : public ::testing::TestWithParam<Door> {
protected:
    std::string PortName() const { return GetParam() == Door::pty ? sim.Pty() : sim.Socket(); }

    /// Opens `device` at `adr` with otherwise default settings.
    GpibResult OpenAt(GpibAdapter& device, int adr, GpibSettings s = GpibSettings())
    {
        s.adr1 = adr;
        return device.Open(PortName().c_str(), &s);
    }

    /// One Read of `device`; what it returned is added to `got`.
    static int ReadInto(GpibAdapter& device, std::string* got)
    {
        char buf[64];
        const int n = device.Read(buf, sizeof buf);
        if (n > 0)
            got->append(buf, static_cast<size_t>(n));
        return n;
    }

    /// Reads `device` until its read has ended and a line came (or it failed); `already` is
    /// what was read of the answer before (a loaded machine may have handed over all of it).
    static std::string ReadAnswer(GpibAdapter& device, const std::string& already = "")
    {
        std::string got;
        PollUntil([&] {
            return ReadInto(device, &got) < 0 ||
                   ((already + got).find('\n') != std::string::npos && device.GetPending() == 0);
        });
        return got;
    }

    /// What the adapter received after the first `from` bytes, once `count` more came.
    std::string TranscriptFrom(size_t from, size_t count)
    {
        PollUntil([&] { return sim.Transcript().size() >= from + count; }, 3000);
        return sim.Transcript().substr(from);
    }

    AdapterProcess sim;
    GpibAdapter meter;
    GpibAdapter source;
};

TEST_P(SharedAdapterTest, TheSecondDeviceOnlyChecksItsInstrument)
{
    ASSERT_TRUE(sim.Running());
    ASSERT_EQ(OpenAt(meter, 5), GpibResult::Ok) << meter.Message();
    ASSERT_TRUE(sim.WaitForBus("clear 5"));
    const size_t before = sim.Transcript().size();
    ASSERT_EQ(OpenAt(source, 9), GpibResult::Ok) << source.Message();
    // No second ++ver nor set-up: the adapter is addressed, the instrument polled and cleared.
    const std::string check = "++addr 9\n++spoll\n++clr\n";
    EXPECT_EQ(TranscriptFrom(before, check.size()), check);
    EXPECT_EQ(source.AdapterName(), "Prologix GPIB-USB 6.101");
    EXPECT_EQ(source.Message(), "Prologix GPIB-USB 6.101 on " + PortName());
    EXPECT_TRUE(source.IsOpen());
    EXPECT_TRUE(meter.IsOpen());
    if (GetParam() == Door::pty) {
        EXPECT_EQ(OpenCount(sim.Pty()), 1) << "one port for both devices";
    }
}

TEST_P(SharedAdapterTest, EachDeviceGetsOnlyItsOwnInstrumentsAnswersReadInTurns)
{
    ASSERT_EQ(OpenAt(meter, 5), GpibResult::Ok) << meter.Message();
    ASSERT_EQ(OpenAt(source, 9), GpibResult::Ok) << source.Message();
    std::string fromMeter, fromSource;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(meter.Write("*IDN?\n", 6), 6);
        ASSERT_EQ(source.Write("*IDN?\n", 6), 6);
        const size_t meterWant = fromMeter.size() + meter_idn.size();
        const size_t sourceWant = fromSource.size() + source_idn.size();
        bool turnsKept = true, failed = false;
        ASSERT_TRUE(PollUntil([&] {
            failed = failed || ReadInto(meter, &fromMeter) < 0;
            // While one device's read is in progress the other starts none.
            turnsKept = turnsKept && !(meter.GetPending() && source.GetPending());
            failed = failed || ReadInto(source, &fromSource) < 0;
            turnsKept = turnsKept && !(meter.GetPending() && source.GetPending());
            return failed ||
                   (fromMeter.size() >= meterWant && fromSource.size() >= sourceWant);
        }));
        EXPECT_FALSE(failed);
        EXPECT_TRUE(turnsKept);
    }
    EXPECT_EQ(fromMeter, meter_idn + meter_idn + meter_idn);
    EXPECT_EQ(fromSource, source_idn + source_idn + source_idn);
}

TEST_P(SharedAdapterTest, AnotherDevicesReadInProgressMakesReadsAndPollsWait)
{
    ASSERT_EQ(OpenAt(meter, 5), GpibResult::Ok) << meter.Message();
    ASSERT_EQ(OpenAt(source, 9), GpibResult::Ok) << source.Message();
    ASSERT_EQ(source.Write("*IDN?\n", 6), 6);
    ASSERT_EQ(meter.Write("*IDN?\n", 6), 6);
    std::string fromMeter;
    ReadInto(meter, &fromMeter);
    ASSERT_EQ(meter.GetPending(), 1);
    const std::string asked = "++read eoi\n";
    ASSERT_TRUE(PollUntil([&] {
        const std::string t = sim.Transcript();
        return t.size() >= asked.size() && t.compare(t.size() - asked.size(), asked.size(), asked) == 0;
    }));
    const size_t before = sim.Transcript().size();
    // The source's answer waits: its read, its serial poll and its SRQ line say "later".
    std::string fromSource;
    EXPECT_EQ(ReadInto(source, &fromSource), 0);
    EXPECT_EQ(source.GetPending(), 0);
    int value = 0;
    EXPECT_EQ(source.Ioctl(IOCTL_GPIB_SERIAL_POLL, &value), IoctlResult::Busy);
    EXPECT_EQ(source.Ioctl(IOCTL_GPIB_GET_LINES, &value), IoctlResult::Failed);
    EXPECT_EQ(ReadAnswer(meter, fromMeter), meter_idn.substr(fromMeter.size()));
    EXPECT_EQ(ReadAnswer(source), source_idn);
    // Nothing went to the adapter until the meter's read had ended.
    const std::string next = "++addr 9\n++spoll\n++read eoi\n";
    EXPECT_EQ(TranscriptFrom(before, next.size()).substr(0, next.size()), next);
    EXPECT_EQ(source.Ioctl(IOCTL_GPIB_SERIAL_POLL, &value), IoctlResult::Ok);
}

TEST_P(SharedAdapterTest, ARequestOfOneWhileTheOthersReadIsInProgressLosesNothing)
{
    ASSERT_EQ(OpenAt(meter, 5), GpibResult::Ok) << meter.Message();
    ASSERT_EQ(OpenAt(source, 9), GpibResult::Ok) << source.Message();
    // What cannot wait: a write, a device clear, an open at another address on the adapter.
    const struct {
        const char* what;
        std::function<bool()> act;
        const char* bus;
    } cases[] = {
        {"write", [&] { return source.Write("*OPC\n", 5) == 5; }, "data 9 eoi: *OPC"},
        {"device clear",
         [&] { return source.Ioctl(IOCTL_RESET, nullptr) == IoctlResult::Ok; }, "clear 9"},
        {"query", [&] { return source.Query(9, "*IDN?\n") + "\n" == source_idn; }, "read 9"},
        {"open", [&] {
             GpibAdapter third;
             return OpenAt(third, 9) == GpibResult::Ok;
         }, "clear 9"},
    };
    const std::regex reading("[+-][0-9]\\.[0-9]{6}E[+-][0-9]{2}\n");
    for (const auto& c : cases) {
        ASSERT_EQ(meter.Write("MEAS?\n", 6), 6) << c.what;
        std::string fromMeter;
        ASSERT_TRUE(PollUntil([&] {
            ReadInto(meter, &fromMeter);
            return meter.GetPending() == 1;
        })) << c.what;
        const size_t logged = sim.BusLog().size();
        EXPECT_TRUE(c.act()) << c.what;
        // The meter's read was finished first: its bytes wait for it, none went elsewhere.
        EXPECT_EQ(meter.GetPending(), 0) << c.what;
        EXPECT_TRUE(PollUntil([&] {
            return sim.BusLog().find(c.bus, logged) != std::string::npos;
        }, 3000)) << c.what;
        fromMeter += ReadAnswer(meter, fromMeter);
        EXPECT_TRUE(std::regex_match(fromMeter, reading)) << c.what << ": " << fromMeter;
        int status = 0;
        meter.Ioctl(IOCTL_GPIB_GET_STATUS, &status);
        EXPECT_TRUE(status & ni488::END) << c.what;
    }
    // The source's own answers were all its own.
    ASSERT_EQ(source.Write("*IDN?\n", 6), 6);
    EXPECT_EQ(ReadAnswer(source), source_idn);
}

TEST_P(SharedAdapterTest, TheAdapterIsReaddressedOnlyWhenAnotherDeviceSpeaks)
{
    GpibSettings quick;
    quick.timeout = 10;  // 300 ms
    quick.eot = 0;
    GpibSettings slow;
    slow.timeout = 11;   // 1 s
    ASSERT_EQ(OpenAt(meter, 5, slow), GpibResult::Ok) << meter.Message();
    ASSERT_EQ(OpenAt(source, 9, quick), GpibResult::Ok) << source.Message();
    ASSERT_TRUE(sim.WaitForBus("clear 9"));  // all of the opens has come
    const struct {
        GpibAdapter* device;
        const char* wire;
    } cases[] = {
        {&source, "X\n"},
        {&meter, "++addr 5\n++read_tmo_ms 1000\n++eoi 1\nX\n"},
        {&meter, "X\n"},
        {&source, "++addr 9\n++read_tmo_ms 300\n++eoi 0\nX\n"},
        {&source, "X\n"},
    };
    for (const auto& c : cases) {
        const size_t before = sim.Transcript().size();
        ASSERT_EQ(c.device->Write("X", 1), 1);
        EXPECT_EQ(TranscriptFrom(before, strlen(c.wire)), c.wire);
    }
}

TEST_P(SharedAdapterTest, ClosingOneLeavesTheOtherWorkingAndThePortClosesWithTheLast)
{
    ASSERT_EQ(OpenAt(meter, 5), GpibResult::Ok) << meter.Message();
    ASSERT_EQ(OpenAt(source, 9), GpibResult::Ok) << source.Message();
    EXPECT_EQ(GpibAdapterLink::Find(PortName()).use_count(), 3);
    // The meter goes back to local at its own address.
    ASSERT_EQ(meter.Close(), 0);
    EXPECT_FALSE(meter.IsOpen());
    EXPECT_TRUE(sim.WaitForBus("loc 5"));
    EXPECT_TRUE(source.IsOpen());
    ASSERT_EQ(source.Write("*IDN?\n", 6), 6);
    EXPECT_EQ(ReadAnswer(source), source_idn);
    if (GetParam() == Door::pty) {
        EXPECT_EQ(OpenCount(sim.Pty()), 1);
    }

    ASSERT_EQ(source.Close(), 0);
    // (A pseudo-terminal closed at once drops what its far end has not read yet: there the
    // last device's ++loc may never arrive; a real port sends its output before it closes.)
    if (GetParam() == Door::tcp) {
        EXPECT_TRUE(sim.WaitForBus("loc 9"));
    }
    EXPECT_TRUE(GpibAdapterLink::Find(PortName()) == nullptr);
    if (GetParam() == Door::pty) {
        EXPECT_EQ(OpenCount(sim.Pty()), 0) << "the port closed with the last device";
    }
    // The next open finds no adapter open and sets it up afresh.
    ASSERT_EQ(OpenAt(meter, 5), GpibResult::Ok) << meter.Message();
    EXPECT_EQ(Occurrences(sim.Transcript(), "++ver\n"), 2);
}

TEST_P(SharedAdapterTest, NoInstrumentAtTheSecondAddressLeavesTheFirstAsItWas)
{
    GpibSettings s;
    s.timeout = 9;  // 100 ms
    ASSERT_EQ(OpenAt(meter, 5, s), GpibResult::Ok) << meter.Message();
    GpibAdapter nobody;
    nobody.SetAnswerTimeout(200);
    EXPECT_EQ(OpenAt(nobody, 7, s), GpibResult::NoListener);
    EXPECT_EQ(nobody.Message(),
              "no instrument answers at address 7 (Prologix GPIB-USB 6.101 on " + PortName() + ")");
    EXPECT_FALSE(nobody.IsOpen());
    EXPECT_EQ(GpibAdapterLink::Find(PortName()).use_count(), 2) << "only the meter holds it";
    ASSERT_EQ(meter.Write("*IDN?\n", 6), 6);
    EXPECT_EQ(ReadAnswer(meter), meter_idn);
}

TEST_P(SharedAdapterTest, ALostAdapterIsLostForEveryDeviceOnIt)
{
    TempDir dir;
    const std::string link = dir.file("adapter");
    std::unique_ptr<AdapterProcess> first(new AdapterProcess({"--link", link}));
    ASSERT_TRUE(first->Running());
    const std::string name = GetParam() == Door::pty ? link : first->Socket();
    GpibSettings s;
    s.adr1 = 5;
    ASSERT_EQ(meter.Open(name.c_str(), &s), GpibResult::Ok) << meter.Message();
    s.adr1 = 9;
    ASSERT_EQ(source.Open(name.c_str(), &s), GpibResult::Ok) << source.Message();
    ASSERT_EQ(meter.Write("MEAS?\n", 6), 6);
    first->Kill();
    std::string got;
    ASSERT_TRUE(PollUntil([&] { return ReadInto(meter, &got) < 0; }));
    for (GpibAdapter* device : {&meter, &source}) {
        EXPECT_TRUE(device->WasLost());
        EXPECT_FALSE(device->IsOpen());
        EXPECT_EQ(device->Message(), "the adapter on " + name + " was lost");
        char c;
        EXPECT_EQ(device->Read(&c, 1), -1);
        EXPECT_EQ(device->Write("X", 1), 0);
    }
    int error = 0;
    source.Ioctl(IOCTL_GPIB_GET_ERROR, &error);
    EXPECT_EQ(error, ni488::EDVR);

    // The adapter comes back at the same place: both open on it again, sharing it.
    AdapterProcess second({"--link", link, "--tcp-port", first->TcpPort()});
    ASSERT_TRUE(second.Running());
    s.adr1 = 9;
    ASSERT_EQ(source.Open(name.c_str(), &s), GpibResult::Ok) << source.Message();
    s.adr1 = 5;
    ASSERT_EQ(meter.Open(name.c_str(), &s), GpibResult::Ok) << meter.Message();
    EXPECT_FALSE(meter.WasLost());
    EXPECT_FALSE(source.WasLost());
    EXPECT_EQ(Occurrences(second.Transcript(), "++ver\n"), 1);
    ASSERT_EQ(meter.Write("*IDN?\n", 6), 6);
    EXPECT_EQ(ReadAnswer(meter), meter_idn);
}

INSTANTIATE_TEST_SUITE_P(Doors, SharedAdapterTest, ::testing::Values(Door::pty, Door::tcp),
                         [](const ::testing::TestParamInfo<Door>& info) {
                             return info.param == Door::pty ? "Pty" : "Tcp";
                         });

TEST(SharedAdapter, TheSamePortUnderALinkIsTheSameAdapter)
{
    TempDir dir;
    const std::string link = dir.file("adapter");
    AdapterProcess sim({"--link", link});
    ASSERT_TRUE(sim.Running());
    char real[PATH_MAX];
    ASSERT_NE(realpath(link.c_str(), real), nullptr);
    GpibAdapter meter, source;
    GpibSettings s;
    s.adr1 = 5;
    ASSERT_EQ(meter.Open(real, &s), GpibResult::Ok) << meter.Message();
    s.adr1 = 9;
    ASSERT_EQ(source.Open(link.c_str(), &s), GpibResult::Ok) << source.Message();
    EXPECT_EQ(Occurrences(sim.Transcript(), "++ver\n"), 1);
    EXPECT_EQ(OpenCount(link), 1);
}

} // namespace
