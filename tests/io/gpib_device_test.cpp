/*
 * Tests the GPIB device first without any driver call, for its texts, board names, put-back bytes
 * and its behaviour when closed, and then through a simulated driver library. The simulator tests
 * start with GPIB_WITH_SIMULATOR, before a device is opened; its arguments set delays, addresses
 * and call logging. Transfers are asynchronous: Write and Read start one and later calls find out
 * whether it has ended, so the helpers WriteAll and ReadAnswer poll. GetPending tells the state in
 * between: 0 for none, 1 for a read, 2 for a write.
 */
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "io/gpib.h"
#include "io/gpib_driver.h"
#include "io/gpib_test_process.h"

namespace {

// Option number for AskOption, which gets the timeout code from the library itself and not from
// the device's record.
enum { IbaTMO = 3 };
// Bits of the serial poll byte: an unknown command sets the first, a waiting answer the second, so
// both together read 0x14.
enum { STB_QYE = 0x04, STB_MAV = 0x10 };

// Reads the recorded status word. The request's result is not checked; had it written nothing, the
// -1 would show as every bit set, ERR included.
int StatusOf(wxGPIB& dev)
{
    int status = -1;
    dev.Ioctl(IOCTL_GPIB_GET_STATUS, &status);
    return status;
}

// Reads the recorded error code; -1 is none of the known codes, so an unanswered request stands
// out.
int ErrorOf(wxGPIB& dev)
{
    int error = -1;
    dev.Ioctl(IOCTL_GPIB_GET_ERROR, &error);
    return error;
}

int SerialPoll(wxGPIB& dev)
{
    // Outside the range of a sign-extended byte, -128 to 127, so a poll that wrote nothing cannot
    // pass for a status byte.
    int spr = -1000;
    EXPECT_EQ(dev.Ioctl(IOCTL_GPIB_SERIAL_POLL, &spr), IoctlResult::Ok);
    return spr;
}

// The low byte tells which bus lines are reported, the high byte which are asserted.
int Lines(wxGPIB& dev)
{
    int lines = -1;
    EXPECT_EQ(dev.Ioctl(IOCTL_GPIB_GET_LINES, &lines), IoctlResult::Ok);
    return lines;
}

/// Writes the text and polls the asynchronous write until it has ended; its count (0 when
/// the driver did not take it).
int WriteAll(wxGPIB& dev, const std::string& text)
{
    if (dev.Write(text.data(), text.size()) != static_cast<int>(text.size()))
        return 0;
    // Stays -1 when the write does not end before PollUntil gives up, so a caller can tell that
    // from a write that was not taken.
    int count = -1;
    PollUntil([&] { return dev.WriteEnded(&count); });
    return count;
}

/// Reads with requests of `len` bytes until a read has ended with END (or ERR); the bytes.
std::string ReadAnswer(wxGPIB& dev, size_t len = 512)
{
    std::string answer;
    std::vector<char> buf(len);
    PollUntil([&] {
        int n = dev.Read(buf.data(), len);
        answer.append(buf.data(), n > 0 ? static_cast<size_t>(n) : 0);
        // The status word counts once a request has delivered bytes or no transfer is running.
        // Without that condition, the END left by an earlier read could stop the loop while a new
        // read is still on its way.
        return (n > 0 || dev.GetPending() == 0) && (StatusOf(dev) & (ni488::END | ni488::ERR));
    });
    return answer;
}

/// Opens `dev` on "gpib1" at `adr1` with the timeout code `timeout`.
GpibResult OpenAt(wxGPIB& dev, int adr1, int timeout = ni488::T3s)
{
    GpibSettings s;
    s.adr1 = adr1;
    s.timeout = timeout;
    return dev.Open("gpib1", &s);
}

// The answer of the meter at address 1, 34 bytes with the line feed; the third field is the
// address, so it does not fit other addresses.
const char* const identification = "VANTRI,GPIB SIMULATED METER,1,1.0\n";

/// A device whose recorded error code a test can set.
class ErrorCodeDevice : public wxGPIB {
public:
    // ErrorText takes its code from this inherited field, so every code can be tried without
    // provoking the error in a driver.
    void SetLastError(int code) { lastError = code; }
};

// ---- without any driver call ---------------------------------------------------------------

TEST(GpibSettingsText, AddressesAndTimeoutName)
{
    // Codes outside 0 to 17 are shown as the longest timeout, 1000s; that holds for -1 too.
    struct Case {
        int adr1, adr2, timeout;
        const char* text;
    } const cases[] = {
        {1, 0, 12, "Adr: (1,0) to:3s"},     {5, 96, 0, "Adr: (5,96) to:None"},
        {30, 0, 9, "Adr: (30,0) to:100ms"}, {1, 0, 1, "Adr: (1,0) to:10us"},
        {1, 0, 17, "Adr: (1,0) to:1000s"},  {1, 0, 18, "Adr: (1,0) to:1000s"},
        {1, 0, 40, "Adr: (1,0) to:1000s"},  {1, 0, -1, "Adr: (1,0) to:1000s"},
    };
    for (const Case& c : cases) {
        GpibSettings s;
        s.adr1 = c.adr1;
        s.adr2 = c.adr2;
        s.timeout = c.timeout;
        EXPECT_EQ(s.Text(), c.text) << c.timeout;
    }
    EXPECT_EQ(GpibSettings().Text(), "Adr: (1,0) to:3s");

    // The index is the timeout code. The table has 18 names, so it must grow if GPIB_TIMEOUT_CODES
    // does.
    const char* const names[] = {"None", "10us", "30us", "100us", "300us", "1ms",
                                 "3ms",  "10ms", "30ms", "100ms", "300ms", "1s",
                                 "3s",   "10s",  "30s",  "100s",  "300s",  "1000s"};
    for (int code = 0; code < GPIB_TIMEOUT_CODES; ++code)
        EXPECT_STREQ(GpibTimeoutName(code), names[code]) << code;
}

// Mode 0x14 and character 0x0A give 0x14 * 256 + 0x0A = 0x140A. The 0xFF case makes sure that a
// character with its top bit set is not sign-extended into the mode byte.
TEST(GpibSettingsText, EndOfStringWordHasTheModeInTheHighByte)
{
    GpibSettings s;
    s.eosMode = 0x14;
    s.eosChar = '\n';
    EXPECT_EQ(s.EosWord(), 0x140A);
    s.eosMode = 0x08;
    s.eosChar = 0xFF;
    EXPECT_EQ(s.EosWord(), 0x08FF);
}

TEST(GpibDeviceClosed, OnlyGpib1AndGpib2AreBoardNames)
{
    // Upper case, a name cut short, an empty one and numbers other than 1 and 2 are all refused.
    for (const char* name : {"gpib3", "gpib", "GPIB1", "gpi", "", "com1", "gpib0"}) {
        wxGPIB dev;
        GpibSettings s;
        s.adr1 = 9;
        EXPECT_EQ(dev.Open(name, &s), GpibResult::BadBoard) << name;
        EXPECT_EQ(dev.IsOpen(), 0) << name;
        EXPECT_EQ(dev.GetBoard(), -1) << name;
        EXPECT_EQ(dev.GetSettings().adr1, 9) << "the settings are taken before the name check";
    }
    wxGPIB dev;
    // A null name is answered like a wrong one.
    EXPECT_EQ(dev.Open(nullptr), GpibResult::BadBoard);
}

TEST(GpibDeviceClosed, RequestsOnAClosedDevice)
{
    wxGPIB dev;
    EXPECT_STREQ(dev.ClassName(), "wxGPIB");
    EXPECT_EQ(dev.IsOpen(), 0);
    EXPECT_EQ(dev.GetDescriptor(), -1);

    // 77 is a marker that shows whether a refused request wrote to the caller's variable.
    int value = 77;
    EXPECT_EQ(dev.Ioctl(IOCTL_GPIB_SERIAL_POLL, &value), IoctlResult::Closed); // not Failed
    EXPECT_EQ(value, 77);
    // Known requests, a serial port request and unknown numbers get the same answer on a closed
    // device.
    const int refused[] = {IOCTL_RESET, IOCTL_GPIB_GET_LINES, IOCTL_GPIB_SET_TIMEOUT,
                           IOCTL_GPIB_GO_LOCAL, IOCTL_GPIB_REMOTE_ENABLE, 0x1234,
                           IOCTL_SERIAL_GET_INQUEUE, 0x209};
    for (int request : refused) {
        value = 77;
        EXPECT_EQ(dev.Ioctl(request, &value), IoctlResult::Failed) << std::hex << request;
        EXPECT_EQ(value, 77) << std::hex << request;
    }
    // The recorded words are there also when closed.
    value = 77;
    EXPECT_EQ(dev.Ioctl(IOCTL_GPIB_GET_STATUS, &value), IoctlResult::Ok);
    EXPECT_EQ(value, 0);
    value = 77;
    EXPECT_EQ(dev.Ioctl(IOCTL_GPIB_GET_ERROR, &value), IoctlResult::Ok);
    EXPECT_EQ(value, 0);

    char buf[8] = "abc";
    // Reading, writing and closing a closed device are harmless and give 0, not an error.
    EXPECT_EQ(dev.Read(buf, sizeof buf), 0);
    EXPECT_EQ(dev.Write("x", 1), 0);
    EXPECT_EQ(dev.GetPending(), 0);
    EXPECT_EQ(dev.Close(), 0);
}

// The store works first in, first out, so the bytes come back in the order they were put in. It
// needs no open device.
TEST(GpibDeviceClosed, PutBackBytesAreReadFirst)
{
    wxGPIB dev;
    dev.PutBack('o');
    dev.PutBack('k');
    char buf[8];
    ASSERT_EQ(dev.Read(buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf, 2), "ok");
}

TEST(GpibErrorText, TheTwentyFourMnemonics)
{
    struct Case {
        int code;
        const char* text;
    } const known[] = {
        {0, "EDVR"},   {1, "ECIC"},   {2, "ENOL"},   {3, "EADR"},   {4, "EARG"},   {5, "ESAC"},
        {6, "EABO"},   {7, "ENEB"},   {10, "EOIP"},  {11, "ECAP"},  {12, "EFSO"},  {14, "EBUS"},
        {15, "ESTB"},  {16, "ESRQ"},  {20, "ETAB"},  {247, "EINT"}, {248, "EWMD"}, {249, "EVDD"},
        {250, "EOVR"}, {251, "ESML"}, {252, "ECFG"}, {253, "ETMR"}, {254, "ESLC"}, {255, "EBRK"},
    };
    // The codes have gaps, so a plain index into a list of names would not do.
    ErrorCodeDevice dev;
    for (const Case& c : known) {
        dev.SetLastError(c.code);
        char buf[16] = "untouched";
        EXPECT_EQ(dev.ErrorText(buf, sizeof buf), 4) << c.code;
        EXPECT_STREQ(buf, c.text) << c.code;
    }
    // The last value, 262, would become 6 and read "EABO" if the code were cut to a byte; 256 and
    // -1 would likewise turn into 0 and 255. For an unknown code the buffer is left as it was,
    // without even a terminator.
    for (int code : {8, 9, 13, 17, 19, 21, 99, 246, 256, -1, 0x100 + 6}) {
        dev.SetLastError(code);
        char buf[16] = "untouched";
        EXPECT_EQ(dev.ErrorText(buf, sizeof buf), 0) << code;
        EXPECT_STREQ(buf, "untouched") << code;
    }
}

TEST(GpibErrorText, TruncatedToTheBuffer)
{
    ErrorCodeDevice dev;
    dev.SetLastError(6);
    char buf[8] = "zzzzzzz";
    // Size 3 leaves room for two characters and the terminator, size 1 just for the terminator.
    // With size 0 nothing may be written at all, which the 'q' checks.
    EXPECT_EQ(dev.ErrorText(buf, 3), 2);
    EXPECT_STREQ(buf, "EA");
    EXPECT_EQ(dev.ErrorText(buf, 1), 0);
    EXPECT_STREQ(buf, "");
    buf[0] = 'q';
    EXPECT_EQ(dev.ErrorText(buf, 0), 0);
    EXPECT_EQ(buf[0], 'q');
}

TEST(GpibSettingsTextOfDevice, SettingsAndBoard)
{
    wxGPIB dev;
    char buf[64];
    // 16 characters of settings and the 7 of " GPIB-1". The -1 is the board index of a closed
    // device, and the return value leaves out the terminator, so a size of 11 gives 10.
    EXPECT_EQ(dev.SettingsText(buf, sizeof buf), 23);
    EXPECT_STREQ(buf, "Adr: (1,0) to:3s GPIB-1"); // closed: no board
    EXPECT_EQ(dev.SettingsText(buf, 11), 10);
    EXPECT_STREQ(buf, "Adr: (1,0)");
}

// ---- through the simulated library ---------------------------------------------------------

TEST(GpibDeviceSim, OpenResults)
{
    GPIB_WITH_SIMULATOR();
    // Text after "gpib1" is ignored, while another digit makes a bad board. Address 7 is valid but
    // nobody listens there; 31 is no valid address and ends as NoController, as does the second
    // board, which the simulator does not have.
    struct Case {
        const char* name;
        int adr1;
        GpibResult result;
    } const cases[] = {
        {"gpib1", 1, GpibResult::Ok},
        {"gpib1", 5, GpibResult::Ok},
        {"gpib1:extra", 1, GpibResult::Ok},
        {"gpib1", 7, GpibResult::NoListener},
        {"gpib1", 0, GpibResult::NoListener},
        {"gpib2", 1, GpibResult::NoController},
        {"gpib1", 31, GpibResult::NoController},
        {"gpib3", 1, GpibResult::BadBoard},
    };
    for (const Case& c : cases) {
        wxGPIB dev;
        GpibSettings s;
        s.adr1 = c.adr1;
        EXPECT_EQ(dev.Open(c.name, &s), c.result) << c.name << " " << c.adr1;
        EXPECT_EQ(dev.IsOpen(), c.result == GpibResult::Ok ? 1 : 0) << c.name << " " << c.adr1;
        // The library had already handed out a descriptor when the missing listener was noticed,
        // so the open must release it.
        if (c.result == GpibResult::NoListener) {
            EXPECT_EQ(dev.GetDescriptor(), -1) << "the descriptor is given back";
        }
        if (c.result == GpibResult::Ok) {
            // Board indexes start at 0, so "gpib1" is board 0.
            EXPECT_EQ(dev.GetBoard(), 0);
            // The device clear of the open is recorded.
            EXPECT_EQ(StatusOf(dev) & (ni488::CMPL | ni488::ERR), ni488::CMPL);
        }
    }
}

TEST(GpibDeviceSim, TimeoutCodeAbove17IsOpenedAs17)
{
    GPIB_WITH_SIMULATOR();
    // Both the device's record and the library must hold the clamped code; -1 also ends up as 17.
    for (int code : {40, 18, -1}) {
        wxGPIB dev;
        ASSERT_EQ(OpenAt(dev, 1, code), GpibResult::Ok) << code;
        EXPECT_EQ(dev.GetSettings().timeout, 17) << code;
        EXPECT_EQ(gpib_test::AskOption(dev.GetDescriptor(), IbaTMO), 17) << code;
    }
    wxGPIB dev;
    ASSERT_EQ(OpenAt(dev, 1, ni488::T30ms), GpibResult::Ok);
    EXPECT_EQ(gpib_test::AskOption(dev.GetDescriptor(), IbaTMO), ni488::T30ms);
}

TEST(GpibDeviceSim, QueryWrittenAndAnswerReadBackByPolling)
{
    // The delay stretches each transfer, so that the state in the middle of it can be seen.
    GPIB_WITH_SIMULATOR("GPIB_SIM_DELAY_MS=150");
    wxGPIB dev;
    ASSERT_EQ(OpenAt(dev, 1), GpibResult::Ok);

    const std::string query = "*IDN?\n";
    // The 6 is the number of bytes handed over; how many went out is known when WriteEnded reports
    // its count.
    EXPECT_EQ(dev.Write(query.data(), query.size()), 6); // the driver has taken it
    EXPECT_EQ(dev.GetPending(), 2);
    EXPECT_FALSE(dev.WriteEnded());                        // not ended yet
    int count = -1;
    ASSERT_TRUE(PollUntil([&] { return dev.WriteEnded(&count); }));
    EXPECT_EQ(count, 6);
    EXPECT_EQ(dev.GetPending(), 0);
    EXPECT_EQ(StatusOf(dev) & (ni488::CMPL | ni488::ERR), ni488::CMPL);
    EXPECT_EQ(SerialPoll(dev), STB_MAV);

    char buf[512];
    // Read asks by serial poll first and starts a transfer only when an answer is waiting. It
    // returns 0 at once, and later calls fetch the bytes.
    EXPECT_EQ(dev.Read(buf, sizeof buf), 0); // message available: read started
    EXPECT_EQ(dev.GetPending(), 1);
    EXPECT_EQ(ReadAnswer(dev), identification);
    EXPECT_EQ(StatusOf(dev) & (ni488::END | ni488::CMPL | ni488::ERR), ni488::END | ni488::CMPL);
    EXPECT_EQ(dev.GetPending(), 0);

    EXPECT_EQ(SerialPoll(dev), 0);
    // With the answer taken, the poll shows no waiting message, so Read starts nothing that would
    // have to run into the timeout.
    EXPECT_EQ(dev.Read(buf, sizeof buf), 0); // nothing to say: no read is started
    EXPECT_EQ(dev.GetPending(), 0);
}

TEST(GpibDeviceSim, ReadingsChangeFromQueryToQuery)
{
    GPIB_WITH_SIMULATOR();
    wxGPIB dev;
    ASSERT_EQ(OpenAt(dev, 5), GpibResult::Ok);
    std::vector<std::string> readings;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(WriteAll(dev, "MEAS?\n"), 6);
        readings.push_back(ReadAnswer(dev));
        char* end = nullptr;
        // strtod stops behind the number. If just the line feed is left, the whole answer was one
        // number; text that is no number would leave `end` at its start.
        std::strtod(readings.back().c_str(), &end);
        EXPECT_EQ(std::string(end), "\n") << readings.back();
    }
    EXPECT_NE(readings[0], readings[1]);
    EXPECT_NE(readings[1], readings[2]);
}

