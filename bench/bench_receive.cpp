// The whole receive path in one process: the real main window on a pseudo-terminal, driven by
// its own timer and wake-ups in a running event loop, fed as fast as the terminal takes bytes.
// One measurement per run, printed as "name value" lines (read by bench_whole).
//
// Usage: bench_receive text MiB    receive rate with the text view and a data log, against a
//                                  plain reader of the same pseudo-terminal
//        bench_receive hex MiB     the same with random bytes and the hex view
//        bench_receive memory MiB  peak memory growth while the window takes MiB of text
//        bench_receive redraw N    what a drawing costs in the real window, N times each
//        bench_receive keys N      raw-mode keystroke to the byte at the device, N times
//        bench_receive close N     the close of a connected, logging window, N times
//        bench_receive rfc2217 MiB the text rate through ser2net (RFC 2217) on localhost in
//                                  front of the pseudo-terminal, against the same window on
//                                  the pseudo-terminal itself
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>

#include "widgets/window_ids.h"
#include "app/my_frame.h"
#include "app/options.h"
#include "bench_proc.h"
#include "bench_pty.h"
#include "bench_stream.h"
#include "io/net_port.h"
#include "model/setup.h"
#include "panels/module_rs232.h"
#include "ser2net_runner/ser2net_runner.h"
#include "views/chart_pane.h"
#include "views/chart_view.h"
#include "views/console.h"
#include "views/data_view.h"
#include "views/data_win.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

/// Opens up the toolkit's deletion of windows that were closed.
class BenchApp : public wxApp {
public:
    void DeletePending() { DeletePendingObjects(); }
};

BenchApp& App()
{
    return *static_cast<BenchApp*>(wxTheApp);
}

/// Runs the event loop until `done` holds, checking every few milliseconds; gives up when
/// `progress` stayed the same for `patience`. Notes the longest gap between two checks: the
/// longest time the GUI thread spent in anything else.
class LoopWatch : public wxTimer {
public:
    static constexpr int period_ms = 5;

    LoopWatch(std::function<bool()> done, std::function<uint64_t()> progress,
              Clock::duration patience)
        : done(std::move(done)), progress(std::move(progress)), patience(patience)
    {
    }

    /// True when `done` came to hold; End() is when it was seen.
    bool Run()
    {
        wxGUIEventLoop loop;
        this->loop = &loop;
        last_check = last_move = Clock::now();
        Start(period_ms, wxTIMER_CONTINUOUS);
        loop.Run();
        Stop();
        this->loop = nullptr;
        return finished;
    }
    Clock::time_point End() const { return end; }
    Clock::duration LongestGap() const { return longest_gap; }

    void Notify() override
    {
        const auto now = Clock::now();
        longest_gap = std::max(longest_gap, now - last_check);
        last_check = now;
        if (done()) {
            finished = true;
            end = now;
            loop->Exit();
            return;
        }
        const uint64_t p = progress ? progress() : 0;
        if (p != last_progress) {
            last_progress = p;
            last_move = now;
        } else if (now - last_move > patience) {
            loop->Exit();
        }
    }

private:
    std::function<bool()> done;
    std::function<uint64_t()> progress;
    Clock::duration patience;
    wxGUIEventLoop* loop = nullptr;
    bool finished = false;
    Clock::time_point end, last_check, last_move;
    Clock::duration longest_gap{0};
    uint64_t last_progress = ~uint64_t(0);
};

/// Runs the event loop for a while (the window lays itself out, timers fire).
void RunFor(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    LoopWatch watch([&] { return Clock::now() >= until; }, nullptr, std::chrono::hours(1));
    watch.Run();
}

void Command(MyFrame* frame, int id, bool checked = false)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetInt(checked);
    frame->GetEventHandler()->ProcessEvent(event);
    // A command that opens a dialog (the log's file selector) runs it once it has returned,
    // as the window's loop would run it next.
    wxTheApp->ProcessPendingEvents();
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_receive: %s\n", what);
    std::fflush(stdout);
    std::_Exit(3); // a writer may still block on the terminal
}

