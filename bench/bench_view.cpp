// Benchmark of the output view: appending a large log in 512-byte chunks (and in 4 MiB
// chunks), the memory it takes, the cost of drawing a page and of scrolling to a text
// line at 1 MB and at 1 GB, and searching and copying with 1 GB held.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/scrolbar.h>
#include <wx/utils.h>

#include "views/data_view.h"
#include "views/data_win.h"
#include "views/page_layout.h"
#include "views/store_export.h"
#include "views/store_search.h"

namespace {

using Clock = std::chrono::steady_clock;

double NsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    // Only the middle element has to be in its sorted place, which costs less than a full sort. An
    // even count gives the upper of the two middle values: {1, 2, 3, 4} gives 3. The vector is
    // passed by value, so the caller's order survives.
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

double Mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    // The empty case is caught here, as dividing by a size of 0 would not give a usable number.
    return v.empty() ? 0 : sum / v.size();
}

/// A field of /proc/self/status in KiB (VmRSS, VmHWM).
long StatusKiB(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    // Stays -1 when the field does not occur. The test for the colon below accepts only the
    // complete field name, and atol() skips the blanks before the number and stops at the unit.
    long value = -1;
    size_t len = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, len) == 0 && line[len] == ':')
            value = std::atol(line + len + 1);
    std::fclose(f);
    return value;
}

/// Instrument-like text: lines of 8 to 80 characters ending in CR LF.
std::string MakePattern(size_t size)
{
    std::mt19937 rng(42);
    std::string s;
    char line[128];
    for (unsigned n = 0; s.size() < size; ++n) {
        // These 23 characters are followed by 0 to 49 repeated letters and CR LF. The seed is
        // fixed, so each run measures the same text.
        int len = std::snprintf(line, sizeof line, "%07u %+.6E V", n, (rng() % 200000) / 1e5 - 1);
        s.append(line, len);
        s.append(rng() % 50, 'a' + n % 26);
        s += "\r\n";
    }
    s.resize(size);
    return s;
}

// Medians in nanoseconds, taken once with little data held and once with the full log, so that the
// two rows PrintPage() writes show how each cost grows with the store.
struct PageTimes {
    double textRender, hexRender, textLine, hexLine, textScroll, lineLookup, append;
};

/// Medians (ns) of drawing and scrolling with the data the view holds now.
PageTimes MeasurePage(wxDView* view, const std::string& pattern, int runs)
{
    wxDataWin* win = view->GetDataWin();
    PageTimes t{};
    std::vector<double> v;
    std::mt19937_64 rng(1);
    // Times `step` on its own `runs` times and returns the median, so a few runs disturbed by
    // other processes do not shift the result. The samples share one vector, which is why it is
    // cleared first.
    auto time = [&](auto&& step) {
        v.clear();
        for (int i = 0; i < runs; ++i) {
            auto start = Clock::now();
            step();
            v.push_back(NsSince(start));
        }
        return Median(v);
    };
    view->SetAutoScroll(true);
    // A whole page (setting the mode forgets the page drawn before), then the page after one
    // new line, as while an instrument talks (the rows it shares with the last are kept).
    const std::string line = "0042 +1.234567E-01 VDC, 22.5 C, ok\r\n";
    for (int mode : {0, 1}) {
        (mode ? t.hexRender : t.textRender) = time([&] {
            view->SetViewMode(mode);
            win->Render();
        });
        // One untimed draw puts the page in place, so that even the first timed append starts from
        // a page already drawn in this mode.
        view->SetViewMode(mode);
        win->Render();
        (mode ? t.hexLine : t.textLine) = time([&] {
            view->AppendData(line.data(), line.size());
            win->Render();
        });
    }
    view->SetViewMode(0);
    view->SetAutoScroll(false);
    // Read after the timed appends, so the lines they added can be picked too. The expression 1 +
    // rng() % lines yields 1 to `lines` and needs at least one line in the store.
    const uint64_t lines = view->GetLineCount();
    t.textScroll = time([&] { win->ScrollToLine(1 + rng() % lines); });
    // The same kind of random line is looked up here without moving the view, which shows how much
    // of the scrolling time is the lookup.
    t.lineLookup = time([&] {
        uint64_t top = 0;
        TextLineTop(view->GetBuffer(), 1 + rng() % lines, top);
    });
    view->SetAutoScroll(true);
    size_t at = 0;
    t.append = time([&] {
        view->AppendData(pattern.data() + at, 512);
        // Wrapping at 512 bytes before the end keeps each chunk inside the pattern: with 1 MiB the
        // last offset used is 1047552, and the next one is 0 again.
        at = (at + 512) % (pattern.size() - 512);
    });
    return t;
}