TEST(GpibDeviceSim, ShortReadsCollectTheWholeAnswer)
{
    GPIB_WITH_SIMULATOR();
    wxGPIB dev;
    ASSERT_EQ(OpenAt(dev, 1), GpibResult::Ok);
    ASSERT_EQ(WriteAll(dev, "*IDN?\n"), 6);

    // Reads of 10 bytes: only the one with the last byte ends with END.
    const size_t total = std::strlen(identification);
    std::string answer;
    char buf[10];
    ASSERT_TRUE(PollUntil([&] {
        int n = dev.Read(buf, sizeof buf);
        if (n > 0) {
            answer.append(buf, n);
            EXPECT_EQ(answer.size() == total, (StatusOf(dev) & ni488::END) != 0) << answer;
        }
        return answer.size() >= total;
    }));
    EXPECT_EQ(answer, identification);
    EXPECT_NE(StatusOf(dev) & ni488::END, 0);
}

TEST(GpibDeviceSim, AReadEndingWhileAShorterRequestPollsKeepsTheRest)
{
    GPIB_WITH_SIMULATOR();
    wxGPIB dev;
    ASSERT_EQ(OpenAt(dev, 1), GpibResult::Ok);
    ASSERT_EQ(WriteAll(dev, "*IDN?\n"), 6);
    char big[64];
    // The transfer keeps the size of the Read that started it. All 34 bytes arrive in it, 8 go to
    // the shorter request below and 26 are put back for the next one.
    ASSERT_EQ(dev.Read(big, sizeof big), 0); // a read of 64 bytes is started
    char small[8];
    int n = 0;
    ASSERT_TRUE(PollUntil([&] { return (n = dev.Read(small, sizeof small)) != 0; }));
    ASSERT_EQ(n, 8);
    std::string answer(small, 8);
    // The rest comes from the put-back store, without another bus transfer.
    int rest = dev.Read(big, sizeof big);
    EXPECT_EQ(dev.GetPending(), 0);
    answer.append(big, rest > 0 ? rest : 0);
    EXPECT_EQ(answer, identification);
}