/// The main window as the program starts it, with the settings file in `dir`, connected to
/// `port`, auto-scroll on, text (viewas 0) or hex view (1).
MyFrame* StartFrame(const TempFolder& dir, const std::string& port, int viewas)
{
    settings_file = dir.File("vantri.db");
    ::Setup = SetupRecord();
    ::Setup.winport = port;
    ::Setup.refresh = true;
    auto* frame = new MyFrame("vantri 0.5.8", wxDefaultPosition, wxDefaultSize);
    frame->Show();
    RunFor(300);
    Command(frame, ID_OPEN);
    if (!frame->ActiveTab().GetConnection().GetPanel()->IsOpen())
        Fail("the window cannot open the pseudo-terminal");
    if (viewas)
        Command(frame, ID_VIEW_HEX);
    return frame;
}

/// Starts the data log into `path` through the log command, the file dialog answered.
void StartLog(MyFrame* frame, const std::string& path)
{
    frame->SetFileSelector([path](const wxString&, const wxString&, const wxString&,
                                  const wxString&, const wxString&,
                                  int) { return wxString(path); });
    Command(frame, ID_LOG, true);
    if (!frame->ActiveTab().GetConnection().IsLogging())
        Fail("the data log did not start");
}

/// Closes the window as its close box does and lets the toolkit delete it.
void CloseFrame(MyFrame* frame)
{
    frame->Close(true);
    App().DeletePending();
}

/// Seconds a plain reader takes to drain `total` bytes of the pattern through the
/// pseudo-terminal (DrainSeconds).
double FloorSeconds(BenchPty& pty, const StreamPattern& pattern, uint64_t total, bool polled)
{
    return DrainSeconds(pty.Master(), pty.Slave(), pattern, total, polled);
}

/// Counts the events the main window handles: the receive thread's wake-ups (queued calls),
/// ticks, and paints of the data window and of the main window itself (the latter means
/// the toolkit drew the window from its top down).
class EventCounter : public wxEventFilter {
public:
    explicit EventCounter(MyFrame* frame)
        : frame(frame), data(frame->ActiveTab().GetView()->GetDataWin())
    {
        wxEvtHandler::AddFilter(this);
    }
    ~EventCounter() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_ASYNC_METHOD_CALL)
            ++wakes;
        else if (type == wxEVT_UPDATE_UI && event.GetId() == ID_TICK)
            ++ticks;
        else if (type == wxEVT_PAINT && event.GetEventObject() == data)
            ++data_paints;
        else if (type == wxEVT_PAINT && event.GetEventObject() == frame)
            ++frame_paints;
        return Event_Skip;
    }
    long wakes = 0, ticks = 0, data_paints = 0, frame_paints = 0;

private:
    const wxObject* frame;
    const wxObject* data;
};

/// How a stream went through the window.
struct StreamResult {
    double seconds;              ///< from the writer's start until the store held every byte
    Clock::duration longest_gap; ///< longest time the GUI thread did not come to the watch
    double cpu_gui = 0;          ///< CPU seconds of the GUI thread meanwhile
    double cpu_writer = 0;       ///< of the thread playing the device
    double cpu_others = 0;       ///< of the other threads (the receive thread among them)
    double cpu_xserver = -1;     ///< of the X server (-1: not found)
    double cpu_machine = 0;      ///< of every processor of the machine, every process
};