void PrintPage(const char* label, const PageTimes& t)
{
    std::printf("  %-8s page render, whole: text %7.1f us, hex %7.1f us; after a new line: "
                "text %6.1f us, hex %6.1f us | text ScrollToLine %7.1f us (line lookup alone "
                "%5.2f us) | AppendData 512 B %5.1f us\n",
                label, t.textRender / 1e3, t.hexRender / 1e3, t.textLine / 1e3,
                t.hexLine / 1e3, t.textScroll / 1e3, t.lineLookup / 1e3, t.append / 1e3);
}

/// Searching the whole store (a pattern that is not there, so every byte is read) on the
/// search's worker thread, stopping a search, and the selection and copy costs.
void MeasureSearchAndCopy(wxDView* view, size_t megabytes)
{
    DataBuffer& buffer = view->GetBuffer();
    const uint64_t length = buffer.GetLength();
    std::printf("\nsearch and copy with %zu MiB held:\n", megabytes);
    // Receives the search's result as an event: the handler stores the payload before it sets
    // `done`, which ends the wait in runSearch.
    struct Sink : wxEvtHandler {
        bool done = false;
        SearchResult result;
        Sink()
        {
            Bind(wxEVT_STORE_SEARCH_DONE, [this](wxThreadEvent& e) {
                result = e.GetPayload<SearchResult>();
                done = true;
            });
        }
    } sink;
    // Declared after `sink` and therefore destroyed before it, so the handler outlives the search
    // that reports to it.
    StoreSearch search(&sink);
    auto runSearch = [&](const SearchPattern& p) {
        sink.done = false;
        auto start = Clock::now();
        search.Start(buffer, length, p, true, 0);
        // No event loop runs in this program, so the pending events are handled by hand; without
        // that `done` would never become true. The sleep limits the precision of the measured time
        // to about a millisecond.
        while (!sink.done) {
            wxTheApp->ProcessPendingEvents();
            wxMilliSleep(1);
        }
        return NsSince(start) / 1e9;
    };
    for (bool matchCase : {true, false}) {
        std::vector<double> seconds;
        for (int i = 0; i < 3; ++i)
            seconds.push_back(runSearch(SearchPattern{"no such line", matchCase}));
        std::printf("  whole-store search, %s: median of 3 %.3f s, %.0f MB/s (found: %s)\n",
                    matchCase ? "match case" : "any case  ", Median(seconds),
                    length / 1e6 / Median(seconds), sink.result.found ? "yes" : "no");
    }
    // A search stopped at once: how long the GUI thread waits for the worker to end.
    {
        std::vector<double> waits;
        for (int i = 0; i < 21; ++i) {
            search.Start(buffer, length, SearchPattern{"no such line", false}, true, 0);
            // Gives the worker time to get into its scan, so that Cancel() meets a search at work
            // and not one that is only starting.
            wxMilliSleep(20);
            auto start = Clock::now();
            search.Cancel();
            waits.push_back(NsSince(start));
        }
        // Delivers any events the stopped searches left queued while `sink` still exists.
        wxTheApp->ProcessPendingEvents();
        std::printf("  stopping a running search: median %.2f ms, slowest %.2f ms\n",
                    Median(waits) / 1e6, *std::max_element(waits.begin(), waits.end()) / 1e6);
    }
    // Selecting everything marks two positions; nothing of the store is copied.
    {
        // Resident memory is read on both sides of the selection, so a hidden copy of the store
        // would show up in the printed difference.
        long before = StatusKiB("VmRSS");
        auto start = Clock::now();
        view->SelectAll();
        double selectUs = NsSince(start) / 1e3;
        long after = StatusKiB("VmRSS");
        wxString why;
        start = Clock::now();
        bool copied = view->CopySelection(&why);
        double refuseUs = NsSince(start) / 1e3;
        std::printf("  select all (draws the page): %.1f us, resident memory %+ld KiB; copying it: %s "
                    "in %.1f us\n",
                    selectUs, after - before, copied ? "copied" : "refused (too large)", refuseUs);
    }
    // Copies of the largest selection the clipboard takes, from the end of the store.
    for (int hex = 0; hex < 2; ++hex) {
        view->SetViewMode(hex);
        // The subtraction is unsigned, so the store has to hold at least kMaxCopyBytes. `length`
        // is still right here, as nothing is appended during these measurements.
        view->Select(length - wxDView::kMaxCopyBytes, length);
        std::vector<double> text, clip;
        for (int i = 0; i < 3; ++i) {
            auto start = Clock::now();
            // Building the text is timed by itself first; the copy timed after it covers the whole
            // operation, so the two figures overlap and must not be added up.
            std::string s = view->SelectionText();
            text.push_back(NsSince(start) / 1e6);
            start = Clock::now();
            view->CopySelection();
            clip.push_back(NsSince(start) / 1e6);
        }
        std::printf("  copy %llu MiB as %s: making the text %.1f ms, onto the clipboard in all "
                    "%.1f ms (medians of 3)\n",
                    static_cast<unsigned long long>(wxDView::kMaxCopyBytes >> 20),
                    hex ? "hex pairs" : "text     ", Median(text), Median(clip));
    }
    // Returns to text mode with an empty selection, so nothing stays selected for the steps that
    // follow.
    view->SetViewMode(0);
    view->Select(0, 0);
}

} // namespace