TEST(GpibDeviceSim, AWriteStartsOnlyAfterTheTransferInProgressAndCountsOnlyItself)
{
    // With the log setting the simulator records the library calls, and SimCalls picks out those
    // of one function.
    GPIB_WITH_SIMULATOR("GPIB_SIM_DELAY_MS=150", gpib_test::SimLogSetting());
    wxGPIB dev;
    ASSERT_EQ(OpenAt(dev, 1), GpibResult::Ok);
    // The meter does not know this command, so it leaves a mark in the status byte that proves its
    // arrival.
    const std::string first = "MEAS:VOLT:DC\n"; // 13 bytes, unknown to the meter
    const std::string query = "*IDN?\n";
    ASSERT_EQ(dev.Write(first.data(), first.size()), 13);
    char buf[64];
    EXPECT_EQ(dev.Read(buf, sizeof buf), 0); // a write is in progress: no read
    EXPECT_EQ(dev.GetPending(), 2);

    // The next write waits for the first one; the count it reports is its own.
    ASSERT_EQ(dev.Write(query.data(), query.size()), 6);
    int count = -1;
    ASSERT_TRUE(PollUntil([&] { return dev.WriteEnded(&count); }));
    EXPECT_EQ(count, 6);
    // A log line holds the function, the descriptor, the byte count and the bytes in hex. Two
    // separate entries, 13 and 6 bytes, show that the writes were neither merged nor cut.
    EXPECT_EQ(gpib_test::SimCalls("ibwrta"),
              (std::vector<std::string>{"ibwrta 16 13 4d 45 41 53 3a 56 4f 4c 54 3a 44 43 0a",
                                        "ibwrta 16 6 2a 49 44 4e 3f 0a"}));
    EXPECT_EQ(SerialPoll(dev), STB_QYE | STB_MAV); // both reached the meter, in order

    // A read in progress ends before a write starts; its bytes are kept for Read.
    ASSERT_EQ(dev.Read(buf, sizeof buf), 0);
    ASSERT_EQ(dev.GetPending(), 1);
    ASSERT_EQ(dev.Write("*CLS\n", 5), 5);
    EXPECT_EQ(dev.GetPending(), 2);
    EXPECT_EQ(ReadAnswer(dev), identification);
}

