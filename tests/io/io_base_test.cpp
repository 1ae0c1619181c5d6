/*
 * Runs the waiting and matching loops of wxIOBase against devices held in memory, so that chunk
 * borders, silence, errors and short writes come at chosen points. One device plays a queue of
 * byte values and negative markers; the others add sheer volume, failure after a partial success,
 * and a count larger than the data. A script has to be filled before the call under test, because
 * that call returns only when it is done. The timing tests allow a small margin below the nominal
 * wait and a wide one above it, for busy machines.
 */
#include <chrono>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/io_base.h"
#include "io/timeout_timer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cast cuts off the fraction, so 49.9 ms counts as 49. The lower limits for the waits of 50
// and 100 ms lie a little below the nominal time and absorb this.
long MsSince(Clock::time_point t)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

/// Script items besides byte values 0..255.
constexpr int kNothing = -2;  ///< one call that delivers or accepts nothing
constexpr int kError = -1;    ///< one call that fails

/// A device that plays a script: each Read takes bytes up to the next marker.
class ScriptedDevice : public wxIOBase {
public:
    /// Bytes of `bytes`, then whatever follows.
    void Add(const std::string& bytes)
    {
        // Going through unsigned char keeps bytes from 0x80 up positive where char is signed: 0xFF
        // is stored as 255 and not as -1, which would play as kError.
        for (char c : bytes)
            script.push_back(static_cast<unsigned char>(c));
    }
    void Add(int marker, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            script.push_back(marker);
    }

    int Close() override { return 0; }
    int IsOpen() override { return 1; }

    // Put-back bytes come first, then script bytes up to the next marker. With "ab" and kNothing
    // in the script and room for 8, the first call returns 2 and the second 0.
    int Read(char* buf, size_t len) override
    {
        ++reads;
        size_t n = TakeFromFifo(buf, len);
        // A marker is used up only by a call that has no byte to deliver. After a byte, the loop
        // below stops in front of the marker and leaves it to the next call.
        if (n == 0 && !script.empty() && script.front() < 0) {
            int marker = script.front();
            script.pop_front();
            return marker == kError ? -1 : 0;
        }
        while (n < len && !script.empty() && script.front() >= 0) {
            buf[n++] = static_cast<char>(script.front());
            script.pop_front();
        }
        // The final error needs a call that found nothing at all, so the last bytes are delivered
        // first and the failure follows on the next call.
        if (n == 0 && script.empty() && errorAtEnd)
            return -1;
        return static_cast<int>(n);
    }

    /// Accepts at most `acceptPerCall` bytes per call; script markers apply as for Read.
    int Write(const char* buf, size_t len) override
    {
        ++writes;
        // Only a marker at the front matters here. Byte values waiting for Read neither hinder a
        // write nor get consumed by it.
        if (!script.empty() && script.front() < 0) {
            int marker = script.front();
            script.pop_front();
            return marker == kError ? -1 : 0;
        }
        if (neverAccept)
            return 0;
        size_t n = std::min(len, acceptPerCall);
        written.append(buf, n);
        return static_cast<int>(n);
    }

    std::deque<int> script;
    bool errorAtEnd = false;
    bool neverAccept = false;
    size_t acceptPerCall = 3;
    std::string written;
    int reads = 0;
    int writes = 0;
};

/// No pause inside the input of an EosCase.
constexpr size_t kNoPause = std::string::npos;

struct EosCase {
    const char* name;
    // A std::string built with a length can hold zero bytes, in the input as in the expected
    // result; eos is a C string and ends at its first zero.
    std::string input;
    const char* eos;
    // Zero is a quote byte like any other and does not switch quoting off, as the case with zero
    // bytes in its input shows.
    char quote;
    bool errorAtEnd;  ///< after the input: an error instead of silence
    EosResult result;
    std::string expected;
    size_t pauseAfter = kNoPause;  ///< empty reads after this many input bytes
};

/// Names a case in failure messages instead of dumping its bytes.
void PrintTo(const EosCase& c, std::ostream* os)
{
    *os << c.name;
}

/// The outcomes, short for the table.
constexpr EosResult found = EosResult::Found;
constexpr EosResult timed_out = EosResult::TimedOut;
constexpr EosResult failed = EosResult::ReadFailed;

class ReadToEosTable : public testing::TestWithParam<EosCase> {};