/// Streams `total` bytes through the window and waits until its store holds them all.
StreamResult StreamThrough(MyFrame* frame, BenchPty& pty, const StreamPattern& pattern,
                           uint64_t total)
{
    wxDView* view = frame->ActiveTab().GetView();
    const uint64_t before = view->GetDataLength();
    StreamWriter writer;
    LoopWatch watch([&] { return view->GetDataLength() - before >= total; },
                    [&] { return view->GetDataLength() + writer.Written(); },
                    std::chrono::seconds(20));
    const auto cpuBefore = ThreadCpuSeconds();
    const pid_t xserver = XServerPid();
    const double xBefore = xserver ? CpuSeconds(xserver) : -1;
    const double machineBefore = MachineBusySeconds();
    writer.Start(pty.Master(), pattern, total);
    if (!watch.Run()) {
        std::printf("lost_view %llu\n",
                    static_cast<unsigned long long>(total - (view->GetDataLength() - before)));
        Fail("the window stopped taking data");
    }
    StreamResult result{Seconds(watch.End() - writer.Started()), watch.LongestGap()};
    if (xBefore >= 0)
        result.cpu_xserver = CpuSeconds(xserver) - xBefore;
    result.cpu_machine = MachineBusySeconds() - machineBefore;
    for (const auto& [tid, cpu] : ThreadCpuSeconds()) {
        auto was = cpuBefore.find(tid);
        const double used = cpu - (was == cpuBefore.end() ? 0 : was->second);
        if (tid == getpid())
            result.cpu_gui += used;
        else if (tid != writer.ThreadId())
            result.cpu_others += used;
    }
    writer.Join();
    result.cpu_writer = writer.CpuSeconds();
    return result;
}

int RunRate(bool hex, uint64_t total)
{
    const StreamPattern pattern = hex ? StreamPattern::Random() : StreamPattern::Text();
    BenchPty pty;
    // The floor: both plain readers, before and after the window (other work on a shared
    // machine only ever slows a run down, so the fastest is the terminal's own pace).
    double floorRead = FloorSeconds(pty, pattern, total, false);
    double floorPolled = FloorSeconds(pty, pattern, total, true);

    TempFolder dir;
    MyFrame* frame = StartFrame(dir, pty.SlavePath(), hex ? 1 : 0);
    const std::string log = dir.File("stream.log");
    StartLog(frame, log);
    EventCounter events(frame);
    const StreamResult stream = StreamThrough(frame, pty, pattern, total);
    const double seconds = stream.seconds;
    RunFor(100); // the last drawing
    const auto longestTick = frame->GetLongestTick();
    Command(frame, ID_LOG, false);
    const DataBuffer& store = frame->ActiveTab().GetView()->GetBuffer();
    const uint64_t lostView = pattern.Mismatches(store.GetData(), store.GetLength(), total);
    const uint64_t lostLog = pattern.FileMismatches(log, total);
    CloseFrame(frame);

    floorRead = std::min(floorRead, FloorSeconds(pty, pattern, total, false));
    floorPolled = std::min(floorPolled, FloorSeconds(pty, pattern, total, true));
    const double floor = std::min(floorRead, floorPolled);

    const double mib = static_cast<double>(total) / (1 << 20);
    std::printf("floor_read_mibs %.2f\n", mib / floorRead);
    std::printf("floor_poll_mibs %.2f\n", mib / floorPolled);
    std::printf("floor_mibs %.2f\n", mib / floor);
    std::printf("vantri_mibs %.2f\n", mib / seconds);
    std::printf("ratio %.4f\n", floor / seconds);
    std::printf("sent %llu\n", static_cast<unsigned long long>(total));
    std::printf("lost_view %llu\n", static_cast<unsigned long long>(lostView));
    std::printf("lost_log %llu\n", static_cast<unsigned long long>(lostLog));
    std::printf("longest_tick_ms %.3f\n", longestTick.count() / 1e3);
    std::printf("longest_gap_ms %.3f\n",
                std::chrono::duration<double, std::milli>(stream.longest_gap).count());
    std::printf("cpu_gui_share %.3f\n", stream.cpu_gui / seconds);
    std::printf("cpu_writer_share %.3f\n", stream.cpu_writer / seconds);
    std::printf("cpu_others_share %.3f\n", stream.cpu_others / seconds);
    if (stream.cpu_xserver >= 0)
        std::printf("cpu_xserver_share %.3f\n", stream.cpu_xserver / seconds);
    std::printf("cpu_machine_cores %.3f\n", stream.cpu_machine / seconds);
    std::printf("wakes_per_s %.0f\n", events.wakes / seconds);
    std::printf("ticks_per_s %.0f\n", events.ticks / seconds);
    std::printf("data_paints_per_s %.0f\n", events.data_paints / seconds);
    std::printf("frame_paints_per_s %.0f\n", events.frame_paints / seconds);
    return 0;
}