TEST(GpibDeviceSim, AnAnswerLongerThanThePutBackStoreIsKeptWhole)
{
    GPIB_WITH_SIMULATOR();
    wxGPIB dev;
    ASSERT_EQ(OpenAt(dev, 1), GpibResult::Ok);
    ASSERT_EQ(WriteAll(dev, "*IDN?\n"), 6);
    // A read started for 1000 bytes, taken by requests of 4: far more than the
    // 255 bytes the put-back store holds would stay over, were the answer that long.
    std::vector<char> big(1000);
    ASSERT_EQ(dev.Read(big.data(), big.size()), 0);
    std::string answer;
    char small[4];
    // Counts bytes instead of looking for END: the transfer is over long before its last bytes are
    // handed out, so END could not mark the end of the text.
    ASSERT_TRUE(PollUntil([&] {
        const int n = dev.Read(small, sizeof small);
        answer.append(small, n > 0 ? n : 0);
        return answer.size() >= std::strlen(identification);
    }));
    EXPECT_EQ(answer, identification);
}

TEST(GpibDeviceSim, ReadWithNothingLeftEndsInErrorAtTheTimeLimit)
{
    GPIB_WITH_SIMULATOR("GPIB_SIM_DELAY_MS=150");
    // Two devices on one instrument, each with its own descriptor, so one can disturb the other's
    // transfer.
    wxGPIB reader, other;
    ASSERT_EQ(OpenAt(reader, 1), GpibResult::Ok);
    ASSERT_EQ(OpenAt(other, 1), GpibResult::Ok);
    // The device takes the longest timeout below the request, so 50 ms becomes 30 ms and the read
    // fails soon.
    int ms = 50; // gives the 30 ms code
    ASSERT_EQ(reader.Ioctl(IOCTL_GPIB_SET_TIMEOUT, &ms), IoctlResult::Ok);
    ASSERT_EQ(WriteAll(reader, "*IDN?\n"), 6);
    char buf[64];
    // The read has to be running before the clear; once the answer is gone, the poll would find
    // nothing and start no read.
    ASSERT_EQ(reader.Read(buf, sizeof buf), 0);
    ASSERT_EQ(reader.GetPending(), 1);
    // A device clear through another descriptor drops the answer under the running read.
    ASSERT_EQ(other.Ioctl(IOCTL_RESET, nullptr), IoctlResult::Ok);

    int n = -1;
    ASSERT_TRUE(PollUntil([&] {
        n = reader.Read(buf, sizeof buf);
        // Waits for the transfer to end and not for bytes, as none will come.
        return reader.GetPending() == 0;
    }));
    EXPECT_EQ(n, 0);
    // A timed-out read carries both bits, and its error code is EABO, an aborted operation.
    EXPECT_EQ(StatusOf(reader) & (ni488::ERR | ni488::TIMO), ni488::ERR | ni488::TIMO);
    EXPECT_EQ(ErrorOf(reader), ni488::EABO);
    char name[8] = "";
    EXPECT_EQ(reader.ErrorText(name, sizeof name), 4);
    EXPECT_STREQ(name, "EABO");
}

