// The main window's receive tick and its send path.
#include <algorithm>
#include <chrono>
#include <cstring>

#include <wx/log.h>

#include "app/my_frame.h"
#include "model/cooked_hex.h"
#include "panels/module_base.h"
#include "views/console.h"
#include "views/data_view.h"
#include "widgets/my_status_bar.h"

namespace {
/// Set on the first tick, when the console gets the keyboard focus.
bool focus_given = false;

/// Bytes taken from a polled device per read.
constexpr int chunk_size = 4096;
/// Time one tick may spend reading a polled device, so the window stays responsive.
constexpr auto tick_budget = std::chrono::milliseconds(20);
/// Drawings at the receive thread's wake-ups are at least this far apart (~60 a second).
constexpr auto redraw_interval = std::chrono::milliseconds(16);
} // namespace

void MyFrame::OnTick(wxUpdateUIEvent&)
{
    const auto start = std::chrono::steady_clock::now();
    if (active_panel->IsOpen()) {
        if (active_panel->HasReceiveThread())
            TakeReceived();
        else
            PollDevice();
        if (redraw_pending)
            Redraw();
        active_panel->UpdateStatus(false);
    }
    CheckLog();
    if (!focus_given) {
        focus_given = true;
        console->SetFocusFromKbd();
    }
    longest_tick = std::max(longest_tick, std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start));
}

void MyFrame::PollDevice()
{
    // Drain what the device holds (bounded in time): one chunk per tick would lose data at
    // high rates once the driver's buffers overflow.
    const auto start = std::chrono::steady_clock::now();
    char buffer[chunk_size];
    for (;;) {
        int n = active_panel->ReadDevice(buffer, chunk_size);
        if (n < 0 && active_panel->ReadFailureMeansLoss()) {
            DeviceLost();
            break;
        }
        if (n < 0)
            ReportReadFailure();
        if (n <= 0)
            break;
        // A polled device's bytes are known once its read has returned them.
        polled_answer.Arrived(AnswerTime::Clock::now());
        read_failed = false;
        data_log.Write(buffer, static_cast<size_t>(n));
        Deliver(buffer, static_cast<size_t>(n), ArrivalClockMs());
        if (std::chrono::steady_clock::now() - start >= tick_budget)
            break;
    }
    AnswerTime::Clock::duration time;
    ShowAnswerTime(polled_answer.Take(time), time);
}

void MyFrame::TakeReceived()
{
    // The hang-up first: every byte read before it is queued by then.
    const bool hung_up = receive_queue.TakeHangUp();
    DeliverQueued();
    AnswerTime::Clock::duration time;
    ShowAnswerTime(receive_queue.TakeAnswerTime(time), time);
    if (hung_up)
        DeviceLost();
}

void MyFrame::DeliverQueued()
{
    if (!receive_queue.Take(received, received_stamps))
        return;
    // Each hand-off goes in with the time the receive thread took it.
    const int64_t now = ArrivalClockMs();
    for (size_t i = 0; i < received_stamps.size() || i == 0; ++i) {
        const size_t from = i < received_stamps.size() ? received_stamps[i].offset : 0;
        const size_t to =
            i + 1 < received_stamps.size() ? received_stamps[i + 1].offset : received.size();
        if (to > from)
            Deliver(received.data() + from, to - from,
                    i < received_stamps.size() ? received_stamps[i].ms : now);
    }
}

void MyFrame::Deliver(const char* bytes, size_t n, int64_t arrivalMs)
{
    received_bytes += static_cast<long long>(n);
    view->AppendData(bytes, n, arrivalMs);
    redraw_pending = true;
}

void MyFrame::Redraw()
{
    redraw_pending = false;
    last_redraw = std::chrono::steady_clock::now();
    view->RefreshView();
    // Field 4 counts the logged bytes while a log runs, else the received ones.
    SetStatusText(wxString::Format("%lld", data_log.IsOpen() ? data_log.Written() : received_bytes),
                  4);
}

void MyFrame::OnReceiveWake()
{
    if (!active_panel->HasReceiveThread())
        return;
    // Soon after a drawing the bytes wait in the queue (and the thread sends no more
    // wake-ups) until the next drawing is due: one take and one drawing per ~16 ms at most.
    const auto since = std::chrono::steady_clock::now() - last_redraw;
    if (since >= redraw_interval) {
        TakeReceived();
        if (redraw_pending)
            Redraw();
    } else if (!redraw_timer.IsRunning()) {
        redraw_timer.StartOnce(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(redraw_interval - since).count() +
            1));
    }
}

void MyFrame::OnRedrawTimer(wxTimerEvent&)
{
    if (active_panel->IsOpen() && active_panel->HasReceiveThread())
        TakeReceived();
    if (redraw_pending)
        Redraw();
}

void MyFrame::ReportReadFailure()
{
    if (read_failed)
        return;
    read_failed = true;
    ShowMessage("Reading from the device failed (was it unplugged?)");
}

int MyFrame::SendBytes(const char* bytes, int length)
{
    int written = active_panel->WriteDevice(bytes, length);
    if (written < 0)
        ShowMessage(wxString::Format("Sending failed: the device took none of the %d bytes",
                                     length));
    else if (written < length)
        ShowMessage(wxString::Format("Sending stopped: the device took only %d of %d bytes",
                                     written, length));
    return written;
}

void MyFrame::NoteSent()
{
    // The write returns once the bytes have left (the serial port drains its output).
    const auto now = AnswerTime::Clock::now();
    if (active_panel->HasReceiveThread())
        receive_queue.MarkSent(now);
    else
        polled_answer.Sent(now);
    status_bar->ShowAnswerWaiting();
}

void MyFrame::ShowAnswerTime(bool measured, AnswerTime::Clock::duration time)
{
    if (!measured)
        return;
    last_answer = std::chrono::duration_cast<std::chrono::nanoseconds>(time);
    status_bar->ShowAnswer(std::chrono::duration<double, std::milli>(time).count());
}

void MyFrame::OnConsole(wxConsoleEvent& event)
{
    if (!active_panel->IsOpen()) {
        // Typed input never vanishes without a word.
        const wxString why = active_panel->IsWatching()
                                 ? "Not sent: waiting for the device to come back"
                                 : "Not sent: no connection is open";
        if (GetMessageText() != why)
            ShowMessage(why);
        return;
    }
    if (event.GetEventType() == wxEVT_CONSOLE_CHAR) {
        const std::string& bytes = event.GetBytes();
        // In raw mode each key is sent alone: its answer is timed as a line's would be.
        if (SendBytes(bytes.data(), static_cast<int>(bytes.size())) > 0)
            NoteSent();
        return;
    }
    SendLine(active_panel->GetInputMode() == 1 ? DecodeCookedHex(event.GetLine())
                                               : ConsoleLineBytes(event.GetLine()));
}

void MyFrame::SendLine(std::string bytes)
{
    bytes += ConsoleLineBytes(active_panel->GetEos());
    if (SendBytes(bytes.data(), static_cast<int>(bytes.size())) > 0)
        NoteSent();
}

void MyFrame::SendMacro(int index)
{
    if (index < 0 || index >= kMacroCount || !Setup.macros[index].IsUsed())
        return;
    if (!active_panel->IsOpen()) {
        ShowMessage(wxString::Format("Macro %d was not sent: no connection is open", index + 1));
        return;
    }
    SendLine(MacroBytes(Setup.macros[index]));
}
