/*
 * Exercises the ni488 calls in two kinds of process: one where the loader finds no GPIB library
 * and one where it finds the simulated one. Each test starts with a macro that, in the parent,
 * reruns just that test in a child process and returns, so the assertions after it run only in the
 * child. Outcomes are judged by return values and by the calling thread's status words, which are
 * read straight after the call they describe.
 */
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "io/gpib.h"
#include "io/gpib_driver.h"
#include "io/gpib_test_process.h"

namespace {

// Option number that AskOption hands to the library's own ibask, so a timeout is read back without
// relying on the wrapper that set it.
enum { IbaTMO = 3 };

struct Words {
    int sta, err, cnt;
};

// Must run on the thread that made the call, before that thread makes another.
Words ThisThreadsWords()
{
    return {ni488::ThreadIbsta(), ni488::ThreadIberr(), ni488::ThreadIbcnt()};
}

// ---- no library on the search path ---------------------------------------------------------

TEST(GpibDriverMissing, EveryOpenFails)
{
    GPIB_WITHOUT_LIBRARY();
    // Dropping LD_LIBRARY_PATH does not hide a library in the loader's default folders. The skip
    // is printed by the child, and the parent skips too when it finds that in the output.
    if (ni488::DriverLoaded())
        GTEST_SKIP() << "this system has a GPIB library of its own: " << ni488::DriverName();
    EXPECT_STREQ(ni488::DriverName(), "");
    for (const char* name : {"gpib1", "gpib2"}) {
        for (int adr1 : {0, 1, 5, 30}) {
            wxGPIB dev;
            GpibSettings s;
            s.adr1 = adr1;
            EXPECT_EQ(dev.Open(name, &s), GpibResult::NoController) << name << " " << adr1;
            EXPECT_EQ(dev.IsOpen(), 0);
            EXPECT_LT(dev.GetDescriptor(), 0);
        }
    }
    wxGPIB dev;
    // The board name is refused even with no library present, so a bad name is told apart from a
    // missing controller.
    EXPECT_EQ(dev.Open("gpib3"), GpibResult::BadBoard);
}

TEST(GpibDriverMissing, CallsDoNothingAndReportADriverError)
{
    GPIB_WITHOUT_LIBRARY();
    if (ni488::DriverLoaded())
        GTEST_SKIP() << "this system has a GPIB library of its own: " << ni488::DriverName();

    // ibdev returns a descriptor, so its failure is -1; the calls listed below return the status
    // word itself, hence ERR.
    EXPECT_EQ(ni488::ibdev(0, 1, 0, ni488::T3s, 1, 0), -1);
    Words w = ThisThreadsWords();
    EXPECT_EQ(w.sta, ni488::ERR);
    EXPECT_EQ(w.err, ni488::EDVR);
    EXPECT_EQ(w.cnt, ENOENT); // the system's code for the missing file

    // Marker values: a call that fails must leave the caller's output variables and buffer as they
    // were.
    char spr = 7;
    short lines = 7;
    char data[4] = "abc";
    const std::function<int()> calls[] = {
        [] { short listen = 0; return ni488::ibln(0, 1, 0, &listen); },
        [] { return ni488::ibclr(16); },
        [] { return ni488::ibloc(16); },
        [] { return ni488::ibonl(16, 0); },
        [&] { return ni488::ibrsp(16, &spr); },
        [&] { return ni488::ibrda(16, data, 3); },
        [&] { return ni488::ibwrta(16, data, 3); },
        [] { return ni488::ibwait(16, 0); },
        [] { return ni488::ibstop(16); },
        [] { return ni488::ibconfig(16, ni488::IbcTMO, 9); },
        [] { return ni488::ibtmo(16, 9); },
        [&] { return ni488::iblines(0, &lines); },
        [] { return ni488::ibsre(0, 1); },
        [&] { return ni488::ibcmd(0, data, 1); },
        [] { return ni488::ibsic(0); },
    };
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
        EXPECT_EQ(calls[i](), ni488::ERR) << "call " << i;
        w = ThisThreadsWords();
        EXPECT_EQ(w.sta, ni488::ERR) << "call " << i;
        EXPECT_EQ(w.err, ni488::EDVR) << "call " << i;
        EXPECT_EQ(w.cnt, ENOENT) << "call " << i;
    }
    EXPECT_EQ(spr, 7);
    EXPECT_EQ(lines, 7);
    EXPECT_STREQ(data, "abc");