TEST(GpibDeviceSim, TimeoutRequestsPickTheLongestCodeBelow)
{
    GPIB_WITH_SIMULATOR();
    // The code picked is the longest one strictly below the request: 100 ms gives 8 (30 ms), 101
    // ms gives 9 (100 ms). The values sit on both sides of the steps, so an off-by-one comparison
    // shows.
    struct Case {
        unsigned int ms;
        int code;
    } const cases[] = {
        {0, 0},        {1, 0},        {2, 5},        {3, 5},         {4, 6},
        {10, 6},       {11, 7},       {30, 7},       {31, 8},        {100, 8},
        {101, 9},      {300, 9},      {301, 10},     {1000, 10},     {1001, 11},
        {3000, 11},    {3001, 12},    {10000, 12},   {10001, 13},    {30001, 14},
        {100001, 15},  {300000, 15},  {300001, 16},  {1000000, 16},  {1000001, 17},
        {2000000, 17}, {0xFFFFFFFFu, 17},
    };
    wxGPIB dev;
    ASSERT_EQ(OpenAt(dev, 1, ni488::T1s), GpibResult::Ok);
    for (const Case& c : cases) {
        // 0xFFFFFFFF goes in as -1; it must be taken as unsigned and give the longest code, not
        // the shortest.
        int ms = static_cast<int>(c.ms);
        EXPECT_EQ(dev.Ioctl(IOCTL_GPIB_SET_TIMEOUT, &ms), IoctlResult::Ok) << c.ms;
        EXPECT_EQ(gpib_test::AskOption(dev.GetDescriptor(), IbaTMO), c.code) << c.ms;
        EXPECT_EQ(GpibTimeoutCodeFor(c.ms), c.code) << c.ms;
    }
    EXPECT_EQ(dev.GetSettings().timeout, ni488::T1s); // the record keeps the opened code
}