/// One text stream through a fresh window on `port` (the data log on); the window's store and
/// log are checked against the pattern.
struct PortRun {
    StreamResult stream;
    uint64_t lost_view = 0;
    uint64_t lost_log = 0;
};

PortRun StreamThroughPort(BenchPty& pty, const std::string& port, const StreamPattern& pattern,
                          uint64_t total)
{
    TempFolder dir; // each window its own settings file
    MyFrame* frame = StartFrame(dir, port, 0);
    const std::string log = dir.File("stream.log");
    StartLog(frame, log);
    PortRun run{StreamThrough(frame, pty, pattern, total)};
    RunFor(100);
    Command(frame, ID_LOG, false);
    const DataBuffer& store = frame->ActiveTab().GetView()->GetBuffer();
    run.lost_view = pattern.Mismatches(store.GetData(), store.GetLength(), total);
    run.lost_log = pattern.FileMismatches(log, total);
    CloseFrame(frame);
    return run;
}

/// Seconds a plain reader of the network port (poll() and Read() of a NetPort, no window)
/// takes for `total` bytes of the pattern through the server: the pace of ser2net and TCP.
double NetFloorSeconds(BenchPty& pty, const std::string& name, const StreamPattern& pattern,
                       uint64_t total)
{
    NetPort port;
    if (!port.Open(name.c_str()).Ok())
        Fail("the plain reader cannot connect to ser2net");
    std::vector<char> buffer(64 * 1024);
    StreamWriter writer;
    writer.Start(pty.Master(), pattern, total);
    uint64_t got = 0;
    while (got < total) {
        pollfd p{port.GetHandle(), POLLIN, 0};
        poll(&p, 1, -1);
        int n = port.Read(buffer.data(), buffer.size());
        if (n > 0)
            got += static_cast<uint64_t>(n);
        else if (n < 0)
            Fail("the plain reader lost the connection to ser2net");
    }
    const auto end = Clock::now();
    writer.Join();
    port.Close();
    return Seconds(end - writer.Started());
}

int RunNetworkRate(uint64_t total)
{
    const StreamPattern pattern = StreamPattern::Text();
    BenchPty pty;
    const PortRun local = StreamThroughPort(pty, pty.SlavePath(), pattern, total);

    TempFolder serverDir;
    Ser2netRunner server(pty.SlavePath(), serverDir.Path(), true, "115200n81");
    if (!server.Start())
        Fail("ser2net did not start (the Debian package ser2net)");
    const double serverCpuBefore = CpuSeconds(server.pid());
    const PortRun net = StreamThroughPort(pty, server.Name(), pattern, total);
    const double serverCpu = CpuSeconds(server.pid()) - serverCpuBefore;
    const double floor = NetFloorSeconds(pty, server.Name(), pattern, total);

    const double mib = static_cast<double>(total) / (1 << 20);
    std::printf("local_mibs %.2f\n", mib / local.stream.seconds);
    std::printf("net_mibs %.2f\n", mib / net.stream.seconds);
    std::printf("net_ratio %.4f\n", local.stream.seconds / net.stream.seconds);
    std::printf("net_floor_mibs %.2f\n", mib / floor);
    std::printf("net_floor_ratio %.4f\n", floor / net.stream.seconds);
    std::printf("sent %llu\n", static_cast<unsigned long long>(2 * total));
    std::printf("lost_view %llu\n",
                static_cast<unsigned long long>(local.lost_view + net.lost_view));
    std::printf("lost_log %llu\n", static_cast<unsigned long long>(local.lost_log + net.lost_log));
    std::printf("cpu_gui_share %.3f\n", net.stream.cpu_gui / net.stream.seconds);
    std::printf("cpu_others_share %.3f\n", net.stream.cpu_others / net.stream.seconds);
    std::printf("cpu_ser2net_share %.3f\n", serverCpu / net.stream.seconds);
    return 0;
}

