// The main window's receive tick and its send path.
#include <chrono>
#include <cstring>

#include <wx/log.h>

#include "app/my_frame.h"
#include "panels/module_base.h"
#include "views/console.h"
#include "views/cooked_hex.h"
#include "views/data_view.h"
#include "widgets/my_status_bar.h"

namespace {
/// Set on the first tick, when the console gets the keyboard focus.
bool focus_given = false;

/// Bytes taken from the device per read.
constexpr int chunk_size = 4096;
/// Time one tick may spend draining the device, so the window stays responsive.
constexpr auto tick_budget = std::chrono::milliseconds(20);
} // namespace

void MyFrame::OnTick(wxUpdateUIEvent&)
{
    if (active_panel->IsOpen()) {
        // Drain what the device holds (bounded in time): one chunk per tick would
        // lose data at high baud rates once the driver's buffers overflow.
        const auto start = std::chrono::steady_clock::now();
        char buffer[chunk_size];
        bool received = false;
        for (;;) {
            int n = active_panel->ReadDevice(buffer, chunk_size);
            if (n < 0 && !read_failed) {
                read_failed = true;
                ShowMessage("Reading from the device failed (was it unplugged?)");
            }
            if (n <= 0)
                break;
            read_failed = false;
            received = true;
            received_bytes += n;
            view->AppendData(buffer, n);
            if (log_file)
                WriteLog(buffer, n);
            if (std::chrono::steady_clock::now() - start >= tick_budget)
                break;
        }
        // Field 4 counts the logged bytes while a log runs, else the received ones.
        if (received)
            SetStatusText(wxString::Format("%li", log_file ? logged_bytes : received_bytes), 4);
        // A crash or power cut must not take the last received bytes with it.
        FlushLog();
        active_panel->UpdateStatus(false);
    }
    if (!focus_given) {
        focus_given = true;
        console->SetFocusFromKbd();
    }
}

void MyFrame::SendBytes(const char* bytes, int length)
{
    int written = active_panel->WriteDevice(bytes, length);
    if (written < 0)
        ShowMessage(wxString::Format("Sending failed: the device took none of the %d bytes",
                                     length));
    else if (written < length)
        ShowMessage(wxString::Format("Sending stopped: the device took only %d of %d bytes",
                                     written, length));
}

void MyFrame::OnConsole(wxConsoleEvent& event)
{
    if (!active_panel->IsOpen())
        return;
    if (event.GetEventType() == wxEVT_CONSOLE_CHAR) {
        const std::string& bytes = event.GetBytes();
        SendBytes(bytes.data(), static_cast<int>(bytes.size()));
        return;
    }
    std::string line = active_panel->GetInputMode() == 1 ? DecodeCookedHex(event.GetLine())
                                                         : ConsoleLineBytes(event.GetLine());
    line += ConsoleLineBytes(active_panel->GetEos());
    SendBytes(line.data(), static_cast<int>(line.size()));
}
