// An instrument driven from its worker thread, against the simulated adapter's hostile
// modes: nothing it does makes a caller wait without end, and a slow adapter still opens.

#include "io/instrument_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <unistd.h>

#include "io/gpib_adapter.h"
#include "support/adapter_process.h"
#include "support/test_helpers.h"

namespace {

using Clock = std::chrono::steady_clock;

/// Stands for the window's thread: what the session posts waits here until the test runs it.
class Inbox {
public:
    InstrumentSession::Post Post()
    {
        return [this](std::function<void()> f) {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(f));
        };
    }
    /// Runs what was posted until `done` holds; false after `ms`.
    bool RunUntil(const std::function<bool()>& done, int ms = 20000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (Clock::now() > end)
                return false;
            std::deque<std::function<void()>> now;
            {
                std::lock_guard<std::mutex> lock(mutex);
                now.swap(queue);
            }
            for (auto& f : now)
                f();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
};

/// Runs `call`; a call that has not returned after `ms` is a hang: the test program ends
/// there, with the reason, rather than hang itself.
template <class Call>
void MustReturn(const char* what, Call call, int ms = 15000)
{
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::timeout) {
        std::fprintf(stderr, "HANG: %s did not return within %d ms\n", what, ms);
        std::fflush(stderr);
        _exit(3);
    }
    done.get();
}

