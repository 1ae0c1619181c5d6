// The whole-path benchmark: runs each in-process measurement of bench_receive in a fresh
// process, measures the start-up and the idle load of the real program from outside, and
// prints one table of every figure with its target.
//
// Usage: bench_whole [--quick]   (--quick: small amounts and single runs, to try it out)
//        bench_whole --memory      (only what a 2 GiB stream leaves in memory, and its rate)
//        bench_whole --stream RATE text|hex|minimal [RUNS]   (one stream's CPU only)
// BENCH_NO_WM=1: no window manager on the display (the CPU figures are taken under one).
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/init.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "bench_proc.h"
#include "bench_pty.h"
#include "bench_stream.h"
#include "model/settings_store.h"
#include "model/setup.h"

namespace {

using Clock = std::chrono::steady_clock;
/// vantri draws a stream at most every this many milliseconds; the minimal frame is held to
/// the same pace, so that both draw as many frames.
constexpr int vantri_pace_ms = 100;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

/// How much each measurement does.
struct Plan {
    int rate_runs = 3;
    int rate_mib = 256;
    int memory_runs = 3;
    int memory_mib = 1024;
    int keys = 200;
    int closes = 9;
    int starts = 9; // a start varies by a tenth from one to the next on a shared machine
    int idle_seconds = 30;
    int idle_processes = 3;
    int chart_points = 1000000;
    int poll_seconds = 10;
    int stream_rounds = 3;
    int stream_seconds = 15;
    int tab_rounds = 3;
    int long_mib = 2048;  ///< the long stream of the memory rows
    int long_keepmib = 64; ///< what the program keeps in memory meanwhile
};

/// The whole contents of a file (empty when it cannot be read).
std::string ReadWhole(const std::string& path)
{
    std::string text;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

/// "name value" lines of one bench_receive run.
using Figures = std::map<std::string, double>;

/// Runs bench_receive with the arguments and reads its figures; exits when it fails.
Figures Measure(const std::vector<std::string>& args)
{
    int out[2];
    if (pipe(out) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    TempFolder scratch;
    const std::string errors = scratch.File("stderr.txt");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0)
            dup2(err, 2);
        close(out[0]);
        std::vector<char*> argv{const_cast<char*>(BENCH_RECEIVE_BIN)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(BENCH_RECEIVE_BIN, argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Figures figures;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t blank = line.find(' ');
        if (blank != std::string::npos)
            figures[line.substr(0, blank)] = std::atof(line.c_str() + blank + 1);
        at = end + 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string what;
        for (const std::string& a : args)
            what += " " + a;
        std::fprintf(stderr, "bench_receive%s failed; it said:\n%s\n", what.c_str(),
                     ReadWhole(errors).c_str());
        std::fprintf(stderr, "figures so far:\n%s\n", text.c_str());
        std::exit(1);
    }
    std::fprintf(stderr, ".");
    return figures;
}

/// Sees top-level windows being mapped on the X display.
class MapWatcher {
public:
    MapWatcher()
    {
        display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "bench_whole: no X display\n");
            std::exit(1);
        }
        // A window may be gone before its property is read: that is no error here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        pid_atom = XInternAtom(display, "_NET_WM_PID", False);
        XSync(display, False);
    }
    ~MapWatcher() { XCloseDisplay(display); }

    /// Waits until a top-level window of the process is mapped; false when the time ran out.
    bool WaitMapped(pid_t pid, Clock::time_point deadline, Clock::time_point& when)
    {
        for (;;) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapNotify && !event.xmap.override_redirect &&
                    WindowPid(event.xmap.window) == pid) {
                    when = Clock::now();
                    return true;
                }
            }
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return false;
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::max<double>(1, Ms(left))));
        }
    }
    /// Forgets the windows mapped so far.
    void Drain()
    {
        XSync(display, False);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }

private:
    long WindowPid(Window window)
    {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data && items == 1 && format == 32)
            pid = *reinterpret_cast<long*>(data);
        if (data)
            XFree(data);
        return pid;
    }

    Display* display;
    Atom pid_atom;
};