int main(int argc, char** argv)
{
    // An argument that is not a number gives 0 and is raised to the minimum. At 200 MiB the first
    // and the last 100 MiB are just separate; below that the two windows would overlap, and below
    // 100 MiB they would reach outside the samples.
    size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    if (megabytes < 200)
        megabytes = 200;
    const size_t total = megabytes << 20, chunk = 512, window = 100u << 20;
    // An odd number, so the median is a value really measured.
    const int runs = 41;

    // The application object has to be set before wxEntryStart(), which initialises it.
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start wxWidgets (no X display?)\n");
        return 1;
    }
    // Sends log messages to stderr, so that no message window waits for a click in the middle of a
    // measurement.
    wxLog::SetActiveTarget(new wxLogStderr());
    std::string pattern = MakePattern(1 << 20);

    ColourRule rules[5] = {MakeColourRule(0x30, 0x39, 3, true), MakeColourRule(0x0A, 0x0D, 0, true),
                           0, 0, MakeColourRule(0, 255, 6, true)};
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 700));
    auto* view = new wxDView(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, rules, 0);
    frame->Show();
    wxDataWin* win = view->GetDataWin();
    wxSize ch = win->GetCharSize();
    // Leaves 80.5 by 25.5 character cells beside the scroll bar; the spare half cell keeps
    // rounding from costing a column or row. The next printout shows the size really reached.
    view->SetSize(80 * ch.x + ch.x / 2 + view->GetScrollBar()->GetSize().x, 25 * ch.y + ch.y / 2);
    view->Layout();
    // Handles the events that showing and sizing the window have queued, so they do not fall into
    // the first measurement.
    wxYield();
    std::printf("page: %u columns x %u rows (%u hex bytes per row)\n", win->GetColumns(),
                win->GetRows(), BytesPerLine(1, win->GetColumns()));

    // Drawing and scrolling with 1 MB held.
    for (size_t at = 0; at < (1u << 20); at += chunk)
        view->GetBuffer().Append(pattern.data() + at, chunk);
    // The chunks went straight into the buffer, not through AppendData(), so the view is brought
    // up to date here.
    view->RefreshView();
    PageTimes small = MeasurePage(view, pattern, runs);

    // Appending the large log, 512 bytes at a time, through the store AppendData fills.
    view->ClearData();
    // Taken before the timing log is reserved, so the log is part of the measured growth and has
    // to be subtracted again below.
    long baseline = StatusKiB("VmRSS");
    DataBuffer& buffer = view->GetBuffer();
    std::vector<double> perChunk;
    // Reserved in full so that the log never reallocates during the fill, which would add to the
    // peak memory. For 1024 MiB it holds 2097152 samples, or 16384 KiB.
    perChunk.reserve(total / chunk);
    auto fillStart = Clock::now();
    size_t at = 0;
    for (size_t held = 0; held < total; held += chunk) {
        auto start = Clock::now();
        buffer.Append(pattern.data() + at, chunk);
        perChunk.push_back(NsSince(start));
        at = (at + chunk) % (pattern.size() - chunk);
    }
    double fillSeconds = NsSince(fillStart) / 1e9;
    // 100 MiB in 512-byte chunks make 204800 samples for each window.
    const size_t n100 = window / chunk;
    std::vector<double> first(perChunk.begin(), perChunk.begin() + n100);
    std::vector<double> last(perChunk.end() - n100, perChunk.end());
    double worst = *std::max_element(perChunk.begin(), perChunk.end());
    view->RefreshView();
    // VmHWM is the highest value since the process began, so it is read before the later
    // measurements can raise it.
    long hwm = StatusKiB("VmHWM"), rss = StatusKiB("VmRSS");
    size_t held = buffer.GetLength(), index = buffer.GetLines().MemoryUsed();

    std::printf("\nappend %zu MiB in %zu-byte chunks (store append: copy + line-end index): "
                "%.2f s, %.0f MB/s\n",
                megabytes, chunk, fillSeconds, held / 1e6 / fillSeconds);
    std::printf("  first 100 MiB: median %6.1f ns/chunk, mean %6.1f ns/chunk\n", Median(first),
                Mean(first));
    std::printf("  last  100 MiB: median %6.1f ns/chunk, mean %6.1f ns/chunk\n", Median(last),
                Mean(last));
    std::printf("  slowest chunk: %.1f us (a growth step)\n", worst / 1e3);
    std::printf("\nmemory: held %zu bytes, capacity %zu (%.3f x held), line index %zu bytes "
                "for %llu line ends\n",
                held, buffer.GetCapacity(), double(buffer.GetCapacity()) / held, index,
                static_cast<unsigned long long>(view->GetLineCount()));
    std::printf("  peak RSS (VmHWM) %ld KiB, RSS now %ld KiB, RSS before the fill %ld KiB, "
                "timing log %zu KiB\n",
                hwm, rss, baseline, perChunk.capacity() * sizeof(double) / 1024);
    // Growth in bytes without the log and the index, which leaves the store itself: 1.2 GiB left
    // over with 1 GiB held prints as 1.200. The copy made while the buffer grows is included, as
    // the peak is used.
    double extra = (hwm - baseline) * 1024.0 - perChunk.capacity() * sizeof(double) - index;
    std::printf("  peak growth over the fill, less timing log and index: %.3f x held "
                "(limit 1.25); whole peak / held %.3f\n",
                extra / held, hwm * 1024.0 / held);

    PageTimes large = MeasurePage(view, pattern, runs);
    MeasureSearchAndCopy(view, megabytes);

    // The same amount in 4 MiB pieces, as a tick takes it after the window was held up.
    {
        view->ClearData();
        std::string big;
        while (big.size() < (4u << 20))
            big += pattern;
        big.resize(4u << 20);
        std::vector<double> seconds;
        for (int round = 0; round < 3; ++round) {
            // Each round starts from an empty store, and the clearing stays outside the timed
            // part.
            view->ClearData();
            auto start = Clock::now();
            for (size_t held = 0; held < total; held += big.size())
                buffer.Append(big.data(), big.size());
            seconds.push_back(NsSince(start) / 1e9);
        }
        std::printf("\nappend %zu MiB in 4 MiB chunks: median of 3 %.2f s, %.0f MB/s\n", megabytes,
                    Median(seconds), total / 1e6 / Median(seconds));
        view->ClearData();
    }
    std::printf("\npage costs, medians of %d runs (80 x 25 page):\n", runs);
    PrintPage("1 MiB", small);
    char label[32];
    std::snprintf(label, sizeof label, "%zu MiB", megabytes);
    PrintPage(label, large);

    // Destroy() only schedules a top-level window for deletion; wxEntryCleanup() completes it and
    // balances the successful wxEntryStart().
    frame->Destroy();
    wxEntryCleanup();
    return 0;
}