TEST_P(ReadToEosTable, ResultAndBytes)
{
    const EosCase& c = GetParam();
    ScriptedDevice dev;
    if (c.pauseAfter == kNoPause) {
        dev.Add(c.input);
    } else {
        dev.Add(c.input.substr(0, c.pauseAfter));
        // Two empty reads part the halves, so a match begun before the pause has to survive from
        // one Read to the next.
        dev.Add(kNothing, 2);
        dev.Add(c.input.substr(c.pauseAfter));
    }
    dev.errorAtEnd = c.errorAtEnd;
    char* buf = nullptr;
    // No case yields this length, so a call that left it unset would show.
    size_t len = 12345;
    // Only the cases that expect timed_out use up the 60 ms; the others end at their sequence or
    // error.
    EosResult r = dev.ReadToEos(&buf, &len, c.eos, 60, c.quote);
    // A buffer is expected with each of the three results, not just with Found. The caller owns it
    // and releases it with delete[].
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(std::string(buf, len), c.expected);
    // The closing zero lies behind the counted bytes and is not part of len.
    EXPECT_EQ(buf[len], '\0');
    delete[] buf;
}

// Worked example, "abababc" with the end "ababc": after "abab" the next 'a' breaks the match, but
// "aba" still begins the sequence, so just the first "ab" is dropped, and "bc" completes the end
// with nothing kept. In "xaaxaaaz" with "aab", each broken run of 'a' is dropped and "xxz"
// remains. The case names become test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadToEosTable,
    testing::Values(
        EosCase{"plain", "ab\r\nzz", "\r\n", '"', false, found, "ab"},
        EosCase{"lone_cr_dropped", "a\rb\r\n", "\r\n", '"', false, found, "ab"},
        EosCase{"quoted_sequence_kept", "x\"\r\n\"\r\n", "\r\n", '"', false, found, "x\"\r\n\""},
        EosCase{"broken_partial_dropped", "xENxEND", "END", '"', false, found, "xx"},
        EosCase{"breaking_byte_starts_new_match", "a\r\r\n", "\r\n", '"', false, found, "a"},
        EosCase{"timeout_keeps_bytes", "abc", "\r\n", '"', false, timed_out, "abc"},
        EosCase{"error_keeps_bytes", "ab", "\n", '"', true, failed, "ab"},
        EosCase{"quote_zero_toggles_on_zero_bytes", std::string("\0\n\0\n", 4), "\n", '\0',
                false, found, std::string("\0\n\0", 3)},
        EosCase{"empty_sequence_never_matches", std::string("a\0b", 3), "", '"', false, timed_out,
                std::string("a\0b", 3)},
        // Sequences that overlap themselves: a broken partial match falls back to the
        // longest end of it that begins the sequence again; the bytes it lets go are dropped.
        EosCase{"overlap_aab_in_aaab", "xaaabz", "aab", '"', false, found, "x"},
        EosCase{"overlap_cr_cr_lf_in_cr_cr_cr_lf", "v\r\r\r\n", "\r\r\n", '"', false, found, "v"},
        EosCase{"overlap_abab_in_abaabab", "qabaabab", "abab", '"', false, found, "q"},
        EosCase{"overlap_falls_back_past_the_first_byte", "abababc", "ababc", '"', false, found, ""},
        EosCase{"overlap_after_a_longer_false_start", "1aaaaab2", "aab", '"', false, found, "1"},
        EosCase{"single_byte_end", "ab\ncd", "\n", '"', false, found, "ab"},
        EosCase{"single_byte_end_first", "\nab", "\n", '"', false, found, ""},
        EosCase{"end_split_across_reads", "ab\r\r\n", "\r\r\n", '"', false, found, "ab", 4},
        EosCase{"end_split_after_its_first_byte", "ab\r\n", "\r\n", '"', false, found, "ab", 3},
        EosCase{"end_never_arrives", "xaaxaaaz", "aab", '"', false, timed_out, "xxz"},
        EosCase{"end_never_arrives_before_an_error", "abaabz", "abab", '"', true, failed, "z"},
        EosCase{"quoted_overlapping_end_kept", "\"aab\"aaab", "aab", '"', false, found,
                "\"aab\""}),
    [](const testing::TestParamInfo<EosCase>& info) { return std::string(info.param.name); });