int RunMemory(uint64_t total)
{
    const StreamPattern pattern = StreamPattern::Text();
    BenchPty pty;
    TempFolder dir;
    MyFrame* frame = StartFrame(dir, pty.SlavePath(), 0);
    RunFor(200);
    const long baseline = StatusKiB("VmRSS");
    const double seconds = StreamThrough(frame, pty, pattern, total).seconds;
    RunFor(100);
    const long hwm = StatusKiB("VmHWM");
    const DataBuffer& store = frame->ActiveTab().GetView()->GetBuffer();
    const double held = static_cast<double>(store.GetLength());
    std::printf("held %zu\n", store.GetLength());
    std::printf("baseline_kib %ld\n", baseline);
    std::printf("hwm_kib %ld\n", hwm);
    std::printf("growth_ratio %.4f\n", (hwm - baseline) * 1024.0 / held);
    std::printf("capacity_ratio %.4f\n", store.GetCapacity() / held);
    std::printf("vantri_mibs %.2f\n", static_cast<double>(total) / (1 << 20) / seconds);
    std::printf("lost_view %llu\n", static_cast<unsigned long long>(
                                        pattern.Mismatches(store.GetData(), store.GetLength(), total)));
    CloseFrame(frame);
    return 0;
}

/// What one drawing of the tick costs in the real window: the view's redraw (page render
/// and its synchronous paint) and the byte counter in the status bar, each `count` times.
int RunRedraw(int count)
{
    const StreamPattern pattern = StreamPattern::Text();
    BenchPty pty;
    TempFolder dir;
    MyFrame* frame = StartFrame(dir, pty.SlavePath(), 0);
    StreamThrough(frame, pty, pattern, 16 << 20);
    RunFor(200);
    wxDView* view = frame->ActiveTab().GetView();
    auto time = [&](const std::function<void(int)>& step) {
        std::vector<double> us;
        for (int i = 0; i < count; ++i) {
            const auto start = Clock::now();
            step(i);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        return Median(us);
    };
    for (int mode = 0; mode < 2; ++mode) {
        view->SetViewMode(mode);
        const char* name = mode ? "hex" : "text";
        std::printf("%s_render_us %.1f\n", name, time([&](int) { view->GetDataWin()->Render(); }));
        std::printf("%s_refresh_view_us %.1f\n", name, time([&](int) { view->RefreshView(); }));
    }
    view->SetViewMode(0);
    std::printf("status_text_us %.1f\n",
                time([&](int i) { frame->SetStatusText(wxString::Format("%d", 1000000 + i), 4); }));
    CloseFrame(frame);
    return 0;
}

int RunKeys(int count)
{
    BenchPty pty;
    TempFolder dir;
    MyFrame* frame = StartFrame(dir, pty.SlavePath(), 0);
    // Raw mode as the panel's input choice sets it.
    frame->ActiveTab().GetSerialPanel()->SetInputMode(InputMode::Raw);
    wxCommandEvent choice(wxEVT_CHOICE, ID_INPUT_MODE);
    choice.SetInt(2);
    choice.SetString("raw");
    frame->GetEventHandler()->ProcessEvent(choice);
    if (!frame->ActiveTab().GetConsole()->IsRaw())
        Fail("the console is not in raw mode");

    // The device side notes when each byte becomes readable.
    std::vector<Clock::time_point> sent(count), arrived(count);
    std::atomic<int> arrivals{0}, extra{0};
    std::atomic<bool> stop{false};
    std::thread device([&] {
        char buffer[256];
        while (!stop.load()) {
            pollfd p{pty.Master(), POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const auto now = Clock::now();
            ssize_t n = read(pty.Master(), buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                int k = arrivals.load();
                if (k < count) {
                    arrived[k] = now;
                    arrivals.store(k + 1);
                } else {
                    ++extra;
                }
            }
        }
    });

    // Keys come from the event loop, between the ticks, as typing would.
    int typed = 0;
    Console* console = frame->ActiveTab().GetConsole();
    LoopWatch watch(
        [&] {
            const int k = arrivals.load();
            if (typed == count && k == count)
                return true;
            if (typed < count && k == typed) {
                wxKeyEvent key(wxEVT_CHAR);
                key.m_keyCode = 'a' + typed % 26;
                key.m_uniChar = key.m_keyCode;
                key.SetEventObject(console);
                sent[typed] = Clock::now();
                console->GetEventHandler()->ProcessEvent(key);
                ++typed;
            }
            return false;
        },
        [&] { return static_cast<uint64_t>(arrivals.load()); }, std::chrono::seconds(5));
    const bool done = watch.Run();
    stop = true;
    device.join();
    if (!done)
        Fail("keystrokes did not reach the device");
    std::vector<double> us;
    for (int i = 0; i < count; ++i)
        us.push_back(std::chrono::duration<double, std::micro>(arrived[i] - sent[i]).count());
    std::printf("key_median_us %.1f\n", Median(us));
    std::printf("key_max_us %.1f\n", *std::max_element(us.begin(), us.end()));
    std::printf("key_extra_bytes %d\n", extra.load());
    CloseFrame(frame);
    return 0;
}

int RunClose(int count)
{
    const StreamPattern pattern = StreamPattern::Text();
    BenchPty pty;
    TempFolder dir;
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        // A connected window with data in its view and a running log.
        MyFrame* frame = StartFrame(dir, pty.SlavePath(), 0);
        StartLog(frame, dir.File("close.log"));
        StreamThrough(frame, pty, pattern, 1 << 20);
        RunFor(100);
        bool destroyed = false;
        frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == frame)
                destroyed = true;
            e.Skip();
        });
        const auto start = Clock::now();
        CloseFrame(frame);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!destroyed)
            Fail("the closed window was not deleted");
        RunFor(100);
    }
    std::printf("close_median_ms %.3f\n", Median(ms));
    std::printf("close_max_ms %.3f\n", *std::max_element(ms.begin(), ms.end()));
    return 0;
}

} // namespace