// The poll byte comes out as a signed value: 0x80 is reported as -128. A caller that compares bit
// 7 as a number must mask it with 0xFF first.
TEST(GpibDeviceSim, SerialPollByteIsSignExtended)
{
    GPIB_WITH_SIMULATOR();
    wxGPIB dev;
    ASSERT_EQ(OpenAt(dev, 1), GpibResult::Ok);
    EXPECT_EQ(SerialPoll(dev), 0);
    ASSERT_EQ(WriteAll(dev, "BOGUS\n"), 6);
    EXPECT_EQ(SerialPoll(dev), STB_QYE);
    ASSERT_EQ(WriteAll(dev, "*CLS\n"), 5);
    EXPECT_EQ(SerialPoll(dev), 0);
    ASSERT_EQ(WriteAll(dev, "INIT\n"), 5);
    EXPECT_EQ(SerialPoll(dev), -128); // bit 7 (OPER) carries the sign
    // The query leaves just the waiting-answer bit: bit 7 is gone again.
    ASSERT_EQ(WriteAll(dev, "FETC?\n"), 6);
    EXPECT_EQ(SerialPoll(dev), STB_MAV);
}

TEST(GpibDeviceSim, RemoteEnableInterfaceClearAndBusLines)
{
    GPIB_WITH_SIMULATOR("GPIB_SIM_ADDRESSES=1,4,8,17,20", gpib_test::SimLogSetting());
    wxGPIB dev;
    ASSERT_EQ(OpenAt(dev, 1), GpibResult::Ok);
    // The low byte 0xFF says that the library reports all eight lines; the high byte 0x00 that
    // none is asserted.
    EXPECT_EQ(Lines(dev), 0x00FF); // every line reported, none asserted
    EXPECT_EQ(dev.Ioctl(IOCTL_GPIB_REMOTE_ENABLE, nullptr), IoctlResult::Ok);
    EXPECT_EQ(Lines(dev), 0x50FF); // REN, and ATN held after the command byte

    // The command sent after remote enable is the device's listen address (0x20 | adr1),
    // also where the bare address would be a bus command: 4 SDC, 8 GET, 17 LLO, 20 DCL.
    struct Case {
        int adr1, adr2;
        const char* command;
    } const cases[] = {
        {1, 0, "ibcmd 0 21"},     {4, 0, "ibcmd 0 24"},  {8, 0, "ibcmd 0 28"},
        {17, 0, "ibcmd 0 31"},    {20, 0, "ibcmd 0 34"}, {20, 0x62, "ibcmd 0 34 62"},
    };
    for (const Case& c : cases) {
        wxGPIB meter;
        GpibSettings s;
        s.adr1 = c.adr1;
        s.adr2 = c.adr2;
        ASSERT_EQ(meter.Open("gpib1", &s), GpibResult::Ok) << c.adr1;
        // An unread answer is left waiting on purpose: had the command byte cleared the
        // instrument, the poll below would not show it any more.
        ASSERT_EQ(WriteAll(meter, "*IDN?\n"), 6);
        EXPECT_EQ(meter.Ioctl(IOCTL_GPIB_REMOTE_ENABLE, nullptr), IoctlResult::Ok);
        EXPECT_EQ(gpib_test::SimCalls("ibcmd").back(), c.command);
        EXPECT_EQ(SerialPoll(meter), STB_MAV) << c.adr1; // nothing cleared the answer
        // Drops the unread answer before the next case; address 20 comes up twice.
        meter.Ioctl(IOCTL_RESET, nullptr);
    }

    EXPECT_EQ(dev.Ioctl(IOCTL_GPIB_INTERFACE_CLEAR, nullptr), IoctlResult::Ok);
    // Interface clear released ATN, 0x40 in the high byte, and left REN, 0x10, asserted.
    EXPECT_EQ(Lines(dev), 0x10FF);
    EXPECT_EQ(dev.Ioctl(IOCTL_GPIB_GO_LOCAL, nullptr), IoctlResult::Ok);

    // Interface clear does not ask whether the device is open.
    wxGPIB closed;
    EXPECT_EQ(closed.Ioctl(IOCTL_GPIB_INTERFACE_CLEAR, nullptr), IoctlResult::Ok);
}

