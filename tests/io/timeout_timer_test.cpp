#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "io/io_base.h"
#include "io/timeout_timer.h"
#include "io/timer_service.h"

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

/// Waits (polling) until the flag is set or `limit_ms` passed; true when it was set.
bool WaitForFlag(const int* flag, long limit_ms)
{
    Clock::time_point start = Clock::now();
    while (LoadStopFlag(flag) == 0) {
        if (MsSince(start) > limit_ms)
            return false;
        SleepMs(1);
    }
    return true;
}

std::atomic<int> expiries{0};
void CountExpiry(void* arg)
{
    EXPECT_EQ(arg, nullptr);
    ++expiries;
}

std::atomic<int> slowStarted{0};
std::atomic<int> slowFinished{0};
void SlowExpiry(void*)
{
    slowStarted = 1;
    SleepMs(100);
    slowFinished = 1;
}

TEST(TimeoutTimer, ZeroDelayFiresAfterAboutOneMillisecond)
{
    int flag = 0;
    TimeoutTimer timer(0, &flag);
    EXPECT_EQ(LoadStopFlag(&flag), 0);  // constructing does not start it
    Clock::time_point start = Clock::now();
    EXPECT_TRUE(timer.Start());
    ASSERT_TRUE(WaitForFlag(&flag, 2000));
    EXPECT_GE(MsSince(start), 1);
    EXPECT_EQ(timer.TimerId(), 0u);  // expiry clears the identifier
}

TEST(TimeoutTimer, StopBeforeExpiryLeavesTheFlagAndStopTwiceIsHarmless)
{
    int flag = 0;
    TimeoutTimer timer(50, &flag);
    timer.Start();
    EXPECT_NE(timer.TimerId(), 0u);
    EXPECT_EQ(timer.Stop(), 0);
    EXPECT_EQ(timer.TimerId(), 0u);
    EXPECT_EQ(timer.Stop(), 0);
    SleepMs(150);
    EXPECT_EQ(LoadStopFlag(&flag), 0);
}

TEST(TimeoutTimer, RestartRunsOneTimerAFullDelayAfterTheSecondStart)
{
    expiries = 0;
    int flag = 0;
    TimeoutTimer timer(400, &flag, &CountExpiry);
    timer.Start();
    SleepMs(200);
    Clock::time_point second = Clock::now();
    timer.Start();
    SleepMs(300);  // the first start would have fired 100 ms ago
    EXPECT_EQ(LoadStopFlag(&flag), 0);
    ASSERT_TRUE(WaitForFlag(&flag, 5000));
    EXPECT_GE(MsSince(second), 400);
    SleepMs(500);
    EXPECT_EQ(expiries.load(), 1);
}

TEST(TimeoutTimer, NullFlagAndNoRoutineExpireWithoutEffect)
{
    TimeoutTimer timer(5, nullptr);
    timer.Start();
    Clock::time_point start = Clock::now();
    while (timer.TimerId() != 0 && MsSince(start) < 2000)
        SleepMs(1);
    EXPECT_EQ(timer.TimerId(), 0u);
}

TEST(TimeoutTimer, TimersWithDifferentDelaysEachFireOnce)
{
    expiries = 0;
    int flags[3] = {0, 0, 0};
    TimeoutTimer late(60, &flags[0], &CountExpiry);
    TimeoutTimer early(10, &flags[1], &CountExpiry);
    TimeoutTimer middle(30, &flags[2], &CountExpiry);
    late.Start();
    early.Start();
    middle.Start();
    for (int& f : flags)
        EXPECT_TRUE(WaitForFlag(&f, 3000));
    SleepMs(50);
    EXPECT_EQ(expiries.load(), 3);
}

TEST(TimeoutTimer, StopWaitsForAnExpiryThatIsRunning)
{
    slowStarted = 0;
    slowFinished = 0;
    int flag = 0;
    {
        TimeoutTimer timer(1, &flag, &SlowExpiry);
        timer.Start();
        Clock::time_point start = Clock::now();
        while (!slowStarted && MsSince(start) < 2000)
            SleepMs(1);
        ASSERT_EQ(slowStarted.load(), 1);
        timer.Stop();  // races the running expiry: must wait for it, then the timer may go
        EXPECT_EQ(slowFinished.load(), 1);
    }
    EXPECT_EQ(LoadStopFlag(&flag), 1);
}

TEST(TimeoutTimer, StopRacingExpiryIsHarmless)
{
    // Stops land before, during and after the expiry; none may crash or leave a timer behind.
    for (int i = 0; i < 300; ++i) {
        int flag = 0;
        TimeoutTimer timer(1, &flag);
        timer.Start();
        if (i % 3 == 1)
            SleepMs(1);
        timer.Stop();
        EXPECT_EQ(timer.TimerId(), 0u);
    }
}

/// The calling thread's signal mask.
sigset_t CurrentMask()
{
    sigset_t mask;
    sigemptyset(&mask);
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return mask;
}

/// True when both masks block the same signals.
bool SameMask(const sigset_t& a, const sigset_t& b)
{
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&a, sig) != sigismember(&b, sig))
            return false;
    return true;
}

/// The ordinary signals a program handles; all must be blocked on the service thread.
const int kProgramSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGCHLD};

/// A launcher that fails the way std::thread does when the system has no thread to give.
std::thread RefuseThread(std::function<void()>)
{
    throw std::system_error(EAGAIN, std::generic_category(), "no thread for the timer");
}

/// The mask of the launching thread at the moment of the launch.
sigset_t maskAtLaunch;
std::atomic<int> launches{0};