/// CPU time of this process so far (all its threads), in seconds.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// The chart with `count` points (a slow sine with noise, as a polled reading looks over a
/// long run), drawn again and again: the median and slowest full redraw through the paint
/// handler.
int RunChart(int count)
{
    BenchPty pty;
    TempFolder dir;
    MyFrame* frame = StartFrame(dir, pty.SlavePath(), 0);
    Command(frame, ID_CHART, true);
    RunFor(200);
    ChartView* chart = frame->ActiveTab().GetChartPane()->GetChart();
    std::string block;
    block.reserve(static_cast<size_t>(count) * 16);
    char line[64];
    const int64_t start = 1765812304000;
    for (int i = 0; i < count; ++i) {
        const int n = std::snprintf(line, sizeof line, "%+.6E\n",
                                    std::sin(i * 1e-4) + (i % 97) * 1e-3);
        block.append(line, static_cast<size_t>(n));
        if (block.size() > (1 << 20) || i == count - 1) {
            chart->AddData(block.data(), block.size(), start + i / 10); // 10 points a ms
            block.clear();
        }
    }
    chart->RefreshIfChanged();
    RunFor(200);
    if (chart->GetData().PointCount() != static_cast<size_t>(count))
        Fail("the chart does not hold every point");
    std::vector<double> ms;
    for (int i = 0; i < 30; ++i) {
        const long before = chart->GetDrawCount();
        const auto t = Clock::now();
        chart->Refresh(false);
        chart->Update(); // paints now
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        if (chart->GetDrawCount() == before) {
            // No paint came (window hidden): the drawing into a bitmap of its size.
            wxBitmap bitmap(chart->GetClientSize());
            wxMemoryDC dc(bitmap);
            const auto u = Clock::now();
            chart->Draw(dc);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - u).count());
        } else {
            ms.push_back(took);
        }
    }
    std::printf("chart_points %d\n", count);
    std::printf("chart_redraw_median_ms %.2f\n", Median(ms));
    std::printf("chart_redraw_max_ms %.2f\n", *std::max_element(ms.begin(), ms.end()));
    std::printf("chart_width %d\n", chart->GetClientSize().x);
    CloseFrame(frame);
    return 0;
}