TEST(ReadToEos, GrowsPastItsFirstBufferAndTerminatesAFullOne)
{
    // The sizes lie just below, at and just above 512 and 1024 bytes. When the data exactly fills
    // a buffer of such a size, the closing zero needs one byte more.
    for (size_t size : {511u, 512u, 513u, 1023u, 1024u, 1025u, 1300u, 5000u}) {
        std::string input(size, 'x');
        // The pattern repeats every 26 bytes, which does not divide 512 or 1024, so a block copied
        // to the wrong place while growing would change the letters.
        for (size_t i = 0; i < size; ++i)
            input[i] = static_cast<char>('a' + i % 26);
        ScriptedDevice dev;
        dev.Add(input);
        char* buf = nullptr;
        size_t len = 0;
        EXPECT_EQ(dev.ReadToEos(&buf, &len, "\r\n", 50, '"'), EosResult::TimedOut) << size;
        EXPECT_EQ(len, size);
        EXPECT_EQ(std::string(buf, len), input);
        EXPECT_EQ(buf[len], '\0');
        delete[] buf;
    }
}

/// Delivers `total` bytes of a repeating pattern, one call at a time, then fails.
class PatternDevice : public wxIOBase {
public:
    explicit PatternDevice(size_t total) : total(total) {}

    static char ByteAt(size_t i) { return static_cast<char>('a' + i % 26); }

    int Close() override { return 0; }
    int IsOpen() override { return 1; }
    int Read(char* buf, size_t len) override
    {
        // The error comes on a call of its own after the last byte, never together with data.
        if (sent == total)
            return -1;
        size_t n = 0;
        while (n < len && sent < total)
            buf[n++] = ByteAt(sent++);
        return static_cast<int>(n);
    }
    int Write(const char*, size_t) override { return -1; }

private:
    size_t total;
    size_t sent = 0;
};

TEST(ReadToEos, LargeAnswerWithoutAnEndIsKeptWhole)
{
    // 32 MiB: growing by a fixed step of 512 bytes would copy about a terabyte (many
    // minutes); doubling copies it about twice.
    const size_t total = 32u << 20;
    PatternDevice dev(total);
    char* buf = nullptr;
    size_t len = 0;
    // -1 sets no time limit, so the device's error is what ends this read.
    EXPECT_EQ(dev.ReadToEos(&buf, &len, "\r\n", -1, '"'), EosResult::ReadFailed);
    ASSERT_NE(buf, nullptr);
    ASSERT_EQ(len, total);
    // Counting mismatches needs one assertion at the end instead of one for each of the 33,554,432
    // bytes.
    size_t wrong = 0;
    for (size_t i = 0; i < total; ++i)
        wrong += buf[i] != PatternDevice::ByteAt(i);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(buf[len], '\0');
    delete[] buf;
}

TEST(ReadToEos, WaitsPastSilenceWithoutLimitForMinusOne)
{
    ScriptedDevice dev;
    dev.Add(kNothing, 20);  // 20 empty reads of 10 ms each: 200 ms of silence
    dev.Add("ok\n");
    char* buf = nullptr;
    size_t len = 0;
    EXPECT_EQ(dev.ReadToEos(&buf, &len, "\n", -1, 0), EosResult::Found);
    EXPECT_EQ(std::string(buf, len), "ok");
    delete[] buf;
}

TEST(ReadToEos, DeliversPutBackBytesFirst)
{
    ScriptedDevice dev;
    // The byte reaches ReadToEos through the device's Read, which empties the put-back store
    // before it touches the script.
    EXPECT_EQ(dev.PutBack('<'), 1);
    dev.Add("ab>\n");
    char* buf = nullptr;
    size_t len = 0;
    EXPECT_EQ(dev.ReadToEos(&buf, &len, "\n", 1000, 0), EosResult::Found);
    EXPECT_EQ(std::string(buf, len), "<ab>");
    delete[] buf;
}

