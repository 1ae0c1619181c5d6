// The receive thread on a real pseudo-terminal: every byte reaches the queue and the log once,
// in order, whatever the consumer does; hang-ups are reported; stopping is clean.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "io/data_log.h"
#include "io/receive_thread.h"
#include "io/serial_port.h"
#include "support/pty_pair.h"
#include "support/test_helpers.h"

namespace {

std::string Pattern(size_t n, unsigned seed = 1)
{
    std::string s(n, '\0');
    unsigned x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

/// A serial port on a pseudo-terminal, read by a receive thread into a queue and a log.
class Receiving : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(port.Open(pty.path().c_str(), nullptr), PortResult::Ok);
        queue.SetWakeUp([this] { ++wakes; });
        ASSERT_TRUE(log.Open(dir.file("log.dat")));
        queue.SetLog(&log);
        ASSERT_TRUE(thread.Start(&port, port.GetHandle(), &queue));
    }
    void TearDown() override
    {
        thread.Stop();
        port.Close();
    }
    /// Takes from the queue until `count` bytes came (or the time ran out).
    std::string Collect(size_t count, int timeout_ms = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            ++takes;
            if (queue.Take(chunk))
                got.append(chunk.data(), chunk.size());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got;
    }

    TempDir dir;
    PtyPair pty;
    wxSerialPort port;
    ReceiveQueue queue;
    DataLog log;
    ReceiveThread thread;
    std::atomic<int> wakes{0};
    int takes = 0;
    std::vector<char> chunk;
    std::string got;
};

TEST_F(Receiving, EveryByteArrivesOnceInOrderEvenWhenTheConsumerStalls)
{
    const std::string data = Pattern(6 << 20);
    std::thread device([&] {
        for (size_t at = 0; at < data.size(); at += 8192)
            pty.Send(data.substr(at, 8192));
    });
    Collect(1 << 20);
    // The window is blocked for a second: the thread keeps reading and logging meanwhile.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long long logged_while_stalled = log.Written();
    EXPECT_GT(logged_while_stalled, 1 << 20);
    // The rest is taken while the device still sends (a full queue holds the sender up).
    EXPECT_TRUE(Collect(data.size()) == data);
    device.join();
    thread.Stop();
    log.Close();
    EXPECT_TRUE(ReadFileBytes(dir.file("log.dat")) == data);
    // One wake-up at a time: never more wake-ups than takes that answered them, plus one.
    EXPECT_GE(wakes.load(), 1);
    EXPECT_LE(wakes.load(), takes + 1);
}

TEST_F(Receiving, AFloodTheWindowDoesNotTakeWaitsInTheDeviceNotInMemory)
{
    // 40 MiB sent while nothing is taken: the queue holds a bounded part, the rest waits in
    // the pseudo-terminal (the sender is held up), and every byte still arrives in order.
    const std::string data = Pattern(40 << 20, 7);
    std::thread device([&] {
        for (size_t at = 0; at < data.size(); at += 65536)
            pty.Send(data.substr(at, 65536));
    });
    size_t most = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        most = std::max(most, queue.Queued());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(most, size_t(1) << 20);
    EXPECT_LE(most, (size_t(4) << 20) + (size_t(64) << 10));
    EXPECT_TRUE(Collect(data.size(), 60000) == data);
    device.join();
}

TEST_F(Receiving, LogStoppedMidStreamHoldsExactlyTheBytesBeforeTheStop)
{
    const std::string data = Pattern(3 << 20, 7);
    const size_t beforeStop = 3 << 19; // half of it is sent before the log stops
    std::atomic<bool> stopped{false};
    std::thread device([&] {
        for (size_t at = 0; at < data.size(); at += 4096) {
            while (at == beforeStop && !stopped)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pty.Send(data.substr(at, 4096));
        }
    });
    Collect(1 << 20);
    EXPECT_EQ(log.Close(), 0);
    stopped = true;
    device.join();
    EXPECT_TRUE(Collect(data.size()) == data); // the window still gets everything
    const std::string logged = ReadFileBytes(dir.file("log.dat"));
    EXPECT_GE(logged.size(), size_t(1) << 20);
    EXPECT_LE(logged.size(), beforeStop);
    EXPECT_TRUE(logged == data.substr(0, logged.size()));
}