/// One session on a "++" adapter device.
struct Instrument {
    explicit Instrument(Inbox& inbox) : session(inbox.Post()) {}
    /// Opens at `adr` on `port` and waits for the result.
    GpibResult Open(Inbox& inbox, const std::string& port, int adr)
    {
        GpibSettings s;
        s.controller = GPIB_CONTROLLER_ADAPTER;
        s.adapterPort = port;
        s.adr1 = adr;
        s.timeout = 11; // 1 s on the bus
        bool ended = false;
        session.Open(&device, port, s, [&](GpibResult r, const std::string& m) {
            result = r;
            message = m;
            ended = true;
        });
        EXPECT_TRUE(inbox.RunUntil([&] { return ended; })) << "the open never ended";
        return result;
    }
    /// Reads until `bytes` came or `ms` passed; what came.
    std::string ReadFor(size_t bytes, int ms)
    {
        std::string got;
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        char buf[65536];
        while (got.size() < bytes && Clock::now() < end) {
            const size_t n = session.TakeReceived(buf, sizeof buf);
            got.append(buf, n);
            session.RequestRead();
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return got;
    }

    GpibAdapter device;
    InstrumentSession session;
    GpibResult result = GpibResult::NoController;
    std::string message;
};

bool Printable(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    return true;
}

TEST(InstrumentSessionHostile, ASlowAdapterOpensAndAnswers)
{
    // Answers that come half a second late or later, and answers that come a byte at a time
    // with gaps over 10 ms: the adapter's name, the poll and the query all come through.
    const struct {
        const char* mode;
        const char* delay_ms;
    } cases[] = {{"late", "600"}, {"late", "1500"}, {"byte-by-byte", "25"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.delay_ms);
        AdapterProcess sim({"--hostile", c.mode, "--delay-ms", c.delay_ms});
        ASSERT_TRUE(sim.Running());
        Inbox inbox;
        Instrument meter(inbox);
        ASSERT_EQ(meter.Open(inbox, sim.Pty(), 5), GpibResult::Ok) << meter.message;
        EXPECT_EQ(meter.message, "Prologix GPIB-USB 6.101 on " + sim.Pty());
        IoctlResult polled = IoctlResult::Failed;
        bool answered = false;
        meter.session.SerialPoll([&](IoctlResult r, int) {
            polled = r;
            answered = true;
        });
        ASSERT_TRUE(inbox.RunUntil([&] { return answered; }));
        EXPECT_EQ(polled, IoctlResult::Ok);
        std::string identity;
        answered = false;
        meter.session.Query(5, "*IDN?\n", [&](const std::string& a) {
            identity = a;
            answered = true;
        });
        ASSERT_TRUE(inbox.RunUntil([&] { return answered; }));
        EXPECT_EQ(identity, "VANTRI,GPIB SIMULATED METER,5,1.0");
        MustReturn("close", [&] { meter.session.Close(); });
    }
}

TEST(InstrumentSessionHostile, AFloodWithoutALineEndFailsTheOpenAndSaysSoInPlainText)
{
    for (const char* mode : {"flood", "flood-version"}) {
        SCOPED_TRACE(mode);
        AdapterProcess sim({"--hostile", mode});
        ASSERT_TRUE(sim.Running());
        Inbox inbox;
        Instrument meter(inbox);
        // Over TCP, where the flood is fastest.
        EXPECT_EQ(meter.Open(inbox, sim.Socket(), 5), GpibResult::NoController);
        EXPECT_EQ(meter.message, "no adapter answered on " + sim.Socket());
        EXPECT_TRUE(Printable(meter.message)) << meter.message;
        MustReturn("close", [&] { meter.session.Close(); });
    }
}

TEST(InstrumentSessionHostile, AnEndlessAnswerIsCutAtTheLimitAndRequestsStillReturn)
{
    AdapterProcess sim({"--hostile", "endless"});
    ASSERT_TRUE(sim.Running());
    Inbox inbox;
    Instrument meter(inbox);
    ASSERT_EQ(meter.Open(inbox, sim.Socket(), 5), GpibResult::Ok) << meter.message;
    meter.session.Write("*IDN?\n", nullptr);
    // The answer never ends: what is taken of it stops at the limit, and says so.
    const std::string got = meter.ReadFor(kGpibAnswerLimit, 20000);
    EXPECT_EQ(got.size(), kGpibAnswerLimit);
    EXPECT_EQ(meter.ReadFor(1, 500), "");
    EXPECT_TRUE(meter.session.TakeAnswerCut());
    // Device Clear (and the other requests) while the adapter still streams: they return.
    bool cleared = false;
    meter.session.Request(IOCTL_RESET, [&](IoctlResult) { cleared = true; });
    EXPECT_TRUE(inbox.RunUntil([&] { return cleared; }));
    MustReturn("close while streaming", [&] { meter.session.Close(); });
}

TEST(InstrumentSessionHostile, TwoInstrumentsOnOneAdapterSurviveAnAnswerWithoutEnd)
{
    AdapterProcess sim({"--hostile", "endless"});
    ASSERT_TRUE(sim.Running());
    Inbox inbox;
    Instrument meter(inbox), source(inbox);
    ASSERT_EQ(meter.Open(inbox, sim.Pty(), 5), GpibResult::Ok) << meter.message;
    ASSERT_EQ(source.Open(inbox, sim.Pty(), 9), GpibResult::Ok) << source.message;
    meter.session.Write("*IDN?\n", nullptr);
    ASSERT_FALSE(meter.ReadFor(4096, 10000).empty()); // the endless answer streams
    // The second instrument needs the line: the first one's read is finished first, and
    // that is bounded (the adapter streams on, so what the second gets is not asked here).
    bool wrote = false;
    source.session.Write("*IDN?\n", [&](int) { wrote = true; });
    EXPECT_TRUE(inbox.RunUntil([&] { return wrote; }));
    // What the first one kept of its answer is bounded by the limit too.
    const std::string rest = meter.ReadFor(2 * kGpibAnswerLimit, 3000);
    EXPECT_LE(rest.size(), kGpibAnswerLimit);
    // Both close while the adapter streams.
    MustReturn("close of the first", [&] { meter.session.Close(); });
    MustReturn("close of the second", [&] { source.session.Close(); });
}

TEST(InstrumentSessionHostile, ACloseGivesUpAnOpenOnAMuteAdapter)
{
    AdapterProcess sim({"--hostile", "mute"});
    ASSERT_TRUE(sim.Running());
    Inbox inbox;
    Instrument meter(inbox);
    GpibSettings s;
    s.controller = GPIB_CONTROLLER_ADAPTER;
    s.adapterPort = sim.Pty();
    s.adr1 = 5;
    s.timeout = 15; // 100 s on the bus: the open would wait that long for the adapter
    bool ended = false;
    meter.session.Open(&meter.device, sim.Pty(), s, [&](GpibResult, const std::string&) { ended = true; });
    EXPECT_TRUE(meter.session.IsOpening());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Without giving up, the close would wait out the open (100 s): a hang to MustReturn.
    MustReturn("close during the open", [&] { meter.session.Close(); });
    EXPECT_FALSE(meter.session.IsOpening());
    inbox.RunUntil([] { return false; }, 100);
    EXPECT_FALSE(ended) << "a closed session delivers nothing more";
}

} // namespace
