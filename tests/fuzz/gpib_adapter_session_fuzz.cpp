// Fuzz target: a whole session with a "++" GPIB adapter that misbehaves as the input says.
//
// A thread plays the adapter on the master side of a pseudo-terminal. For each line the host
// sends it ("++" command or data), it takes the next step of the script (the fuzz input):
// answer as a sound adapter would, send given bytes, wait, flood, send without end, hang up or
// stay silent; once the script is used up it answers as a sound adapter does. Meanwhile the
// target drives a real GpibAdapter on the slave side as the program does: Open, Write, Read
// until the answer ends, serial poll, Query("*IDN?"), Listens, the SRQ line, Close.
//
// Checked: each call returns within a deadline (else the target aborts naming the call: a
// hang is a finding), no answer is over 1 MiB, and the adapter's name and the device's
// message hold no control characters (the window shows them in its message line).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "fuzz_finding.h"
#include "io/gpib_adapter.h"
#include "io/io_base.h"
#include "support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;

/// Longest a call may take. The device's own waits are short here (100 ms on the bus, 200 ms
/// for an answer), so only a hang comes near it.
const int kDeadlineMs = 5000;
/// Longest answer a read or a query may hand over.
const size_t kMaxAnswer = 1 << 20;
/// The script's waits and finite floods, in all of a run.
const int kMaxDelayMs = 1000;
const size_t kMaxFlood = 4 << 20;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

const char* const kTarget = "gpib_adapter_session";

/// Aborts the process when a call does not return within the deadline: libFuzzer keeps the
/// input that made it hang.
class Watchdog {
public:
    static Watchdog& Get()
    {
        static Watchdog* watchdog = new Watchdog;  // its thread outlives every run
        return *watchdog;
    }
    void Start(const char* call)
    {
        caller = pthread_self();
        started.store(NowMs());
        what.store(call);
    }
    void Stop() { what.store(nullptr); }

private:
    Watchdog()
    {
        std::thread([this] { Watch(); }).detach();
    }
    void Watch()
    {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const char* call = what.load();
            if (call && NowMs() - started.load() > kDeadlineMs) {
                NoteFinding(kTarget, std::string(call) + " did not return within " +
                                         std::to_string(kDeadlineMs) + " ms: a hang", "");
                // Aborted on the calling thread, the stack shows where the call hangs.
                pthread_kill(caller, SIGABRT);
                std::this_thread::sleep_for(std::chrono::seconds(5));
                std::abort();
            }
        }
    }

    std::atomic<const char*> what{nullptr};
    std::atomic<int64_t> started{0};
    pthread_t caller{};
};

/// One call under the watchdog.
class Call {
public:
    explicit Call(const char* name) { Watchdog::Get().Start(name); }
    ~Call() { Watchdog::Get().Stop(); }
};