// The loop has to go on after a short count and after empty reads, and must ask only for what is
// missing: 2 bytes first, then 3 of the 4 that wait.
TEST(ReadWithTimeout, CollectsChunksAcrossEmptyReads)
{
    ScriptedDevice dev;
    dev.Add("he");
    dev.Add(kNothing, 3);
    dev.Add("llo!");
    char buf[5];
    EXPECT_EQ(dev.ReadWithTimeout(buf, 5, 2000), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(dev.script.size(), 1u);  // the sixth byte stays on the line
}

TEST(ReadWithTimeout, TimesOutOnSilence)
{
    for (unsigned int timeout : {0u, 100u}) {
        ScriptedDevice dev;
        char buf[4];
        Clock::time_point start = Clock::now();
        EXPECT_EQ(dev.ReadWithTimeout(buf, 4, timeout), 0);
        long took = MsSince(start);
        // Even a limit of 0 is expected to take 1 ms or more, so the call pauses once before it
        // gives up.
        EXPECT_GE(took, timeout == 0 ? 1 : 95) << timeout;
        EXPECT_LT(took, 2000) << timeout;
    }
}

TEST(ReadWithTimeout, MinusOneWaitsUntilAllBytesCame)
{
    ScriptedDevice dev;
    dev.Add(kNothing, 50);
    dev.Add("abc");
    char buf[3];
    // The parameter is unsigned, so -1 arrives as its largest value, which stands for no limit.
    // The 50 empty reads in front of the data must not end the call.
    EXPECT_EQ(dev.ReadWithTimeout(buf, 3, static_cast<unsigned int>(-1)), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST(ReadWithTimeout, ErrorReturnsTheBytesSoFar)
{
    ScriptedDevice dev;
    dev.Add("abc");
    dev.Add(kError);
    dev.Add("def");
    char buf[6];
    // An error after some bytes yields their count and not -1; "def" behind the marker is not
    // fetched any more.
    EXPECT_EQ(dev.ReadWithTimeout(buf, 6, 2000), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST(ReadUntilStopped, HonoursTheFlagNullFlagAndErrors)
{
    {
        ScriptedDevice dev;
        dev.Add("abc");
        int stop = 1;
        char buf[3];
        EXPECT_EQ(dev.ReadUntilStopped(buf, 3, &stop, true), 0);
        EXPECT_EQ(dev.reads, 0);  // a set flag ends the loop before any read
    }
    {
        ScriptedDevice dev;
        dev.Add("ab");
        dev.Add(kNothing, 5);
        dev.Add("cd");
        char buf[4];
        // A null flag is allowed. The five empty reads do not end the loop, which goes on until
        // the buffer is full.
        EXPECT_EQ(dev.ReadUntilStopped(buf, 4, nullptr, false), 4);
        EXPECT_EQ(std::string(buf, 4), "abcd");
    }
    {
        ScriptedDevice dev;
        dev.Add("ab");
        dev.Add(kError);
        char buf[4];
        int stop = 0;
        EXPECT_EQ(dev.ReadUntilStopped(buf, 4, &stop, true), 2);
    }
}

TEST(ReadUntilStopped, ATimerOnTheFlagEndsTheLoop)
{
    ScriptedDevice dev;  // never delivers anything
    // The timer is given the address of this flag, so the flag is declared first: locals are
    // destroyed in reverse order, and the timer goes before it.
    int stop = 0;
    TimeoutTimer timer(50, &stop);
    Clock::time_point start = Clock::now();
    timer.Start();
    char buf[4];
    EXPECT_EQ(dev.ReadUntilStopped(buf, 4, &stop, true), 0);
    long took = MsSince(start);
    EXPECT_GE(took, 45);
    EXPECT_LT(took, 3000);
}

/// Accepts one block of `acceptPerCall` bytes, then fails every write.
struct FailingWriter : ScriptedDevice {
    int Write(const char* buf, size_t len) override
    {
        // Later calls return -1 without reaching the base class, so `written` keeps just the first
        // block.
        return ++calls == 1 ? ScriptedDevice::Write(buf, len) : -1;
    }
    int calls = 0;
};

TEST(WriteWithTimeout, RetriesUntilAllBytesWentOrTheTimeRanOut)
{
    {
        ScriptedDevice dev;  // 3 bytes per call, after two refusals
        dev.Add(kNothing, 2);
        EXPECT_EQ(dev.WriteWithTimeout("0123456789", 10, 2000), 10);
        EXPECT_EQ(dev.written, "0123456789");
        // Two refusals, then blocks of 3, 3, 3 and 1 bytes: 2 + 4 = 6 calls.
        EXPECT_EQ(dev.writes, 6);
    }
    {
        ScriptedDevice dev;
        dev.neverAccept = true;
        Clock::time_point start = Clock::now();
        EXPECT_EQ(dev.WriteWithTimeout("abc", 3, 50), 0);
        long took = MsSince(start);
        EXPECT_GE(took, 45);
        EXPECT_LT(took, 3000);
    }
    {
        FailingWriter dev;
        dev.acceptPerCall = 4;
        // The count of what went out before the failure is returned instead of -1, so a caller
        // knows where the data broke off.
        EXPECT_EQ(dev.WriteWithTimeout("abcdefgh", 8, 2000), 4);
        EXPECT_EQ(dev.written, "abcd");
    }
}

TEST(WriteUntilStopped, StopsAtErrorsAndAtTheFlag)
{
    {
        FailingWriter dev;
        dev.acceptPerCall = 4;
        int stop = 0;
        EXPECT_EQ(dev.WriteUntilStopped("abcdefgh", 8, &stop, true), 4);
        EXPECT_EQ(dev.written, "abcd");
    }
    {
        ScriptedDevice dev;
        dev.neverAccept = true;
        int stop = 0;
        TimeoutTimer timer(50, &stop);  // the way the GPIB panel bounds its writes
        timer.Start();
        EXPECT_EQ(dev.WriteUntilStopped("abc", 3, &stop, true), 0);
        // The flag shows that the timer ended the loop, since this device never fails a write.
        EXPECT_EQ(LoadStopFlag(&stop), 1);
    }
    {
        ScriptedDevice dev;
        EXPECT_EQ(dev.WriteUntilStopped("abcdefg", 7, nullptr, false), 7);
        EXPECT_EQ(dev.written, "abcdefg");
    }
}

/// A device whose Write claims more bytes than it was given (as a count of an earlier,
/// longer write would).
class OverclaimingWriter : public wxIOBase {
public:
    int Close() override { return 0; }
    int IsOpen() override { return 1; }
    int Read(char*, size_t) override { return 0; }
    int Write(const char*, size_t len) override
    {
        ++writes;
        // For six bytes the first call claims 6 + 7 = 13.
        const int claimed = static_cast<int>(len) + claimMore;
        claimMore = 0; // only the first call overclaims
        return claimed;
    }
    int claimMore = 7;
    int writes = 0;
};

TEST(WriteUntilStopped, ACountAboveTheRemainderEndsTheLoopAtTheLength)
{
    OverclaimingWriter dev;
    int stop = 0;
    // A count taken as it comes would leave 6 - 13 bytes, which wraps to a huge number in an
    // unsigned type and would send the next write past the end of the data.
    EXPECT_EQ(dev.WriteUntilStopped("abcdef", 6, &stop, false), 6);
    EXPECT_EQ(dev.writes, 1);
    // The first call used the surplus up, so it is set again: now 10 is claimed for 3 bytes.
    dev.claimMore = 7;
    EXPECT_EQ(dev.WriteWithTimeout("abc", 3, 1000), 3);
    EXPECT_EQ(dev.writes, 2);
}

TEST(IOBase, BaseHandlesNoRequestAndNamesItself)
{
    ScriptedDevice dev;
    int arg = 77;
    EXPECT_EQ(dev.Ioctl(0x1234, &arg), IoctlResult::Failed);
    EXPECT_EQ(dev.Ioctl(IOCTL_RESET, &arg), IoctlResult::Failed);
    // A request that is not handled leaves the caller's argument as it was.
    EXPECT_EQ(arg, 77);
    EXPECT_STREQ(dev.ClassName(), "wxIOBase");
}

TEST(IOBase, PutBackBytesComeBeforeNewOnesAndTheStoreHolds255)
{
    ScriptedDevice dev;
    dev.Add("xy");
    EXPECT_EQ(dev.PutBack('a'), 1);
    EXPECT_EQ(dev.PutBack('b'), 1);
    char buf[8];
    // Two put-back bytes and two from the script arrive in one call, and 'a' comes before 'b': the
    // store is a queue, not a stack.
    EXPECT_EQ(dev.Read(buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "abxy");
    // The read above emptied the store, so all 255 places are free again; the next byte is refused
    // with 0.
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(dev.PutBack('z'), 1);
    EXPECT_EQ(dev.PutBack('z'), 0);
}

}  // namespace