TEST(GpibDeviceSim, ResetCancelsTheTransferAndClearsTheInstrument)
{
    // The delay makes sure that the read is still running when the reset comes.
    GPIB_WITH_SIMULATOR("GPIB_SIM_DELAY_MS=150");
    wxGPIB dev;
    ASSERT_EQ(OpenAt(dev, 1), GpibResult::Ok);
    ASSERT_EQ(WriteAll(dev, "*IDN?\n"), 6);
    char buf[64];
    ASSERT_EQ(dev.Read(buf, sizeof buf), 0);
    ASSERT_EQ(dev.GetPending(), 1);
    EXPECT_EQ(dev.Ioctl(IOCTL_RESET, nullptr), IoctlResult::Ok);
    // Pending is 0 as soon as the request returns; the caller need not poll the cancelled read to
    // its end.
    EXPECT_EQ(dev.GetPending(), 0);
    EXPECT_EQ(SerialPoll(dev), 0); // the answer is gone
}

// Asking for the error name must not wait for, end or cancel a transfer. The text itself does not
// matter here, since the write has not failed.
TEST(GpibDeviceSim, ErrorTextLeavesAWriteInProgressAlone)
{
    GPIB_WITH_SIMULATOR("GPIB_SIM_DELAY_MS=150");
    wxGPIB dev;
    ASSERT_EQ(OpenAt(dev, 1), GpibResult::Ok);
    const std::string query = "*IDN?\n";
    ASSERT_EQ(dev.Write(query.data(), query.size()), 6);
    ASSERT_EQ(dev.GetPending(), 2);
    char name[8];
    dev.ErrorText(name, sizeof name);
    EXPECT_EQ(dev.GetPending(), 2);
    ASSERT_TRUE(PollUntil([&] { return dev.WriteEnded(); }));
    EXPECT_EQ(SerialPoll(dev), STB_MAV); // the query reached the instrument
}