/// Starts a program in a folder with arguments, output discarded; `home` (when given) becomes
/// its HOME and configuration folder. With `marks` given, the program writes the steps of its
/// start (VANTRI_TRACE_START) into that file. Returns its process id.
pid_t Launch(const char* program, const std::string& folder,
             const std::vector<std::string>& args = {}, const std::string& home = std::string(),
             const std::string& marks = std::string())
{
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (!marks.empty()) {
            const int file = open(marks.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (file >= 0)
                dup2(file, 2);
            setenv("VANTRI_TRACE_START", "1", 1);
        }
        if (!home.empty()) {
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(program, argv.data());
        _exit(127);
    }
    return pid;
}

/// Runs a program to its end (output discarded); true when it exited with 0.
bool RunQuietly(const std::vector<std::string>& args)
{
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Ends a process with SIGTERM (the program closes its window as the close box does) and
/// waits for it; SIGKILL when it takes more than 5 seconds.
void Terminate(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

/// A folder with a settings file that opens `port` at start, as after a session that
/// closed while connected.
void WriteSettings(const TempFolder& folder, const std::string& port, int viewas = 0,
                   int keepmib = 0)
{
    SetupRecord record;
    if (keepmib > 0)
        record.keepmib = keepmib;
    record.winport = port;
    record.viewas = viewas;
    record.connect = true;
    record.width = 800;
    record.height = 600;
    const std::string file = folder.File("vantri.db");
    std::string error;
    if (!CreateSettingsFile(file, record, &error) || !SaveSettingsFile(file, record, &error)) {
        std::fprintf(stderr, "bench_whole: cannot write %s: %s\n", file.c_str(), error.c_str());
        std::exit(1);
    }
}

/// The steps of one start: each step's name and its milliseconds from the end of the step
/// before (the first from the process start, "mapped" until the window was mapped).
using StartSteps = std::vector<std::pair<std::string, double>>;

/// The steps a program wrote into `file` ("vantri start-up: <ms> <step>", monotonic clock),
/// from `start` until `mapped`.
StartSteps ReadStartSteps(const std::string& file, Clock::time_point start,
                          Clock::time_point mapped)
{
    // The steady clock is the monotonic one the programs write.
    double last = Ms(start.time_since_epoch());
    StartSteps steps;
    std::istringstream lines(ReadWhole(file));
    std::string line;
    const std::string head = "vantri start-up: ";
    while (std::getline(lines, line)) {
        if (line.compare(0, head.size(), head) != 0)
            continue;
        std::istringstream fields(line.substr(head.size()));
        double ms = 0;
        std::string step;
        if (!(fields >> ms) || !std::getline(fields >> std::ws, step))
            continue;
        steps.emplace_back(step, ms - last);
        last = ms;
    }
    steps.emplace_back("mapped", Ms(mapped.time_since_epoch()) - last);
    return steps;
}

/// Milliseconds from the start of `program` until its window is mapped and, when `port` is
/// given, the port is open; -1 when that did not happen within 20 s. With `steps` given, the
/// program says where its start went (VANTRI_TRACE_START).
double StartUpMs(MapWatcher& watcher, const char* program, const TempFolder& folder,
                 const std::string& port, const std::vector<std::string>& args = {},
                 const std::string& home = std::string(), StartSteps* steps = nullptr)
{
    watcher.Drain();
    const std::string marks = steps ? folder.File("start-steps.txt") : std::string();
    const auto start = Clock::now();
    const pid_t pid = Launch(program, folder.Path(), args, home, marks);
    Clock::time_point ready;
    double ms = -1;
    if (watcher.WaitMapped(pid, start + std::chrono::seconds(20), ready)) {
        // The port is opened before the window shows; this confirms it (or waits for it).
        bool open = port.empty() || HasOpen(pid, port);
        while (!open && Clock::now() - start < std::chrono::seconds(20)) {
            usleep(500);
            open = HasOpen(pid, port);
            ready = Clock::now();
        }
        if (open)
            ms = Ms(ready - start);
    }
    Terminate(pid);
    if (steps && ms >= 0)
        *steps = ReadStartSteps(marks, start, ready);
    usleep(200000);
    return ms;
}

/// Prints where the start-ups went, step by step: medians over the runs of each program, the
/// steps in the order the first program took them (a step the other has not is left empty).
void PrintStartSteps(const std::vector<StartSteps>& own, const std::vector<StartSteps>& minimal)
{
    // The medians of each step; `order` (when given) gets the steps in the order first seen.
    auto medians = [](const std::vector<StartSteps>& runs, std::vector<std::string>* order) {
        std::map<std::string, std::vector<double>> by_step;
        for (const StartSteps& run : runs)
            for (const auto& [step, ms] : run) {
                if (order && by_step.find(step) == by_step.end())
                    order->push_back(step);
                by_step[step].push_back(ms);
            }
        std::map<std::string, double> result;
        for (auto& [step, values] : by_step)
            result[step] = Median(values);
        return result;
    };
    std::vector<std::string> order;
    const auto vantri = medians(own, &order);
    const auto bare = medians(minimal, nullptr);
    if (vantri.empty())
        return;
    std::printf("\nWhere the start-up goes (medians of %zu starts each, ms; each step from the end "
                "of the one before, the first from the process start):\n",
                own.size());
    std::printf("| step ends when          | vantri | minimal frame (no GL) |\n");
    std::printf("|-------------------------|--------|-----------------------|\n");
    double vantriSum = 0, bareSum = 0;
    for (const std::string& step : order) {
        const auto other = bare.find(step);
        char bareText[32] = "";
        if (other != bare.end()) {
            std::snprintf(bareText, sizeof bareText, "%.1f", other->second);
            bareSum += other->second;
        }
        vantriSum += vantri.at(step);
        std::printf("| %-23s | %6.1f | %21s |\n", step.c_str(), vantri.at(step), bareText);
    }
    std::printf("| %-23s | %6.1f | %21.1f |\n", "sum of the medians", vantriSum, bareSum);
    std::printf("(The minimal frame's \"frame made\" ends with its frame made; vantri's with the "
                "bare frame, before its contents.)\n");
}

struct IdleResult {
    std::vector<double> shares; ///< CPU share of a core, per process
};

/// The program measured: BENCH_VANTRI names another build of it (to compare two builds).
const char* VantriBin()
{
    const char* other = std::getenv("BENCH_VANTRI");
    return other && *other ? other : VANTRI_BIN;
}

/// CPU share of a core that the program uses over `seconds` with its port open and nothing
/// arriving; `count` processes at once, each on a pseudo-terminal of its own.
IdleResult MeasureIdle(MapWatcher& watcher, int count, int seconds)
{
    std::vector<std::unique_ptr<BenchPty>> ptys;
    std::vector<std::unique_ptr<TempFolder>> folders;
    std::vector<pid_t> pids;
    watcher.Drain();
    for (int i = 0; i < count; ++i) {
        ptys.push_back(std::make_unique<BenchPty>());
        folders.push_back(std::make_unique<TempFolder>());
        WriteSettings(*folders.back(), ptys.back()->SlavePath());
        pids.push_back(Launch(VantriBin(), folders.back()->Path()));
    }
    IdleResult result;
    bool ready = true;
    // Up when the port is open (the window is built and shown right after it opens); the
    // window mapping is not waited for here: with several programs starting at once it can
    // be missed.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < count; ++i) {
        while (!HasOpen(pids[i], ptys[i]->SlavePath()) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ready = ready && HasOpen(pids[i], ptys[i]->SlavePath());
    }
    if (ready) {
        std::this_thread::sleep_for(std::chrono::seconds(2)); // start-up work settles
        std::vector<double> before;
        for (pid_t pid : pids)
            before.push_back(CpuSeconds(pid));
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double wall = Ms(Clock::now() - start) / 1000;
        for (int i = 0; i < count; ++i)
            result.shares.push_back((CpuSeconds(pids[i]) - before[i]) / wall);
    }
    for (pid_t pid : pids)
        Terminate(pid);
    return result;
}

/// What a program cost while an instrument talked to it.
struct StreamCpu {
    double share = -1;  ///< CPU share of a core over the window (-1: the program did not come up)
    double gui = -1;    ///< the share of its main (GUI) thread alone
    double behind = 0;  ///< bytes the writer was behind the line rate at the end
};

/// Waits up to 20 s until the process holds `path` open; false when it never did.
bool WaitOpen(pid_t pid, const std::string& path)
{
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!HasOpen(pid, path)) {
        if (Clock::now() > deadline || waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

/// The CPU share of a core that each of `clocks` (CPU seconds so far, -1 when they cannot be
/// read) takes over `seconds` of a stream that has just begun, the first second left out (the
/// view fills its page); -1 for a clock that could not be read.
std::vector<double> StreamedShares(int seconds, const std::vector<std::function<double()>>& clocks)
{
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<double> before;
    for (const auto& clock : clocks)
        before.push_back(clock());
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = Ms(Clock::now() - start) / 1000;
    std::vector<double> shares;
    for (size_t i = 0; i < clocks.size(); ++i) {
        const double after = clocks[i]();
        shares.push_back(before[i] >= 0 && after >= 0 ? (after - before[i]) / wall : -1);
    }
    return shares;
}

/// The CPU share of a core that the process `pid` (every thread, and its main thread alone in
/// `gui`) takes over `seconds` of a stream, as StreamedShares; -1 when it could not be read.
double StreamedShare(pid_t pid, int seconds, double* gui = nullptr)
{
    const std::vector<double> shares = StreamedShares(
        seconds, {[pid] { return CpuSeconds(pid); }, [pid] { return ThreadCpuSecondsOf(pid, pid); }});
    if (gui)
        *gui = shares[1];
    return shares[0];
}

/// Streams instrument text lines at `rate` bytes a second into `pty` for `seconds` while the
/// running process `pid` reads them, and takes its CPU time (utime + stime of every thread)
/// over that window; the first second of the stream is left out (the view fills its page).
StreamCpu StreamInto(pid_t pid, BenchPty& pty, const StreamPattern& pattern, int rate,
                     int seconds)
{
    StreamCpu result;
    PacedWriter writer;
    writer.Start(pty.Master(), pattern, rate);
    result.share = StreamedShare(pid, seconds, &result.gui);
    result.behind = static_cast<double>(writer.Due()) - static_cast<double>(writer.Written());
    writer.Stop();
    return result;
}

/// vantri on a settings file that opens a fresh pty at start (text view, or hex view when
/// `viewas` is 1), streamed into at `rate`.
StreamCpu VantriStream(int rate, int viewas, int seconds, const StreamPattern& pattern)
{
    BenchPty pty;
    TempFolder folder;
    WriteSettings(folder, pty.SlavePath(), viewas);
    const pid_t pid = Launch(VantriBin(), folder.Path());
    StreamCpu result;
    if (WaitOpen(pid, pty.SlavePath())) {
        std::this_thread::sleep_for(std::chrono::seconds(1)); // start-up work settles
        result = StreamInto(pid, pty, pattern, rate, seconds);
    }
    Terminate(pid);
    return result;
}

/// The plain reader of a stream: a thread of this process that waits in poll() on the pty and
/// a stop pipe and reads what came, as vantri's receive thread does, and draws nothing: what
/// taking each line as it comes costs any program at least.
StreamCpu PlainReaderStream(int rate, int seconds, const StreamPattern& pattern)
{
    BenchPty pty;
    int stop[2];
    if (pipe(stop) != 0)
        return {};
    std::atomic<pid_t> tid{0};
    std::thread reader([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        std::vector<char> buffer(1 << 16);
        pollfd fds[2] = {{pty.Slave(), POLLIN, 0}, {stop[0], POLLIN, 0}};
        while (poll(fds, 2, -1) >= 0 && !(fds[1].revents & POLLIN))
            if ((fds[0].revents & POLLIN) && read(pty.Slave(), buffer.data(), buffer.size()) < 0)
                break;
    });
    while (tid == 0)
        std::this_thread::yield();
    StreamCpu result;
    PacedWriter writer;
    writer.Start(pty.Master(), pattern, rate);
    const pid_t reading = tid;
    result.share =
        StreamedShares(seconds, {[reading] { return ThreadCpuSecondsOf(getpid(), reading); }})[0];
    writer.Stop();
    if (write(stop[1], "x", 1) != 1)
        std::perror("bench_whole: stopping the plain reader");
    reader.join();
    close(stop[0]);
    close(stop[1]);
    return result;
}

/// The minimal frame program reading a fresh pty and drawing its last lines, streamed into at
/// `rate` and drawn at vantri's pace: what any program on this toolkit pays for showing the
/// lines as they come.
StreamCpu MinimalStream(int rate, int seconds, const StreamPattern& pattern)
{
    BenchPty pty;
    TempFolder folder;
    const pid_t pid = Launch(BENCH_MIN_FRAME_BIN, folder.Path(),
                             {"--no-gl", "--stream", pty.SlavePath(), "--pace",
                              std::to_string(vantri_pace_ms)});
    StreamCpu result;
    if (WaitOpen(pid, pty.SlavePath())) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        result = StreamInto(pid, pty, pattern, rate, seconds);
    }
    Terminate(pid);
    return result;
}

/// A window manager (openbox) on the display while this lives, as every desktop has. Without
/// one, GTK asks the X server at every frame whether a window manager has come (a round trip
/// per frame that no user's desktop has).
class WindowManager {
public:
    WindowManager()
    {
        if (std::getenv("BENCH_NO_WM")) // to compare with a bare display
            return;
        pid = Launch("openbox", folder.Path(), {"--sm-disable"});
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        for (int i = 0; i < 500 && !running; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                   XA_WINDOW, &type, &format, &items, &after, &data) == Success) {
                running = type == XA_WINDOW && items == 1;
                if (data)
                    XFree(data);
            }
            if (!running)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XCloseDisplay(display);
        if (running)
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // it settles
    }
    ~WindowManager()
    {
        Terminate(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    /// Whether it runs (openbox is there and took the display).
    bool Running() const { return running; }

private:
    TempFolder folder;
    pid_t pid = -1;
    bool running = false;
};

/// A folder with a settings file of one tab per port, each connected at the last close (the
/// first tab in the settings table, the others in the tab table).
void WriteTabSettings(const TempFolder& folder, const std::vector<std::string>& ports)
{
    SetupRecord record;
    record.winport = ports.front();
    record.connect = true;
    record.width = 800;
    record.height = 600;
    std::vector<SetupRecord> tabs;
    for (size_t i = 1; i < ports.size(); ++i) {
        tabs.push_back(record);
        tabs.back().winport = ports[i];
    }
    const std::string file = folder.File("vantri.db");
    std::string error;
    if (!CreateSettingsFile(file, record, &error) || !SaveSettingsFile(file, record, tabs, &error)) {
        std::fprintf(stderr, "bench_whole: cannot write %s: %s\n", file.c_str(), error.c_str());
        std::exit(1);
    }
}

/// What the program cost with several tabs.
struct TabsCost {
    double share = -1; ///< CPU share of a core while every tab was streamed into
    double rss_kib = -1; ///< resident memory once the tabs were open and idle
};

/// vantri with `count` tabs, each connected to a pty of its own, the first shown. With a
/// `rate`, a simulated instrument streams into every tab at that rate and the CPU is taken
/// as for one tab; without, the resident memory once the program settled.
TabsCost VantriTabs(int count, int rate, int seconds, const StreamPattern& pattern)
{
    std::vector<std::unique_ptr<BenchPty>> ptys;
    std::vector<std::string> ports;
    for (int i = 0; i < count; ++i) {
        ptys.push_back(std::make_unique<BenchPty>());
        ports.push_back(ptys.back()->SlavePath());
    }
    TempFolder folder;
    WriteTabSettings(folder, ports);
    const pid_t pid = Launch(VantriBin(), folder.Path());
    TabsCost result;
    bool open = true;
    for (const std::string& port : ports)
        open = open && WaitOpen(pid, port);
    if (open) {
        std::this_thread::sleep_for(std::chrono::seconds(2)); // start-up work settles
        if (rate <= 0) {
            result.rss_kib = static_cast<double>(StatusKiB("VmRSS", pid));
        } else {
            std::vector<std::unique_ptr<PacedWriter>> writers;
            for (auto& pty : ptys) {
                writers.push_back(std::make_unique<PacedWriter>());
                writers.back()->Start(pty->Master(), pattern, rate);
            }
            result.share = StreamedShare(pid, seconds);
            for (auto& writer : writers)
                writer->Stop();
        }
    }
    Terminate(pid);
    return result;
}

/// CuteCom (Debian's Qt serial terminal) on the same kind of stream: a session of its own in
/// a fresh configuration folder names the pty as its device; CuteCom has no option to open
/// the device at start, so its Open button is pressed with its key (Alt+O) through xdotool
/// once its window is mapped. Plain (text) output, no log, no timestamps.
StreamCpu CuteComStream(int rate, int seconds, const StreamPattern& pattern)
{
    BenchPty pty;
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() + "/.config/CuteCom");
    FILE* conf = std::fopen((folder.Path() + "/.config/CuteCom/CuteCom5.conf").c_str(), "w");
    if (!conf)
        return {};
    std::fprintf(conf,
                 "[CuteCom]\nsession=bench\n\n[sessions]\n1\\BaudRate=115200\n"
                 "1\\DataBits=8\n1\\Device=%s\n1\\FlowControl=0\n1\\OpenMode=3\n"
                 "1\\Parity=0\n1\\StopBits=1\n1\\autoReconnect=false\n1\\name=bench\n"
                 "1\\showCtrlCharacters=false\n1\\showTimestamp=false\nsize=1\n",
                 pty.SlavePath().c_str());
    std::fclose(conf);
    const pid_t pid = Launch("cutecom", folder.Path(), {"-s", "bench"}, folder.Path());
    StreamCpu result;
    // Its window is waited for by xdotool: under a window manager the root window does not
    // see the program's own window mapped.
    if (RunQuietly({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--pid",
                    std::to_string(pid), "--name", "CuteCom"})) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // its widgets settle
        RunQuietly({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name",
                    "CuteCom", "windowfocus", "--sync", "key", "alt+o"});
        if (WaitOpen(pid, pty.SlavePath())) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            result = StreamInto(pid, pty, pattern, rate, seconds);
        }
    }
    Terminate(pid);
    return result;
}

std::vector<double> Column(const std::vector<Figures>& runs, const char* name)
{
    std::vector<double> values;
    for (const Figures& f : runs) {
        auto it = f.find(name);
        if (it != f.end())
            values.push_back(it->second);
    }
    return values;
}

double Max(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double Sum(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

struct Row {
    std::string figure, result, target, met, how;
};

void PrintTable(const std::vector<Row>& rows)
{
    size_t w[4] = {6, 6, 6, 3};
    for (const Row& r : rows) {
        w[0] = std::max(w[0], r.figure.size());
        w[1] = std::max(w[1], r.result.size());
        w[2] = std::max(w[2], r.target.size());
    }
    auto line = [&](const std::string& a, const std::string& b, const std::string& c,
                    const std::string& d, const std::string& e) {
        std::printf("| %-*s | %-*s | %-*s | %-*s | %s |\n", int(w[0]), a.c_str(), int(w[1]),
                    b.c_str(), int(w[2]), c.c_str(), int(w[3]), d.c_str(), e.c_str());
    };
    line("figure", "result", "target", "met", "how it was measured");
    std::printf("|%s|%s|%s|%s|---|\n", std::string(w[0] + 2, '-').c_str(),
                std::string(w[1] + 2, '-').c_str(), std::string(w[2] + 2, '-').c_str(),
                std::string(w[3] + 2, '-').c_str());
    for (const Row& r : rows)
        line(r.figure, r.result, r.target, r.met, r.how);
}

/// The rows of what several tabs cost: every tab streamed into against one tab, taken in
/// turns, and the resident memory of one and of eight idle tabs.
void TabRows(const Plan& plan, std::vector<Row>& rows)
{
    const StreamPattern lines = StreamPattern::Text();
    std::vector<double> one, four, rssOne, rssEight;
    for (int round = 0; round < plan.tab_rounds; ++round) {
        const TabsCost a = VantriTabs(1, 11520, plan.stream_seconds, lines);
        const TabsCost b = VantriTabs(4, 11520, plan.stream_seconds, lines);
        if (a.share >= 0 && b.share >= 0) {
            one.push_back(a.share);
            four.push_back(b.share);
        }
        const TabsCost idleOne = VantriTabs(1, 0, 0, lines);
        const TabsCost idleEight = VantriTabs(8, 0, 0, lines);
        if (idleOne.rss_kib > 0 && idleEight.rss_kib > 0) {
            rssOne.push_back(idleOne.rss_kib);
            rssEight.push_back(idleEight.rss_kib);
        }
        std::fprintf(stderr, ".");
    }
    const bool seen = !one.empty();
    const double shareOne = Median(one) * 100, shareFour = Median(four) * 100;
    const double ratio = seen && shareOne > 0 ? shareFour / shareOne : 0;
    rows.push_back({"CPU, 4 tabs each streamed 11,520 B/s",
                    seen ? Format("%.2f %% of a core = %.2f x one tab (%.2f %%)", shareFour, ratio,
                                  shareOne)
                         : std::string("not seen"),
                    "< 2 x one tab", seen && ratio < 2 ? "yes" : "NO",
                    Format("median of %d rounds, taken in turns: the real program on a settings "
                           "file of 4 tabs, each connected to a pty of its own, the first shown; a "
                           "simulated instrument streams text lines into each at 11,520 B/s; "
                           "utime+stime over %d s; against the same with one tab",
                           plan.tab_rounds, plan.stream_seconds)});
    const bool rssSeen = !rssOne.empty();
    const double mOne = Median(rssOne) / 1024, mEight = Median(rssEight) / 1024;
    rows.push_back({"resident memory, 1 and 8 idle tabs",
                    rssSeen ? Format("%.1f MiB and %.1f MiB: %.2f MiB for each further tab", mOne,
                                     mEight, (mEight - mOne) / 7)
                            : std::string("not seen"),
                    "small", "-",
                    Format("median of %d: VmRSS of the real program 2 s after every tab's pty was "
                           "open, nothing arriving",
                           plan.tab_rounds)});
}

/// What a long stream leaves in memory: the real program on a settings file that keeps
/// `keepmib` MiB of received data in memory, its resident memory before and after `mib` MiB
/// streamed into its pty as fast as it takes them, and how fast it took them against a plain
/// reader draining the same pty.
void MemoryRows(int keepmib, int mib, std::vector<Row>& rows)
{
    const StreamPattern lines = StreamPattern::Text();
    const uint64_t total = uint64_t(mib) << 20;
    // The floor: a plain reader drains a quarter of the amount (each way of waiting) before
    // and after the program; the fastest counts (other work only ever slows a run down).
    const uint64_t floorTotal = total / 4;
    double floorSeconds = 0;
    auto floorRound = [&] {
        BenchPty pty;
        for (bool polled : {false, true}) {
            const double seconds = DrainSeconds(pty.Master(), pty.Slave(), lines, floorTotal, polled);
            if (floorSeconds == 0 || seconds < floorSeconds)
                floorSeconds = seconds;
        }
    };
    floorRound();
    BenchPty pty;
    TempFolder folder;
    WriteSettings(folder, pty.SlavePath(), 0, keepmib);
    // The store's file goes into the folder's cache (HOME is the folder).
    const pid_t pid = Launch(VantriBin(), folder.Path(), {}, folder.Path());
    double baseline = -1, after = -1, peak = -1, seconds = -1;
    double anon = -1, file = -1, shmem = -1;
    if (WaitOpen(pid, pty.SlavePath())) {
        std::this_thread::sleep_for(std::chrono::seconds(2)); // start-up work settles
        baseline = StatusKiB("VmRSS", pid) / 1024.0;
        StreamWriter writer;
        writer.Start(pty.Master(), lines, total);
        writer.Join();
        seconds = Ms(Clock::now() - writer.Started()) / 1000;
        // Until the program has taken what it read and is idle again (at most 60 s).
        double cpu = CpuSeconds(pid);
        for (int i = 0; i < 120; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const double now = CpuSeconds(pid);
            const bool idle = now - cpu < 0.02;
            cpu = now;
            if (idle)
                break;
        }
        after = StatusKiB("VmRSS", pid) / 1024.0;
        peak = StatusKiB("VmHWM", pid) / 1024.0;
        anon = StatusKiB("RssAnon", pid) / 1024.0;
        file = StatusKiB("RssFile", pid) / 1024.0;
        shmem = StatusKiB("RssShmem", pid) / 1024.0;
    }
    Terminate(pid);
    floorRound();
    const bool seen = baseline > 0 && after > 0 && seconds > 0 && floorSeconds > 0;
    const double bound = 1.25 * keepmib + baseline;
    rows.push_back({Format("memory after %d MiB, keepmib %d", mib, keepmib),
                    seen ? Format("%.1f MiB resident (anonymous %.1f, file %.1f, shared %.1f; "
                                  "baseline %.1f MiB, peak %.1f MiB) against %.1f MiB",
                                  after, anon, file, shmem, baseline, peak, bound)
                         : std::string("not seen"),
                    "<= 1.25 x bound + baseline", seen && after <= bound ? "yes" : "NO",
                    Format("the real program (Release) on a settings file that opens a pty and "
                           "keeps %d MiB in memory (keepmib), HOME in a fresh folder (the store's "
                           "file in its cache); VmRSS of /proc/<pid>/status 2 s after the pty was "
                           "open (baseline) and once the program was idle after %d MiB of CR LF "
                           "text lines were written to the master as fast as it took them; peak: "
                           "VmHWM",
                           keepmib, mib)});
    const double rate = seen ? double(mib) / seconds : 0;
    const double floorRate = floorSeconds > 0 ? double(floorTotal >> 20) / floorSeconds : 0;
    const double ratio = floorRate > 0 ? rate / floorRate : 0;
    rows.push_back({Format("drain rate of %d MiB, keepmib %d", mib, keepmib),
                    seen ? Format("%.0f MiB/s = %.2f x floor (floor %.0f MiB/s)", rate, ratio,
                                  floorRate)
                         : std::string("not seen"),
                    ">= 0.7 x floor", seen && ratio >= 0.7 ? "yes" : "NO",
                    Format("the same run: %d MiB over the time from the writer's start until the "
                           "pty took the last byte; floor: a plain reader (blocking read(), and "
                           "poll()+read()) draining %d MiB of the same lines from a pty, before "
                           "and after the program, fastest of the four",
                           mib, int(floorTotal >> 20))});
}

std::string LoadAverage()
{
    std::string text = ReadWhole("/proc/loadavg");
    size_t cut = 0;
    for (int fields = 0; fields < 3 && cut != std::string::npos; ++fields)
        cut = text.find(' ', cut + 1);
    return text.substr(0, cut);
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit; // the settings store runs its statements on wx threads
    if (!toolkit.IsOk()) {
        std::fprintf(stderr, "bench_whole: cannot start wxWidgets\n");
        return 1;
    }
    Plan plan;
    bool cpuOnly = false; // --cpu: only what the real program costs (streaming, start-up, idle)
    bool startOnly = false; // --start: only start-up and idle
    bool tabsOnly = false;  // --tabs: only what several tabs cost
    bool memoryOnly = false; // --memory: only what a long stream leaves in memory
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            plan = Plan{1, 64, 1, 256, 50, 3, 2, 5, 1, 1000000, 3, 1, 5, 1, 256, 64};
        else if (std::strcmp(argv[i], "--cpu") == 0)
            cpuOnly = true;
        else if (std::strcmp(argv[i], "--start") == 0)
            cpuOnly = startOnly = true;
        else if (std::strcmp(argv[i], "--tabs") == 0)
            tabsOnly = true;
        else if (std::strcmp(argv[i], "--memory") == 0)
            memoryOnly = true;
    }
    const std::string loadBefore = LoadAverage();
    // Everything but the start-up is measured under a window manager, as on a desktop (the
    // start-up watches the program's own window being mapped, which a window manager hides).
    auto manager = std::make_unique<WindowManager>();
    const bool managed = manager->Running();
    // --stream RATE text|hex [RUNS]: only the real program's CPU on one stream, to compare builds.
    for (int i = 1; i + 2 < argc; ++i) {
        if (std::strcmp(argv[i], "--stream") != 0)
            continue;
        const int rate = std::atoi(argv[i + 1]);
        const int view = std::strcmp(argv[i + 2], "hex") == 0       ? 1
                         : std::strcmp(argv[i + 2], "minimal") == 0 ? 2
                                                                    : 0;
        const int runs = i + 3 < argc ? std::max(1, std::atoi(argv[i + 3])) : plan.stream_rounds;
        std::vector<double> shares;
        for (int r = 0; r < runs; ++r) {
            const StreamCpu own =
                view == 2 ? MinimalStream(rate, plan.stream_seconds, StreamPattern::Text())
                          : VantriStream(rate, view, plan.stream_seconds, StreamPattern::Text());
            if (own.share >= 0)
                shares.push_back(own.share);
            std::printf("%.2f %% ", own.share * 100);
            std::fflush(stdout);
        }
        std::printf("\nmedian %.2f %% of a core, %d B/s, %s view\n",
                    shares.empty() ? -1.0 : Median(shares) * 100, rate,
                    view == 2 ? "minimal frame's" : view ? "hex" : "text");
        return 0;
    }
    // --start-compare OTHER [RUNS]: the start-up of this build and of another vantri binary,
    // in turns with the minimal frame, to tell two builds apart on the same machine.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--start-compare") != 0)
            continue;
        manager.reset(); // the start-up watches the windows being mapped
        const char* other = argv[i + 1];
        const int runs = i + 2 < argc ? std::max(1, std::atoi(argv[i + 2])) : 9;
        MapWatcher watcher;
        BenchPty pty;
        TempFolder ownFolder, otherFolder, minimalFolder;
        WriteSettings(ownFolder, pty.SlavePath());
        WriteSettings(otherFolder, pty.SlavePath());
        StartUpMs(watcher, VANTRI_BIN, ownFolder, pty.SlavePath()); // libraries into the cache
        StartUpMs(watcher, other, otherFolder, pty.SlavePath());
        StartUpMs(watcher, BENCH_MIN_FRAME_BIN, minimalFolder, "", {"--no-gl"});
        std::vector<double> own, theirs, minimal;
        for (int r = 0; r < runs; ++r) {
            own.push_back(StartUpMs(watcher, VANTRI_BIN, ownFolder, pty.SlavePath()));
            theirs.push_back(StartUpMs(watcher, other, otherFolder, pty.SlavePath()));
            minimal.push_back(
                StartUpMs(watcher, BENCH_MIN_FRAME_BIN, minimalFolder, "", {"--no-gl"}));
            std::printf("%.0f %.0f %.0f\n", own.back(), theirs.back(), minimal.back());
            std::fflush(stdout);
        }
        std::printf("median start-up: this build %.0f ms, %s %.0f ms, minimal frame (no GL) "
                    "%.0f ms; this build %.2f x the other, %.2f x the minimal frame\n",
                    Median(own), other, Median(theirs), Median(minimal),
                    Median(own) / Median(theirs), Median(own) / Median(minimal));
        return 0;
    }
    if (memoryOnly) {
        std::fprintf(stderr, "memory benchmark (a minute or two) ");
        std::vector<Row> rows;
        MemoryRows(plan.long_keepmib, plan.long_mib, rows);
        std::fprintf(stderr, " done\n\n");
        PrintTable(rows);
        std::printf("\nMachine: %ld processors, load average %s before and %s after.\n",
                    sysconf(_SC_NPROCESSORS_ONLN), loadBefore.c_str(), LoadAverage().c_str());
        return 0;
    }
    if (tabsOnly) {
        std::fprintf(stderr, "tabs benchmark (a few minutes) ");
        std::vector<Row> rows;
        TabRows(plan, rows);
        std::fprintf(stderr, " done\n\n");
        PrintTable(rows);
        std::printf("\nMachine: %ld processors, load average %s before and %s after.\n",
                    sysconf(_SC_NPROCESSORS_ONLN), loadBefore.c_str(), LoadAverage().c_str());
        return 0;
    }
    std::fprintf(stderr, "whole-path benchmark (this takes a few minutes) ");

    // In-process measurements of the real main window, each run in a fresh process.
    std::vector<Figures> text, hex, memory, net;
    Figures keys, close, chart, polling;
    for (int i = 0; i < plan.rate_runs && !cpuOnly; ++i) {
        text.push_back(Measure({"text", std::to_string(plan.rate_mib)}));
        hex.push_back(Measure({"hex", std::to_string(plan.rate_mib)}));
        net.push_back(Measure({"rfc2217", std::to_string(plan.rate_mib)}));
    }
    for (int i = 0; i < plan.memory_runs && !cpuOnly; ++i)
        memory.push_back(Measure({"memory", std::to_string(plan.memory_mib)}));
    if (!cpuOnly) {
        keys = Measure({"keys", std::to_string(plan.keys)});
        close = Measure({"close", std::to_string(plan.closes)});
        chart = Measure({"chart", std::to_string(plan.chart_points)});
        polling = Measure({"poll", std::to_string(plan.poll_seconds)});
    }

    // The real program, from outside.
    MapWatcher watcher;
    BenchPty pty;
    // What watching an instrument costs: the rates of a 9600 and a 115200 baud line and ten
    // times the latter, each view, and CuteCom on the middle one, taken in turns.
    const StreamPattern lines = StreamPattern::Text();
    const int rates[3] = {960, 11520, 115200};
    std::vector<double> streamCpu[2][3], streamGui[2][3], cutecomCpu, minimalCpu[3], plainCpu[3];
    double streamBehind = 0;
    for (int round = 0; round < plan.stream_rounds && !startOnly; ++round) {
        const StreamCpu peer = CuteComStream(rates[1], plan.stream_seconds, lines);
        if (peer.share >= 0)
            cutecomCpu.push_back(peer.share);
        for (int view = 0; view < 2; ++view)
            for (int r = 0; r < 3; ++r) {
                const StreamCpu own = VantriStream(rates[r], view, plan.stream_seconds, lines);
                if (own.share >= 0)
                    streamCpu[view][r].push_back(own.share);
                if (own.gui >= 0)
                    streamGui[view][r].push_back(own.gui);
                streamBehind = std::max(streamBehind, own.behind);
            }
        for (int r = 0; r < 3; ++r) {
            const StreamCpu floor = MinimalStream(rates[r], plan.stream_seconds, lines);
            if (floor.share >= 0)
                minimalCpu[r].push_back(floor.share);
            const StreamCpu plain = PlainReaderStream(rates[r], plan.stream_seconds, lines);
            if (plain.share >= 0)
                plainCpu[r].push_back(plain.share);
        }
        std::fprintf(stderr, ".");
    }

    manager.reset();
    TempFolder vantriFolder, minimalFolder, gtktermFolder;
    WriteSettings(vantriFolder, pty.SlavePath());
    const std::vector<std::string> gtktermArgs{"-p", pty.SlavePath()};
    StartUpMs(watcher, VantriBin(), vantriFolder, pty.SlavePath()); // libraries into the cache
    StartUpMs(watcher, BENCH_MIN_FRAME_BIN, minimalFolder, "");
    StartUpMs(watcher, "gtkterm", gtktermFolder, pty.SlavePath(), gtktermArgs, gtktermFolder.Path());
    std::vector<double> vantriStart, minimalStart, gtktermStart, minimalNoGlStart;
    // Each program says where its start went (a line on standard error for each step).
    std::vector<StartSteps> vantriSteps, minimalSteps;
    for (int i = 0; i < plan.starts; ++i) {
        StartSteps own, bare;
        vantriStart.push_back(StartUpMs(watcher, VantriBin(), vantriFolder, pty.SlavePath(), {},
                                        std::string(), &own));
        minimalStart.push_back(StartUpMs(watcher, BENCH_MIN_FRAME_BIN, minimalFolder, ""));
        minimalNoGlStart.push_back(StartUpMs(watcher, BENCH_MIN_FRAME_BIN, minimalFolder, "",
                                             {"--no-gl"}, std::string(), &bare));
        if (!own.empty())
            vantriSteps.push_back(own);
        if (!bare.empty())
            minimalSteps.push_back(bare);
        gtktermStart.push_back(StartUpMs(watcher, "gtkterm", gtktermFolder, pty.SlavePath(),
                                         gtktermArgs, gtktermFolder.Path()));
        std::fprintf(stderr, ".");
    }
    if (managed)
        manager = std::make_unique<WindowManager>();
    const IdleResult idle = MeasureIdle(watcher, plan.idle_processes, plan.idle_seconds);
    std::vector<Row> tabRows;
    if (!cpuOnly) {
        TabRows(plan, tabRows);
        MemoryRows(plan.long_keepmib, plan.long_mib, tabRows);
    }
    std::fprintf(stderr, " done\n\n");

    std::vector<Row> rows;
    auto yes = [](bool ok) { return std::string(ok ? "yes" : "NO"); };
    const std::string runs = Format("median of %d runs", plan.rate_runs);
    if (!cpuOnly) {
        for (int view = 0; view < 2; ++view) {
            const auto& r = view == 0 ? text : hex;
            const double ratio = Median(Column(r, "ratio"));
            rows.push_back({view == 0 ? "receive rate, text view" : "receive rate, hex view",
                            Format("%.0f MiB/s = %.2f x floor (floor %.0f MiB/s)",
                                   Median(Column(r, "vantri_mibs")), ratio,
                                   Median(Column(r, "floor_mibs"))),
                            ">= 0.7 x floor", yes(ratio >= 0.7),
                            Format("%s; real main window under Xvfb on a pty pair, auto-scroll and "
                                   "data log on, %d MiB of %s written to the master as fast as it "
                                   "takes them, until the view's store holds all; floor: the same "
                                   "pty read by a plain reader (blocking read(), and poll()+read()) "
                                   "before and after, fastest of the four",
                                   runs.c_str(), plan.rate_mib,
                                   view == 0 ? "CR LF text lines" : "random bytes")});
        }
        const double netRatio = Median(Column(net, "net_ratio"));
        rows.push_back({"receive rate, rfc2217:// through ser2net",
                        Format("%.0f MiB/s = %.2f x the local pty (%.0f MiB/s); %.2f x a plain "
                               "reader through ser2net (%.0f MiB/s)",
                               Median(Column(net, "net_mibs")), netRatio,
                               Median(Column(net, "local_mibs")), Median(Column(net, "net_floor_ratio")),
                               Median(Column(net, "net_floor_mibs"))),
                        "none", "-",
                        Format("%s; as the text view row, but the window opens "
                               "rfc2217://127.0.0.1:<port> of a ser2net (telnet(rfc2217) accepter) "
                               "on localhost serving the pty; against the same window on the pty "
                               "itself in the same process just before; plain reader: poll() and "
                               "Read() of a NetPort on the same server, no window; ser2net used "
                               "%.2f of a core meanwhile",
                               runs.c_str(), Median(Column(net, "cpu_ser2net_share")))});
        double sent = Sum(Column(text, "sent")) + Sum(Column(hex, "sent")) + Sum(Column(net, "sent")) +
                      plan.memory_runs * double(uint64_t(plan.memory_mib) << 20);
        double lost = Sum(Column(text, "lost_view")) + Sum(Column(text, "lost_log")) +
                      Sum(Column(hex, "lost_view")) + Sum(Column(hex, "lost_log")) +
                      Sum(Column(net, "lost_view")) + Sum(Column(net, "lost_log")) +
                      Sum(Column(memory, "lost_view"));
        rows.push_back({"bytes lost", Format("%.0f of %.0f MiB sent", lost, sent / (1 << 20)), "0",
                        yes(lost == 0),
                        "every rate and memory run: the view's store and the log file compared "
                        "with what was written (missing, different or extra bytes)"});
        const double tick = Median(Column(text, "longest_tick_ms"));
        rows.push_back({"longest tick while streaming",
                        Format("%.1f ms (worst run %.1f ms)", tick, Max(Column(text, "longest_tick_ms"))),
                        "<= 30 ms", yes(tick <= 30),
                        Format("%s of the text view: the window's own longest tick handler "
                               "(GetLongestTick)", runs.c_str())});
        const double growth = Median(Column(memory, "growth_ratio"));
        rows.push_back({Format("memory while streaming %d MiB", plan.memory_mib),
                        Format("%.3f x held (worst run %.3f)", growth, Max(Column(memory, "growth_ratio"))),
                        "<= 1.25", yes(growth <= 1.25),
                        Format("median of %d runs, text view, no log: peak resident growth (VmHWM at "
                               "the end less VmRSS before streaming) / bytes the store holds",
                               plan.memory_runs)});
        const double key = keys.at("key_median_us") / 1000;
        rows.push_back({"keystroke to device",
                        Format("%.3f ms (slowest %.3f ms)", key, keys.at("key_max_us") / 1000),
                        "<= 2 ms", yes(key <= 2),
                        Format("median of %d: raw mode, a wxEVT_CHAR key event to the console from "
                               "the running event loop, until the byte is readable at the pty "
                               "master (poll)", plan.keys)});
    }
    const std::string streamHow =
        Format("median of %d runs: utime+stime of the real program from /proc/<pid>/stat over "
               "%d s (the GUI thread's from /proc/<pid>/task/<pid>/stat) while a simulated "
               "instrument writes numbered text lines (CR LF, 20 to 70 characters) to a pty at "
               "that rate, each line when it is due, the program "
               "started on a settings file that opens the pty, following the end; minimal "
               "frame (text rows): bench_min_frame reading the same stream on its event loop "
               "and drawing its last lines in toolkit text, at most every %d ms as vantri, "
               "likewise; plain reader: a thread waiting in poll() on the same stream and "
               "reading what came, nothing drawn (what taking each line as it comes costs)",
               plan.stream_rounds, plan.stream_seconds, vantri_pace_ms);
    const double peer = Median(cutecomCpu) * 100;
    for (int view = 0; view < 2 && !startOnly; ++view)
        for (int r = 0; r < 3; ++r) {
            const bool seen = !streamCpu[view][r].empty() && (r != 1 || !cutecomCpu.empty());
            const double share = Median(streamCpu[view][r]) * 100;
            const double limit = r == 0 ? 2 : r == 1 ? 5 : 10;
            std::string result = Format("%.2f %% of a core (highest %.2f %%)", share,
                                        Max(streamCpu[view][r]) * 100);
            std::string target = Format("< %.0f %%", limit);
            bool met = seen && share < limit;
            if (!streamGui[view][r].empty())
                result += Format(" = GUI thread %.2f %% + other threads (receiving) %.2f %%",
                                 Median(streamGui[view][r]) * 100,
                                 share - Median(streamGui[view][r]) * 100);
            if (view == 0 && !minimalCpu[r].empty())
                result += Format("; minimal frame %.2f %%", Median(minimalCpu[r]) * 100);
            if (view == 0 && !plainCpu[r].empty())
                result += Format("; plain reader %.2f %%", Median(plainCpu[r]) * 100);
            if (r == 1) {
                result += Format("; CuteCom %.2f %% (highest %.2f %%) = %.2f x", peer,
                                 Max(cutecomCpu) * 100, peer > 0 ? share / peer : 0);
                target = "<= 0.5 x CuteCom and < 5 %";
                met = met && share <= 0.5 * peer;
            }
            rows.push_back({Format("CPU, %s view, %s B/s stream", view == 0 ? "text" : "hex",
                                   r == 0 ? "960" : r == 1 ? "11,520" : "115,200"),
                            seen ? result : std::string("not seen"), target, yes(met),
                            r == 1 ? streamHow + "; CuteCom (Debian's package, plain output) "
                                                 "on the same stream in the same round, its "
                                                 "session naming the pty and opened with its "
                                                 "Open key"
                                   : streamHow});
        }
    const double vStart = Median(vantriStart), mStart = Median(minimalStart),
                 gStart = Median(gtktermStart);
    const bool startOk = vStart > 0 && mStart > 0 && gStart > 0;
    const double startRatio = startOk ? vStart / mStart : 0;
    const double peerRatio = startOk ? vStart / gStart : 0;
    rows.push_back({"start-up",
                    startOk ? Format("%.0f ms: %.2f x gtkterm (%.0f ms), %.2f x the minimal frame "
                                     "(%.0f ms)",
                                     vStart, peerRatio, gStart, startRatio, mStart)
                            : std::string("not seen"),
                    "<= 1.0 x gtkterm, <= 1.3 x minimal", yes(startOk && peerRatio <= 1.0 && startRatio <= 1.3),
                    Format("medians of %d, taken in turns: process start (fork) until the main "
                           "window is mapped (X MapNotify) with its port open (/proc/<pid>/fd), "
                           "the real binary on a settings file that reopens a pty; gtkterm "
                           "(Debian's package) with -p on the same pty, likewise; the minimal "
                           "frame program of bench/ until its frame is mapped",
                           plan.starts)});
    if (!cpuOnly) {
        const double closeMs = close.at("close_median_ms");
        rows.push_back({"close", Format("%.1f ms (slowest %.1f ms)", closeMs, close.at("close_max_ms")),
                        "<= 50 ms", yes(closeMs <= 50),
                        Format("median of %d in-process: Close() of a connected window with data "
                               "and a running log, through the close handler with the settings "
                               "save, until the toolkit deleted the window",
                               plan.closes)});
    }
    const bool idleOk = !idle.shares.empty();
    const double idleShare = idleOk ? Median(idle.shares) * 100 : 0;
    rows.push_back({"idle",
                    idleOk ? Format("%.2f %% of a core (highest %.2f %%)", idleShare,
                                    Max(idle.shares) * 100)
                           : std::string("not seen"),
                    "<= 0.3 %", yes(idleOk && idleShare <= 0.3),
                    Format("median of %d real processes at once: utime+stime from "
                           "/proc/<pid>/stat over %d s with the port (a pty) open and nothing "
                           "arriving",
                           plan.idle_processes, plan.idle_seconds)});
    if (!cpuOnly) {
        const double redraw = chart.at("chart_redraw_median_ms");
        rows.push_back({Format("chart redraw, %d points", plan.chart_points),
                        Format("%.1f ms (slowest %.1f ms)", redraw, chart.at("chart_redraw_max_ms")),
                        "<= 16 ms", yes(redraw <= 16),
                        Format("median of 30 in-process: Refresh() and Update() of the chart pane "
                               "(%.0f pixels wide) holding the points, through its paint handler "
                               "(min/max per pixel column)",
                               chart.at("chart_width"))});
        const double pollShare = polling.at("poll_cpu_share") * 100;
        rows.push_back({"CPU while polling at 10 Hz, chart shown",
                        Format("%.2f %% of a core (%.1f answers/s)", pollShare,
                               polling.at("poll_answers_per_s")),
                        "< 3 %", yes(pollShare < 3),
                        Format("in-process over %d s: macro 1 polls MEAS? every 100 ms, a device "
                               "thread on the pty answers each at once, the chart draws each "
                               "reading; getrusage of the process (window, its threads, the device "
                               "thread; the X server not counted)",
                               plan.poll_seconds)});
    }
    rows.insert(rows.end(), tabRows.begin(), tabRows.end());
    PrintTable(rows);

    if (!cpuOnly) {
        std::printf("\nBehind the receive rates (medians; no targets):\n");
        for (int view = 0; view < 2; ++view) {
            const auto& r = view == 0 ? text : hex;
            std::printf("  %s view: plain readers %.0f MiB/s with blocking read(), %.0f MiB/s with "
                        "poll()+read()\n",
                        view == 0 ? "text" : "hex", Median(Column(r, "floor_read_mibs")),
                        Median(Column(r, "floor_poll_mibs")));
            std::printf("    CPU while the window streamed, in cores: GUI thread %.2f, the window's "
                        "other threads (receive thread) %.2f, device writer %.2f, X server %.2f; "
                        "whole machine %.2f of %ld\n",
                        Median(Column(r, "cpu_gui_share")), Median(Column(r, "cpu_others_share")),
                        Median(Column(r, "cpu_writer_share")), Median(Column(r, "cpu_xserver_share")),
                        Median(Column(r, "cpu_machine_cores")), sysconf(_SC_NPROCESSORS_ONLN));
            std::printf("    a second: %.0f wake-ups, %.0f ticks, %.0f data window paints, %.0f "
                        "paints of the whole window; the GUI thread's longest time away from the "
                        "event loop %.0f ms\n",
                        Median(Column(r, "wakes_per_s")), Median(Column(r, "ticks_per_s")),
                        Median(Column(r, "data_paints_per_s")), Median(Column(r, "frame_paints_per_s")),
                        Median(Column(r, "longest_gap_ms")));
        }
        std::printf("  memory runs: %.0f MiB/s through the window; the store reserved %.3f x held\n",
                    Median(Column(memory, "vantri_mibs")), Median(Column(memory, "capacity_ratio")));
    }
    if (!startOnly)
        std::printf("\nThe simulated instrument was at most %.0f bytes behind its line rate at the "
                    "end of a vantri stream (the program kept up when this is a line or two).\n",
                    streamBehind);
    // vantri tells GTK not to load OpenGL, which neither gtkterm nor the minimal frame do:
    // the minimal frame told the same shows what the rest of vantri's start costs.
    const double mNoGl = Median(minimalNoGlStart);
    if (mNoGl > 0 && vStart > 0)
        std::printf("\nStart-up against the minimal frame with OpenGL also left out (GDK_GL=disable, "
                    "as vantri sets it): %.0f ms, vantri %.2f x that.\n",
                    mNoGl, vStart / mNoGl);
    PrintStartSteps(vantriSteps, minimalSteps);
    std::printf("\n%s\n", managed ? "Every figure but the start-up was measured under a window "
                                     "manager (openbox), as on a desktop."
                                   : "No window manager ran (BENCH_NO_WM set, or openbox missing): "
                                     "the CPU figures include GTK's per-frame question for one.");
    std::printf("\nMachine: %ld processors, load average %s before and %s after (figures vary "
                "with what else runs).\n",
                sysconf(_SC_NPROCESSORS_ONLN), loadBefore.c_str(), LoadAverage().c_str());
    return 0;
}