    // A thread that never made a call of its own sees the same for its own first call.
    std::thread([] {
        EXPECT_EQ(ni488::ibclr(16), ni488::ERR);
        EXPECT_EQ(ni488::ThreadIberr(), ni488::EDVR);
    }).join();
}

// ---- the simulated library -----------------------------------------------------------------

TEST(GpibDriverSim, FoundByItsSonameOnTheSearchPath)
{
    GPIB_WITH_SIMULATOR();
    EXPECT_TRUE(ni488::DriverLoaded());
    EXPECT_STREQ(ni488::DriverName(), "libgpib.so.0");
    EXPECT_EQ(gpib_test::LoadedLibraryPath(), GPIB_SIM_DIR "/libgpib.so.0");
}

TEST(GpibDriverSim, StatusWordsBelongToTheCallingThread)
{
    GPIB_WITH_SIMULATOR();
    EXPECT_EQ(ni488::ibdev(0, 99, 0, ni488::T3s, 1, 0), -1); // no such address
    const Words failed = ThisThreadsWords();
    EXPECT_EQ(failed.sta & ni488::ERR, ni488::ERR);
    EXPECT_EQ(failed.err, ni488::EARG);

    Words other{};
    // The snapshot is taken between ibclr and ibonl, so it describes the clear. The join comes
    // before `other` is read, so the two threads never touch it at once.
    std::thread([&] {
        int ud = ni488::ibdev(0, 1, 0, ni488::T3s, 1, 0);
        ni488::ibclr(ud);
        other = ThisThreadsWords();
        ni488::ibonl(ud, 0);
    }).join();
    EXPECT_EQ(other.sta & (ni488::ERR | ni488::CMPL), ni488::CMPL);
    EXPECT_EQ(other.err, 0);

    // This thread made no call in the meantime, so its failure must still stand despite the other
    // thread's success.
    const Words again = ThisThreadsWords();
    EXPECT_EQ(again.sta, failed.sta);
    EXPECT_EQ(again.err, failed.err);
}

TEST(GpibDriverSim, ReadWithNothingToSayEndsAtTheTimeLimit)
{
    GPIB_WITH_SIMULATOR();
    int ud = ni488::ibdev(0, 5, 0, ni488::T300ms, 1, 0);
    ASSERT_GE(ud, 0);
    char buf[16] = "";
    // The read only starts here and goes on after the call returns, so `buf` has to stay alive
    // until the loop below sees it finish.
    ni488::ibrda(ud, buf, sizeof buf);
    EXPECT_EQ(ni488::ibwait(ud, 0) & (ni488::CMPL | ni488::ERR), 0); // still running

    int sta = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A zero mask makes ibwait report the present state without blocking. The deadline of 5 s is
    // far above the 300 ms limit; if it passes, `sta` has neither bit and the next check fails
    // instead of the test hanging.
    while (!((sta = ni488::ibwait(ud, 0)) & (ni488::CMPL | ni488::ERR)) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // END is in the mask to prove it is clear: the read stopped on time, not at the end of a
    // message.
    EXPECT_EQ(sta & (ni488::ERR | ni488::TIMO | ni488::END), ni488::ERR | ni488::TIMO);
    EXPECT_EQ(ni488::ThreadIberr(), ni488::EABO);
    EXPECT_EQ(ni488::ThreadIbcnt(), 0);
    ni488::ibonl(ud, 0);
}

TEST(GpibDriverSim, TimeoutAndRemoteEnableAreSetThroughConfig)
{
    GPIB_WITH_SIMULATOR();
    int ud = ni488::ibdev(0, 1, 0, ni488::T3s, 1, 0);
    ASSERT_GE(ud, 0);
    ni488::ibtmo(ud, ni488::T30ms);
    EXPECT_EQ(gpib_test::AskOption(ud, IbaTMO), ni488::T30ms);
    EXPECT_EQ(ni488::ThreadIbsta() & ni488::ERR, 0);

    short lines = 0;
    ni488::ibsre(0, 1);
    ni488::iblines(0, &lines);
    EXPECT_EQ(lines & 0x1000, 0x1000); // REN asserted
    ni488::ibsre(0, 0);
    // `lines` still holds the asserted bit from the first reading, so the check after this passes
    // only if iblines stores a fresh value.
    ni488::iblines(0, &lines);
    EXPECT_EQ(lines & 0x1000, 0);
    ni488::ibonl(ud, 0);
}

} // namespace
