// The simulated instrument, driven through its pseudo-terminal as vantri would drive it.

#include "support/pty_pair.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Runs the simulated instrument as a child process and checks, byte for byte, what comes back
// through its port. `Instrument` forks the program, takes the port's name from the first line of
// its output and opens that port; the tests then exchange bytes with `Send` and `Receive`. A
// failed start leaves `fd` at -1, so tests that use the port check it before sending. Expected
// streams are rebuilt here, by `StreamLine` or a seeded generator, instead of being taken from the
// program. `Wait` clears `pid` once the child is reaped, and the destructor relies on that.
const char* const instrument_bin = TOOLS_DIR "/instrument/vantri-instrument";
// The answer without its line end; each test adds the end it expects, so 33 characters become 35
// with CR LF.
const std::string idn = "vantri,Simulated Instrument,0,1.0";

/// A running vantri-instrument and the program's end of its port.
class Instrument {
public:
    /// `open_port`: open the port it names (false: the test plays the far end elsewhere).
    explicit Instrument(const std::vector<std::string>& args, bool open_port = true)
    {
        // Carries the child's standard output to the test. Standard error is not redirected, so
        // the child's messages show up in the test's own output.
        int out[2];
        if (pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            // The pointers lead into `args`, which outlives them: execv either replaces the
            // process or returns at once.
            std::vector<char*> argv{const_cast<char*>(instrument_bin)};
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            execv(instrument_bin, argv.data());
            // Reached only when execv failed. _exit skips the exit handlers and buffered output
            // the child copied from the test process; 127 is the shell's code for a command that
            // could not be run.
            _exit(127);
        }
        // The parent has to drop its copy of the write end. Otherwise the read below would never
        // see the end of the pipe if the child died before finishing its first line.
        close(out[1]);
        stdout_fd = out[0];
        // The first line of output names the port.
        char c;
        // One byte at a time, so that nothing after the newline is taken. If the child could not
        // start, the pipe just ends, `port` stays empty and no port is opened.
        while (read(stdout_fd, &c, 1) == 1 && c != '\n')
            port += c;
        if (open_port && !port.empty())
            Open();
    }

    ~Instrument()
    {
        // The port is closed first and the output pipe last: while the child is still stopping,
        // its pipe has a reader, so a late write there does not raise SIGPIPE.
        Close();
        // After a successful `Wait` the pid is -1, and kill(-1, ...) would signal every process
        // the user may signal.
        if (pid > 0) {
            kill(pid, SIGTERM);
            Wait();
        }
        if (stdout_fd >= 0)
            close(stdout_fd);
    }

    /// Opens the port as a program would: raw, non-blocking.
    void Open()
    {
        // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. O_NONBLOCK
        // lets `Send` and `Receive` keep their own waiting times.
        fd = open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return;
        termios t;
        tcgetattr(fd, &t);
        // Raw mode turns off echo, line editing, signal characters and CR/LF translation, any of
        // which would change the bytes the tests compare.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }

    void Close()
    {
        if (fd >= 0)
            close(fd);
        // Marks the port closed, so that the destructor can call this again after a test did,
        // without closing a descriptor number that now belongs to something else.
        fd = -1;
    }

    // Needs an open port and returns only once every byte is written; a write that takes part of
    // the data is continued from `done`.
    void Send(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else {
                // The port took nothing, as when its buffer is full: wait up to 100 ms for room
                // instead of spinning.
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
            }
        }
    }