/// A launcher that starts the thread as usual and notes the mask it starts it with.
std::thread RecordingLaunch(std::function<void()> body)
{
    maskAtLaunch = CurrentMask();
    ++launches;
    return std::thread(std::move(body));
}

/// Mask seen by an expiry routine, i.e. on the service thread.
sigset_t maskAtExpiry;
void RecordExpiryMask(void*)
{
    maskAtExpiry = CurrentMask();
}

/// Ends the timer service's thread so that the next Start has to create one through the
/// test's launcher; puts back the ordinary launcher and the test thread's mask afterwards.
class TimerThreadLaunch : public testing::Test {
protected:
    void SetUp() override
    {
        savedMask = CurrentMask();
        ASSERT_TRUE(timer_service::StopThread());
    }
    void TearDown() override
    {
        timer_service::SetThreadLauncher(nullptr);
        pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    }

    /// Gives the test thread a mask that only blocks SIGUSR2, easy to tell from "all".
    sigset_t OwnMask()
    {
        sigset_t own;
        sigemptyset(&own);
        sigaddset(&own, SIGUSR2);
        pthread_sigmask(SIG_SETMASK, &own, nullptr);
        return CurrentMask();
    }

    sigset_t savedMask;
};

TEST_F(TimerThreadLaunch, RefusedTimerReportsFailureAndNeverFires)
{
    timer_service::SetThreadLauncher(&RefuseThread);
    expiries = 0;
    int flag = 0;
    {
        TimeoutTimer timer(5, &flag, &CountExpiry);
        EXPECT_FALSE(timer.Start());
        EXPECT_EQ(timer.TimerId(), 0u);
        SleepMs(60);  // far past the delay
        EXPECT_EQ(LoadStopFlag(&flag), 0);
        EXPECT_EQ(timer.Stop(), 0);
        EXPECT_FALSE(timer.Start());  // a restart is refused the same way
    }  // the destructor's Stop is harmless too
    EXPECT_EQ(LoadStopFlag(&flag), 0);
    EXPECT_EQ(expiries.load(), 0);
}

/// A device that never has anything to say and never takes a byte.
class SilentDevice : public wxIOBase {
public:
    int Close() override { return 0; }
    int IsOpen() override { return 1; }
    int Read(char*, size_t) override { return 0; }
    int Write(const char*, size_t) override { return 0; }
};

TEST_F(TimerThreadLaunch, BoundedCallsEndWhenTheirTimerIsRefused)
{
    // Without the timer these would wait for a silent device for ever.
    timer_service::SetThreadLauncher(&RefuseThread);
    SilentDevice device;
    char buf[8];
    char* answer = nullptr;
    size_t length = 0;
    EXPECT_EQ(device.ReadWithTimeout(buf, sizeof buf, 50), 0);
    EXPECT_EQ(device.WriteWithTimeout("abc", 3, 50), 0);
    EXPECT_EQ(device.ReadToEos(&answer, &length, "\n", 50), EosResult::TimedOut);
    delete[] answer;
}

TEST_F(TimerThreadLaunch, TimersWorkAgainOnceAThreadCanBeHad)
{
    timer_service::SetThreadLauncher(&RefuseThread);
    int flag = 0;
    TimeoutTimer timer(5, &flag);
    ASSERT_FALSE(timer.Start());
    timer_service::SetThreadLauncher(nullptr);
    EXPECT_TRUE(timer.Start());
    EXPECT_NE(timer.TimerId(), 0u);
    EXPECT_TRUE(WaitForFlag(&flag, 2000));
}

TEST_F(TimerThreadLaunch, SignalMaskIsRestoredWhetherTheThreadStartsOrNot)
{
    const sigset_t own = OwnMask();

    timer_service::SetThreadLauncher(&RefuseThread);
    {
        int flag = 0;
        TimeoutTimer timer(5, &flag);
        ASSERT_FALSE(timer.Start());
    }
    const sigset_t afterRefusal = CurrentMask();
    EXPECT_TRUE(SameMask(afterRefusal, own)) << "refused launch";
    EXPECT_EQ(sigismember(&afterRefusal, SIGINT), 0);

    timer_service::SetThreadLauncher(&RecordingLaunch);
    launches = 0;
    int flag = 0;
    TimeoutTimer timer(1, &flag, &RecordExpiryMask);
    ASSERT_TRUE(timer.Start());
    ASSERT_TRUE(WaitForFlag(&flag, 2000));
    EXPECT_EQ(launches.load(), 1);
    EXPECT_TRUE(SameMask(CurrentMask(), own)) << "successful launch";
    // The service thread was started with every signal blocked and runs that way.
    for (int sig : kProgramSignals) {
        EXPECT_TRUE(sigismember(&maskAtLaunch, sig)) << sig;
        EXPECT_TRUE(sigismember(&maskAtExpiry, sig)) << sig;
    }
}

TEST_F(TimerThreadLaunch, StopThreadKeepsAThreadThatHasTimersQueued)
{
    int flag = 0;
    TimeoutTimer timer(10000, &flag);
    ASSERT_TRUE(timer.Start());
    EXPECT_FALSE(timer_service::StopThread());
    timer.Stop();
    EXPECT_TRUE(timer_service::StopThread());
    EXPECT_EQ(LoadStopFlag(&flag), 0);
}

TEST(SleepMs, SleepsAtLeastTheTime)
{
    Clock::time_point start = Clock::now();
    SleepMs(30);
    long took = MsSince(start);
    EXPECT_GE(took, 30);
    EXPECT_LT(took, 2000);
}

}  // namespace