/// Macro 1 polls MEAS? every 100 ms with the chart shown, the device answering each poll at
/// once, for `seconds`: the process's CPU share (the window and its threads and the device).
int RunPoll(int seconds)
{
    BenchPty pty;
    TempFolder dir;
    MyFrame* frame = StartFrame(dir, pty.SlavePath(), 0);
    ::Setup.macros[0] = Macro{"", "MEAS?", 100};
    ::Setup.eos = 2;
    frame->ActiveTab().GetSerialPanel()->SetEosIndex(2);
    frame->ActiveTab().GetMacroCommands().UpdateMenu();
    Command(frame, ID_CHART, !std::getenv("BENCH_NO_CHART"));
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    std::thread device([&] {
        std::string got;
        char buffer[256];
        while (!stop.load()) {
            pollfd p{pty.Master(), POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = read(pty.Master(), buffer, sizeof buffer);
            if (n <= 0)
                continue;
            got.append(buffer, static_cast<size_t>(n));
            size_t end;
            while ((end = got.find("\r\n")) != std::string::npos) {
                got.erase(0, end + 2);
                char answer[64];
                const int k = answers.load();
                const int len = std::snprintf(answer, sizeof answer, "%+.6E\r\n", 5 + std::sin(k * 0.7));
                if (write(pty.Master(), answer, static_cast<size_t>(len)) == len)
                    answers.store(k + 1);
            }
        }
    });
    RunFor(300);
    if (!std::getenv("BENCH_NO_POLL"))
        Command(frame, ID_MACRO_FIRST);
    RunFor(500); // settled
    const int answers_before = answers.load();
    const double cpu = ProcessCpuSeconds();
    const auto t = Clock::now();
    {
        // The plain event loop, without the benchmark's own checks every few milliseconds.
        wxEventLoop loop;
        wxTimer end;
        end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
        end.StartOnce(seconds * 1000);
        loop.Run();
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t).count();
    const double used = ProcessCpuSeconds() - cpu;
    const int polled = answers.load() - answers_before;
    Command(frame, ID_STOP_POLLING);
    stop = true;
    device.join();
    std::printf("poll_cpu_share %.4f\n", used / wall);
    std::printf("poll_answers_per_s %.2f\n", polled / wall);
    std::printf("poll_chart_points %zu\n",
                frame->ActiveTab().GetChartPane()->GetChart()->GetData().PointCount());
    CloseFrame(frame);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_receive text|hex|memory|rfc2217 MiB | keys|close count | "
                             "chart points | poll seconds\n");
        return 2;
    }
    const std::string mode = argv[1];
    const long amount = std::strtol(argv[2], nullptr, 10);
    if (amount <= 0) {
        std::fprintf(stderr, "bench_receive: the amount must be positive\n");
        return 2;
    }
    int wxArgc = 1;
    wxApp::SetInstance(new BenchApp());
    if (!wxEntryStart(wxArgc, argv)) {
        std::fprintf(stderr, "cannot start wxWidgets (no X display?)\n");
        return 1;
    }
    wxLog::SetActiveTarget(new wxLogStderr());
    const uint64_t mib = static_cast<uint64_t>(amount) << 20;
    int rc = 2;
    if (mode == "text" || mode == "hex")
        rc = RunRate(mode == "hex", mib);
    else if (mode == "memory")
        rc = RunMemory(mib);
    else if (mode == "rfc2217")
        rc = RunNetworkRate(mib);
    else if (mode == "redraw")
        rc = RunRedraw(static_cast<int>(amount));
    else if (mode == "keys")
        rc = RunKeys(static_cast<int>(amount));
    else if (mode == "close")
        rc = RunClose(static_cast<int>(amount));
    else if (mode == "chart")
        rc = RunChart(static_cast<int>(amount));
    else if (mode == "poll")
        rc = RunPoll(static_cast<int>(amount));
    else
        std::fprintf(stderr, "bench_receive: unknown measurement %s\n", mode.c_str());
    std::fflush(stdout);
    wxEntryCleanup();
    return rc;
}