    /// Reads until `count` bytes came or `timeout_ms` passed.
    std::string Receive(size_t count, int timeout_ms = 3000)
    {
        std::string got;
        // Measured on the steady clock, so a change of the system time neither shortens nor
        // lengthens the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        char buf[4096];
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            // Short waits let the loop look at the deadline often. The result is not needed: with
            // nothing there, the non-blocking read returns -1 and the loop goes round again.
            poll(&p, 1, 20);
            // Never takes more than is still wanted, so bytes past `count` stay in the port for
            // the next call.
            const ssize_t n = read(fd, buf, std::min(sizeof buf, count - got.size()));
            if (n > 0)
                got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

    /// Whatever arrives within the time.
    std::string ReceiveAll(int timeout_ms = 200)
    {
        // A count that is never reached, so the call always lasts the whole `timeout_ms`. That is
        // why it can also show that nothing more came.
        return Receive(static_cast<size_t>(-1) / 2, timeout_ms);
    }

    /// Waits for the process to end; its exit status (-1 if it did not end in 5 s).
    int Wait()
    {
        int status = 0;
        // 500 rounds of 10 ms make the 5 s.
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                // The system may reuse a reaped pid, so it is forgotten here and the destructor
                // will not signal it.
                pid = -1;
                // An end by signal is given as the shell does it: SIGTERM, 15, becomes 143 and
                // cannot be mistaken for a clean 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // -1 before the fork and after the child was reaped.
    pid_t pid = -1;
    int stdout_fd = -1;
    // The program's end of the port; -1 while it is closed or could not be opened.
    int fd = -1;
    std::string port;
};

/// Numbered lines as the instrument streams them.
std::string StreamLine(unsigned number)
{
    // 8 digits, a space, 43 characters of text and CR LF make 54 bytes. Even a ten-digit number
    // needs only 57 with the terminator, so 64 is enough.
    char text[64];
    std::snprintf(text, sizeof text, "%08u The quick brown fox jumps over the lazy dog\r\n",
                  number);
    return text;
}

TEST(Instrument, AnswersIdentificationAndChangingReadings)
{
    Instrument inst({});
    ASSERT_GE(inst.fd, 0) << "port '" << inst.port << "'";
    inst.Send("*IDN?\r\n");
    EXPECT_EQ(inst.Receive(idn.size() + 2), idn + "\r\n");

    // Three readings through the three query forms, lower case too: numbers, all different.
    inst.Send("MEAS?\r\nmeas:volt?\r\nREAD?\r\n");
    std::vector<double> readings;
    std::string text = inst.ReceiveAll(500);
    size_t start = 0;
    // `start` moves past each CR LF found, so after the loop it stands behind the last complete
    // line. Comparing it with the text's size then reveals an answer without an end.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        char* rest = nullptr;
        readings.push_back(std::strtod(line.c_str(), &rest));
        // strtod leaves `rest` at the first character it did not use; anything but the terminator
        // means the line held more than a number.
        EXPECT_TRUE(rest && *rest == '\0') << "not a number: " << line;
    }
    EXPECT_EQ(start, text.size()) << "unended answer in: " << text;
    ASSERT_EQ(readings.size(), 3u) << text;
    EXPECT_NE(readings[0], readings[1]);
    EXPECT_NE(readings[1], readings[2]);
}

TEST(Instrument, EachLineEndGivesOneAnswerPerLine)
{
    struct Case {
        const char* name;
        std::vector<std::string> writes; ///< sent one after the other, with a pause between
    };
    const Case cases[] = {
        {"LF", {"*IDN?\nhello there\n"}},
        {"CR", {"*IDN?\rhello there\r"}},
        {"CR LF", {"*IDN?\r\nhello there\r\n"}},
        {"CR LF split between writes", {"*IDN?\r", "\nhello there\r", "\n"}},
        {"line split between writes", {"*ID", "N?\r\nhello", " there\r\n"}},
    };
    // One instrument serves all the cases, so a line end left half handled by one case would spoil
    // the next one's answer.
    Instrument inst({});
    ASSERT_GE(inst.fd, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& w : c.writes) {
            inst.Send(w);
            // Gives the instrument time to read each write on its own. Without the pause the
            // pieces could arrive joined and the split cases would test nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The same two answers for every case: an LF arriving in a later write than its CR must
        // not count as another line.
        EXPECT_EQ(inst.ReceiveAll(), idn + "\r\nhello there\r\n");
    }
}

TEST(Instrument, AnswerEndOption)
{
    const std::pair<const char*, const char*> cases[] = {{"lf", "\n"}, {"cr", "\r"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Instrument inst({"--answer-end", c.first});
        ASSERT_GE(inst.fd, 0);
        // Both cases send CR LF, so the end of the answers has to come from the option and not
        // from the line received.
        inst.Send("echo me\r\n*IDN?\r\n");
        EXPECT_EQ(inst.ReceiveAll(), std::string("echo me") + c.second + idn + c.second);
    }
}

TEST(Instrument, TranscriptHoldsEveryByteReceivedWhileRunning)
{
    TempDir dir;
    const std::string transcript = dir.file("received.bin");
    Instrument inst({"--transcript", transcript});
    ASSERT_GE(inst.fd, 0);
    std::string sent;
    // All 256 values, among them NUL, the interrupt character and XON/XOFF, which a port not in
    // raw mode would swallow or act on.
    for (int b = 0; b < 256; ++b)
        sent += static_cast<char>(b);
    // A command, empty lines with mixed ends and a last line without one: the transcript must not
    // wait for a line to be complete.
    sent += "*IDN?\r\n\r\n\n\rno end";
    sent += std::string(10000, 'x');
    for (size_t at = 0; at < sent.size(); at += 1000)
        inst.Send(sent.substr(at, 1000));
    // Read while the program still runs: every byte is in the file as it came.
    EXPECT_TRUE(PollUntil([&] { return ReadFileBytes(transcript).size() >= sent.size(); }));
    EXPECT_EQ(ReadFileBytes(transcript), sent);
    EXPECT_NE(inst.pid, -1);
}

TEST(Instrument, StreamsNumberedLinesAtTheRate)
{
    // 1 s at 2000 bytes/s: as many whole 54-byte lines as fit into 2000 bytes.
    Instrument inst({"--stream", "lines", "--rate", "2000", "--seconds", "1"});
    ASSERT_GE(inst.fd, 0);
    const auto start = std::chrono::steady_clock::now();
    const size_t line_size = StreamLine(1).size();
    // 2000 / 54 gives 37 whole lines, 1998 bytes; a 38th would go past the 2000.
    const size_t lines = 2000 / line_size;
    std::string got = inst.Receive(lines * line_size, 10000);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Picks up anything sent beyond the 37 lines, which then fails the comparison.
    got += inst.ReceiveAll();
    std::string want;
    for (unsigned n = 1; n <= lines; ++n)
        want += StreamLine(n);
    EXPECT_EQ(got, want);
    // Paced, not sent in one burst: the last line is not due before 0.9 s.
    EXPECT_GE(took, 0.85);
}

TEST(Instrument, StreamsRandomBytesAfterATrigger)
{
    Instrument inst({"--stream", "binary", "--rate", "20000", "--seconds", "0.5", "--seed",
                     "7", "--trigger"});
    ASSERT_GE(inst.fd, 0);
    // 300 ms of silence show that the stream waits for the trigger.
    EXPECT_EQ(inst.ReceiveAll(300), "");
    inst.Send("*TRG\n");
    // 20000 bytes/s for 0.5 s are 10000 bytes; the read after this one catches any surplus.
    std::string got = inst.Receive(10000, 10000);
    got += inst.ReceiveAll();
    // Low bytes of the standard Mersenne twister from the seed: every byte value can come.
    std::mt19937 random(7);
    std::string want(10000, '\0');
    for (auto& c : want)
        c = static_cast<char>(random() & 0xff);
    EXPECT_EQ(got.size(), want.size());
    // Only finds the place of the first difference. The check itself compares with == so that a
    // failure prints an offset and not 10000 binary bytes.
    const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    EXPECT_TRUE(got == want) << "first difference at byte " << differ.first - got.begin();
    // Answers go on meanwhile.
    inst.Send("*IDN?\n");
    EXPECT_EQ(inst.ReceiveAll(), idn + "\r\n");
}

TEST(Instrument, PortSurvivesReopenAndLinkGoesAtStop)
{
    for (int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        TempDir dir;
        const std::string link = dir.file("port");
        Instrument inst({"--link", link});
        ASSERT_GE(inst.fd, 0);
        // readlink writes no terminator. The array starts out all zero and its last byte is held
        // back, so `target` always ends.
        char target[256] = "";
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(target, inst.port);

        // A program that closes its port and opens it again (through the link) is answered.
        inst.Close();
        inst.port = link;
        inst.Open();
        ASSERT_GE(inst.fd, 0);
        inst.Send("*IDN?\n");
        EXPECT_EQ(inst.ReceiveAll(), idn + "\r\n");

        kill(inst.pid, signal_number);
        // 0 means the program caught the signal and ended by itself; killed by it, `Wait` would
        // give 143 for SIGTERM or 130 for SIGINT.
        EXPECT_EQ(inst.Wait(), 0);
        struct stat st;
        // lstat looks at the link itself. stat would follow it and fail for a link whose port is
        // gone, hiding a link left behind.
        EXPECT_NE(lstat(link.c_str(), &st), 0) << "link left behind";
    }
}

TEST(Instrument, WorksOnAGivenPort)
{
    PtyPair line;
    // `fd` stays -1 here: the test talks through the other end, which `line` holds.
    Instrument inst({"--port", line.path()}, false);
    EXPECT_EQ(inst.port, line.path());
    line.Send("*IDN?\r\nhello\r\n");
    const std::string want = idn + "\r\nhello\r\n";
    EXPECT_EQ(line.Receive(want.size()), want);
}

TEST(Instrument, CommandLine)
{
    ProcessResult help = RunProcess(instrument_bin, {"vantri-instrument", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--transcript FILE"), std::string::npos);

    const std::vector<std::vector<std::string>> bad = {
        {"--stream", "video"}, {"--rate", "0"}, {"--seconds", "x"}, {"--answer-end", "lfcr"},
        {"--bogus"}, {"extra"}, {"--port", "/nonexistent/tty"},
    };
    for (const auto& args : bad) {
        std::vector<std::string> argv{"vantri-instrument"};
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessResult r = RunProcess(instrument_bin, argv);
        EXPECT_NE(r.exit_code, 0) << args[0];
        // Nothing may be printed on a refusal, because a caller takes the first line of output as
        // the port's name.
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_NE(r.err, "") << args[0];
    }
}

}  // namespace
