// The smallest wxWidgets programs the real one is compared with: a frame that only shows
// (start-up), and a frame that shows the newest line read from a serial port as lines come,
// in one row of toolkit text (the least any program on this toolkit pays for each frame while
// it watches a device talk).
// Usage: bench_min_frame [--no-gl] [--stream PORT] [--pace MS]
//   --no-gl: GTK does not load OpenGL, as vantri asks
//   --stream PORT: reads PORT (raw) on the event loop and draws its newest whole line, at
//                  most every MS milliseconds (default 33), in a window one text row high
// With VANTRI_TRACE_START set, the start's steps are written to standard error as vantri
// writes its own.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "app/startup_marks.h"

namespace {

const char* streamPort = nullptr;
int paceMs = 33;

/// The newest whole line of the port, drawn at a readable pace.
class LinesWindow : public wxWindow, public wxEventLoopSourceHandler {
public:
    LinesWindow(wxWindow* parent, int fd) : wxWindow(parent, wxID_ANY), fd(fd)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetFont(wxFont(12, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
        Bind(wxEVT_PAINT, &LinesWindow::OnPaint, this);
        pace.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Draw(); });
        lines.emplace_back();
    }

    void OnReadWaiting() override
    {
        char buffer[4096];
        ssize_t n;
        bool got = false;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            got = true;
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] == '\n')
                    lines.emplace_back();
                else if (buffer[i] != '\r')
                    lines.back() += buffer[i];
            }
        }
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            // The port went away (a pseudo-terminal's other side closed): the program ends
            // instead of being woken for the hang-up again and again.
            wxTheApp->ExitMainLoop();
            return;
        }
        while (lines.size() > 2)
            lines.pop_front();
        if (got && !pace.IsRunning()) {
            const wxLongLong since = wxGetLocalTimeMillis() - drawn;
            if (since >= paceMs)
                Draw();
            else
                pace.StartOnce(static_cast<int>(paceMs - since.GetValue()));
        }
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

private:
    void Draw()
    {
        drawn = wxGetLocalTimeMillis();
        Refresh(false);
    }
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        const std::string& newest = lines.size() > 1 ? lines[lines.size() - 2] : lines.back();
        dc.DrawText(newest, 2, 1);
    }

    int fd;
    std::deque<std::string> lines;
    wxTimer pace;
    wxLongLong drawn = 0;
};

class MinimalApp : public wxApp {
public:
    bool OnInit() override
    {
        StartupMark("display opened");
        auto* frame = new wxFrame(nullptr, wxID_ANY, "minimal frame", wxDefaultPosition,
                                  wxSize(800, 600));
        if (streamPort) {
            const int fd = open(streamPort, O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (fd < 0)
                return false;
            termios t{};
            if (tcgetattr(fd, &t) == 0) {
                cfmakeraw(&t);
                tcsetattr(fd, TCSANOW, &t);
            }
            auto* panel = new wxPanel(frame);
            auto* window = new LinesWindow(panel, fd);
            window->SetSize(0, 0, 780, window->GetCharHeight() + 2);
            source = wxEventLoopBase::AddSourceForFD(fd, window, wxEVENT_SOURCE_INPUT);
        }
        StartupMark("frame made");
        frame->Show(true);
        StartupMark("shown");
        SetTopWindow(frame);
        return true;
    }
    int OnExit() override
    {
        delete source;
        return wxApp::OnExit();
    }

private:
    wxEventLoopSource* source = nullptr;
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(MinimalApp);

int main(int argc, char** argv)
{
    StartupMark("libraries loaded");
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-gl") == 0)
            setenv("GDK_GL", "disable", 0);
        else if (std::strcmp(argv[i], "--stream") == 0 && i + 1 < argc)
            streamPort = argv[++i];
        else if (std::strcmp(argv[i], "--pace") == 0 && i + 1 < argc)
            paceMs = std::max(1, std::atoi(argv[++i]));
        else
            argv[kept++] = argv[i];
    }
    return wxEntry(kept, argv); // the toolkit does not see these options
}