TEST(GpibDeviceSim, CloseGivesTheDescriptorBackAlsoWithATransferRunning)
{
    GPIB_WITH_SIMULATOR("GPIB_SIM_DELAY_MS=150");
    wxGPIB dev;
    ASSERT_EQ(OpenAt(dev, 1), GpibResult::Ok);
    // Kept aside because Close resets the device's own copy, and the library is asked about it
    // afterwards.
    const int ud = dev.GetDescriptor();
    ASSERT_EQ(dev.Write("*IDN?\n", 6), 6);
    ASSERT_EQ(dev.GetPending(), 2);
    EXPECT_EQ(dev.Close(), 0);
    EXPECT_EQ(dev.IsOpen(), 0);
    EXPECT_EQ(dev.GetDescriptor(), -1);
    EXPECT_EQ(dev.GetBoard(), -1);
    EXPECT_EQ(dev.GetPending(), 0);
    EXPECT_EQ(gpib_test::AskOption(ud, IbaTMO), -1000); // freed in the library
    EXPECT_EQ(dev.Close(), 0);

    // The same object can be opened again, and nothing of the cancelled write shows up in the new
    // query or its answer.
    ASSERT_EQ(OpenAt(dev, 1), GpibResult::Ok);
    EXPECT_EQ(WriteAll(dev, "*IDN?\n"), 6);
    EXPECT_EQ(ReadAnswer(dev), identification);
}

TEST(GpibDeviceSim, EndOfStringByteEndsARead)
{
    GPIB_WITH_SIMULATOR();
    wxGPIB dev;
    GpibSettings s;
    s.eosChar = ',';
    s.eosMode = 0x04; // terminate a read on the byte
    ASSERT_EQ(dev.Open("gpib1", &s), GpibResult::Ok);
    ASSERT_EQ(WriteAll(dev, "*IDN?\n"), 6);
    // A read ended by the EOS byte also reports END, which is what stops ReadAnswer. The rest
    // stays in the instrument, and the second call starts a new read that runs to the next comma.
    EXPECT_EQ(ReadAnswer(dev), "VANTRI,");
    EXPECT_EQ(ReadAnswer(dev), "GPIB SIMULATED METER,");
}

TEST(GpibDeviceSim, SettingsTextNamesTheBoardIndex)
{
    GPIB_WITH_SIMULATOR();
    wxGPIB dev;
    ASSERT_EQ(OpenAt(dev, 5, ni488::T100ms), GpibResult::Ok);
    char buf[64];
    dev.SettingsText(buf, sizeof buf);
    // The text shows the board index, 0, and not the number in the name "gpib1".
    EXPECT_STREQ(buf, "Adr: (5,0) to:100ms GPIB0");
}

} // namespace

TEST(GpibDeviceSim, ListenersAreFoundByFindLstnAndAskedForTheirIdentity)
{
    GPIB_WITH_SIMULATOR("GPIB_SIM_ADDRESSES=1,5,30", gpib_test::SimLogSetting());
    wxGPIB dev;
    EXPECT_FALSE(dev.Listens(1));  // closed: nothing is asked
    EXPECT_EQ(dev.Query(1, "*IDN?\n"), "");
    EXPECT_TRUE(gpib_test::SimCalls("FindLstn").empty());
    ASSERT_EQ(OpenAt(dev, 1), GpibResult::Ok);

    std::vector<int> found;
    // 32 addresses are tried but 31 calls logged, because 31 is turned down before the library is
    // asked.
    for (int pad = 0; pad <= 31; ++pad)
        if (dev.Listens(pad))
            found.push_back(pad);
    EXPECT_EQ(found, (std::vector<int>{1, 5, 30}));
    // One FindLstn per address on the board; none for addresses outside 0..30.
    const std::vector<std::string> calls = gpib_test::SimCalls("FindLstn");
    ASSERT_EQ(calls.size(), 31u);
    // The log shows the board index and then the address, here in the order of the scan.
    EXPECT_EQ(calls[0], "FindLstn 0 0");
    EXPECT_EQ(calls[30], "FindLstn 0 30");

    // Query leaves out the line end, unlike ReadAnswer below. An address where nobody answers
    // gives an empty text.
    EXPECT_EQ(dev.Query(5, "*IDN?\n"), "VANTRI,GPIB SIMULATED METER,5,1.0");
    EXPECT_EQ(dev.Query(1, "*IDN?\n"), "VANTRI,GPIB SIMULATED METER,1,1.0");
    EXPECT_EQ(dev.Query(7, "*IDN?\n"), "");  // nobody there
    // The device's own descriptor was not used for the queries and goes on as before.
    ASSERT_EQ(WriteAll(dev, "*IDN?\n"), 6);
    EXPECT_EQ(ReadAnswer(dev), "VANTRI,GPIB SIMULATED METER,1,1.0\n");
}

TEST(GpibDeviceSim, TriggerGoesToTheDevice)
{
    GPIB_WITH_SIMULATOR("GPIB_SIM_ADDRESSES=1", gpib_test::SimLogSetting());
    wxGPIB dev;
    EXPECT_EQ(dev.Ioctl(IOCTL_GPIB_TRIGGER, nullptr), IoctlResult::Failed);  // closed
    ASSERT_EQ(OpenAt(dev, 1), GpibResult::Ok);
    EXPECT_EQ(dev.Ioctl(IOCTL_GPIB_TRIGGER, nullptr), IoctlResult::Ok);
    // A single entry, on the open device's descriptor: the request refused while closed did not
    // reach the library.
    EXPECT_EQ(gpib_test::SimCalls("ibtrg"), (std::vector<std::string>{"ibtrg 16"}));
}