TEST_F(Receiving, StoppingWhileBytesStreamLosesAndRepeatsNothingItRead)
{
    std::atomic<bool> stop{false};
    const std::string data = Pattern(64 << 20, 3);
    std::atomic<size_t> sent{0};
    std::thread device([&] {
        for (size_t at = 0; at < data.size() && !stop; at += 4096) {
            pty.Send(data.substr(at, 4096));
            sent = at + 4096;
        }
    });
    Collect(2 << 20);
    thread.Stop(); // while the device is still sending
    port.Close();
    stop = true;
    // Drain the line through the test's own end of it, so the device's last Send ends.
    std::atomic<bool> drained{false};
    std::thread drain([&] {
        char sink[4096];
        while (!drained)
            if (read(pty.slave_fd(), sink, sizeof sink) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    device.join();
    drained = true;
    pty.Send("x"); // wakes a read waiting for data
    drain.join();
    log.Close();
    while (queue.Take(chunk))
        got.append(chunk.data(), chunk.size());
    EXPECT_LT(got.size(), data.size());
    EXPECT_TRUE(got == data.substr(0, got.size()));
    EXPECT_TRUE(ReadFileBytes(dir.file("log.dat")) == got);
}

TEST_F(Receiving, HangUpIsQueuedOnceAndEndsTheThread)
{
    pty.Send("last words");
    EXPECT_EQ(Collect(10), "last words");
    pty.CloseMaster();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool hung_up = false;
    while (!hung_up && std::chrono::steady_clock::now() < end) {
        hung_up = queue.TakeHangUp();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(hung_up);
    EXPECT_FALSE(queue.TakeHangUp());
    thread.Stop(); // joins a thread that has ended by itself
    EXPECT_FALSE(thread.IsRunning());
}

TEST_F(Receiving, AnswerIsTimedFromTheMarkToTheFirstBytesAfterIt)
{
    pty.Send("unasked");
    ASSERT_EQ(Collect(7), "unasked");
    AnswerTime::Clock::duration time{};
    EXPECT_FALSE(queue.TakeAnswerTime(time)); // nothing was sent

    const auto delay = std::chrono::milliseconds(120);
    queue.MarkSent(AnswerTime::Clock::now());
    std::this_thread::sleep_for(delay);
    pty.Send("answer");
    ASSERT_EQ(Collect(13), "unaskedanswer");
    ASSERT_TRUE(queue.TakeAnswerTime(time));
    EXPECT_GE(time, delay);
    EXPECT_FALSE(queue.TakeAnswerTime(time));
}

} // namespace

namespace {

/// Arrival time of the byte at `pos` from stamps of absolute offsets (the last one at or
/// before it).
int64_t ArrivalOf(const std::vector<ArrivalStamp>& stamps, size_t pos)
{
    int64_t ms = -1;
    for (const ArrivalStamp& s : stamps)
        if (s.offset <= pos)
            ms = s.ms;
    return ms;
}

TEST(ReceiveQueueTest, TakesOfAtMostSomeBytesHandOverEverythingInOrderWithItsArrivalTimes)
{
    ReceiveQueue queue;
    int wakes = 0;
    queue.SetWakeUp([&] { ++wakes; });
    const std::string a(3000, 'a'), b(5000, 'b'), c(2000, 'c');
    for (const std::string* part : {&a, &b, &c}) {
        queue.Push(part->data(), part->size());
        std::this_thread::sleep_for(std::chrono::milliseconds(3)); // a hand-off of its own
    }
    EXPECT_EQ(wakes, 1);

    std::string got;
    std::vector<ArrivalStamp> all; // offsets in `got`
    std::vector<char> out;
    std::vector<ArrivalStamp> stamps;
    bool more = true;
    int takes = 0;
    while (more && takes < 100) {
        ASSERT_TRUE(queue.Take(out, stamps, 1500, &more));
        ASSERT_LE(out.size(), 1500u);
        ASSERT_FALSE(stamps.empty());
        EXPECT_EQ(stamps[0].offset, 0u) << "take " << takes;
        for (const ArrivalStamp& s : stamps)
            all.push_back({got.size() + s.offset, s.ms});
        got.append(out.begin(), out.end());
        if (++takes == 2)
            queue.Push("d", 1); // comes while the rest is taken: no wake-up, goes in last
    }
    EXPECT_EQ(got, a + b + c + "d");
    EXPECT_GE(takes, 7);
    EXPECT_EQ(wakes, 1);
    // Each byte keeps the time of its own hand-off, across the takes' edges.
    EXPECT_EQ(ArrivalOf(all, 0), ArrivalOf(all, 2999));
    EXPECT_LT(ArrivalOf(all, 2999), ArrivalOf(all, 3000));
    EXPECT_EQ(ArrivalOf(all, 3000), ArrivalOf(all, 7999));
    EXPECT_LT(ArrivalOf(all, 7999), ArrivalOf(all, 8000));
    EXPECT_EQ(ArrivalOf(all, 8000), ArrivalOf(all, 9999));
    EXPECT_LE(ArrivalOf(all, 9999), ArrivalOf(all, 10000));
    // Once everything was taken, the next bytes wake the taker again.
    EXPECT_FALSE(queue.Take(out, stamps, 1500, &more));
    queue.Push("e", 1);
    EXPECT_EQ(wakes, 2);
}

TEST(ReceiveQueueTest, HeldWakeUpsComeAgainAfterATakeThatEmptiedTheQueue)
{
    ReceiveQueue queue;
    int wakes = 0;
    queue.SetWakeUp([&] { ++wakes; });
    std::vector<char> out;
    queue.HoldWakeUps(); // the taker comes by itself
    queue.Push("ab", 2);
    queue.Push("c", 1);
    EXPECT_EQ(wakes, 0);
    ASSERT_TRUE(queue.Take(out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "abc");
    queue.Push("d", 1);
    EXPECT_EQ(wakes, 1);
    // A take that finds nothing ends the hold too: a hang-up after it wakes the taker.
    ASSERT_TRUE(queue.Take(out));
    queue.HoldWakeUps();
    EXPECT_FALSE(queue.Take(out));
    queue.PushHangUp();
    EXPECT_EQ(wakes, 2);
}

} // namespace