/// The fuzz input read step by step; zeros once it is used up.
class Script {
public:
    Script(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool Done() const { return at >= size; }
    size_t At() const { return at; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string Bytes(size_t n)
    {
        n = std::min(n, size - at);
        std::string bytes(reinterpret_cast<const char*>(data) + at, n);
        at += n;
        return bytes;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

/// The adapter, played on the pseudo-terminal's master side by a thread of its own until
/// it is destroyed.
class AdapterPlayer {
public:
    AdapterPlayer(PtyPair& pty, Script script) : pty(pty), script(script)
    {
        thread = std::thread([this] { Run(); });
    }
    ~AdapterPlayer()
    {
        stop.store(true);
        thread.join();
    }

private:
    void Run()
    {
        char buf[4096];
        auto nextTrickle = Clock::now();
        while (!stop.load()) {
            const int fd = pty.master_fd();
            if (fd < 0) {  // hung up: the script is over
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (endless && out.size() < sizeof buf) {
                if (!trickle)
                    out.append(sizeof buf, endlessByte);
                else if (Clock::now() >= nextTrickle) {
                    out += endlessByte;
                    nextTrickle = Clock::now() + std::chrono::milliseconds(10);
                }
            }
            pollfd p{fd, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0};
            poll(&p, 1, 2);
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0)
                Take(buf, static_cast<size_t>(n));
            Flush();
        }
    }

    void Flush()
    {
        const int fd = pty.master_fd();
        if (fd < 0 || out.empty())
            return;
        const ssize_t n = write(fd, out.data(), out.size());
        if (n > 0)
            out.erase(0, static_cast<size_t>(n));
    }

    /// Splits the host's bytes into lines as the adapter does: an unescaped CR or LF ends a
    /// line, ESC makes the next byte data, a line starting with an unescaped "++" is a command.
    void Take(const char* bytes, size_t n)
    {
        for (size_t i = 0; i < n && pty.master_fd() >= 0; ++i) {
            const char c = bytes[i];
            if (escape) {
                escape = false;
                if (line.size() < 2)
                    plainStart = false;
                line += c;
            } else if (c == 27) {
                escape = true;
            } else if (c == '\r' || c == '\n') {
                if (!line.empty())
                    Answer(plainStart && line.compare(0, 2, "++") == 0);
                line.clear();
                plainStart = true;
            } else {
                line += c;
            }
        }
    }

    /// Plays the script's steps for the line just received.
    void Answer(bool command)
    {
        // GPIB_FUZZ_TRACE=1 lists the lines and the step each takes (to write an input).
        if (trace)
            std::fprintf(stderr, "line %d (script at %zu): %s\n", lines++, script.At(),
                         PrintableBytes(line).c_str());
        for (;;) {
            if (script.Done()) {
                out += Sound(command);
                return;
            }
            switch (script.Byte() % 10) {
            case 0:
            case 8:
                out += Sound(command);
                return;
            case 1:  // an answer line of its own
                out += script.Bytes(script.Byte()) + "\n";
                return;
            case 2:  // bytes before what the next step sends
                out += script.Bytes(script.Byte());
                continue;
            case 3: {  // a wait (nothing read or sent meanwhile) before the next step
                const int ms = std::min(script.Byte() % 100, delayLeft);
                delayLeft -= ms;
                Flush();
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                continue;
            }
            case 4: {  // a flood of one byte before the next step
                const char c = static_cast<char>(script.Byte());
                const size_t n = std::min<size_t>((script.Byte() + 1u) * 1024u, floodLeft);
                floodLeft -= n;
                out.append(n, c);
                continue;
            }
            case 5:  // bytes without end, flat out or one every 10 ms, until the session ends
                trickle = script.Byte() & 1;
                endlessByte = static_cast<char>(script.Byte());
                endless = true;
                return;
            case 6:  // the adapter is unplugged
                pty.CloseMaster();
                return;
            case 7:  // no answer
                return;
            case 9:  // the answer twice
                out += Sound(command);
                out += Sound(command);
                return;
            }
        }
    }

    /// What a sound adapter with a sound instrument at every address answers to the line.
    std::string Sound(bool command)
    {
        if (!command) {
            if (line.find('?') != std::string::npos)
                messageReady = true;
            return "";
        }
        const std::string c = line.substr(2);
        if (c == "ver")
            return "Prologix GPIB-USB Controller version 6.101\r\n";
        if (c.compare(0, 5, "spoll") == 0)
            return messageReady ? "16\r\n" : "0\r\n";
        if (c.compare(0, 4, "read") == 0 && c.compare(0, 8, "read_tmo") != 0) {
            if (!messageReady)
                return "";
            messageReady = false;
            return "VANTRI,FUZZ,0,1.0\n";
        }
        if (c == "srq")
            return "0\r\n";
        return "";
    }

    PtyPair& pty;
    Script script;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::string out;           ///< bytes not yet sent to the host
    std::string line;          ///< the host's line so far
    bool escape = false;       ///< the last byte was an unescaped ESC
    bool plainStart = true;    ///< the line's first two bytes came unescaped
    bool messageReady = false; ///< the instrument has an answer (MAV)
    bool endless = false;
    bool trickle = false;
    char endlessByte = 0;
    int delayLeft = kMaxDelayMs;
    size_t floodLeft = kMaxFlood;
    const bool trace = std::getenv("GPIB_FUZZ_TRACE") != nullptr;
    int lines = 0;
};

bool HasControl(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

void CheckTexts(const GpibAdapter& device)
{
    if (HasControl(device.AdapterName()))
        Finding(kTarget, "the adapter's name holds a control character",
                "  name: " + PrintableBytes(device.AdapterName()) + "\n");
    if (HasControl(device.Message()))
        Finding(kTarget, "the device's message holds a control character",
                "  message: " + PrintableBytes(device.Message()) + "\n");
}

/// Reads as the instrument's worker does until the answer ended (or none came), for at most
/// a few seconds: an answer may go on for longer, but no single Read may wait; returns at
/// once when the adapter is gone.
void ReadUntilQuiet(GpibAdapter& device)
{
    char buf[4096];
    size_t answer = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < end) {
        int n = 0;
        {
            Call call("Read");
            n = device.Read(buf, sizeof buf);
        }
        if (n < 0)
            return;
        if (n > 0) {
            answer += static_cast<size_t>(n);
            if (answer > kMaxAnswer)
                Finding(kTarget, "Read handed over an answer of more than 1 MiB",
                        "  " + std::to_string(answer) + " bytes and going on\n");
            if (!device.GetPending())
                return; // this answer has ended (the next one is another read)
            continue;
        }
        if (!device.GetPending())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Session(GpibAdapter& device, const std::string& port, GpibSettings settings)
{
    const int pad = settings.adr1;
    {
        Call call("Open");
        device.Open(port.c_str(), &settings);
    }
    CheckTexts(device);
    {
        Call call("Write");
        device.Write("*IDN?\n", 6);
    }
    ReadUntilQuiet(device);
    int stb = 0;
    {
        Call call("Ioctl(IOCTL_GPIB_SERIAL_POLL)");
        device.Ioctl(IOCTL_GPIB_SERIAL_POLL, &stb);
    }
    std::string answer;
    {
        Call call("Query(\"*IDN?\")");
        answer = device.Query(pad, "*IDN?");
    }
    if (answer.size() > kMaxAnswer)
        Finding(kTarget, "Query handed over an answer of more than 1 MiB",
                "  " + std::to_string(answer.size()) + " bytes\n");
    {
        Call call("Listens");
        device.Listens(pad);
        device.Listens(pad + 1);
    }
    int lines = 0;
    {
        Call call("Ioctl(IOCTL_GPIB_GET_LINES)");
        device.Ioctl(IOCTL_GPIB_GET_LINES, &lines);
    }
    CheckTexts(device);
    {
        Call call("Close");
        device.Close();
    }
    CheckTexts(device);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Watchdog::Get();
    // The first byte sets the instrument's settings, the rest is the adapter's script.
    GpibSettings settings;
    settings.controller = GPIB_CONTROLLER_ADAPTER;
    settings.adr1 = 5;
    settings.timeout = 9;  // 100 ms on the bus
    settings.eot = data[0] & 1;
    settings.eosMode = (data[0] & 2) ? 0x04 : 0;
    settings.eosChar = (data[0] & 4) ? ';' : '\n';
    PtyPair pty;
    {
        AdapterPlayer player(pty, Script(data + 1, size - 1));
        GpibAdapter device;
        device.SetAnswerTimeout(200);
        Session(device, pty.path(), settings);
    }  // the device is closed before the player stops
    return 0;
}
