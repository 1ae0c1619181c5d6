// The receive tick and drawing of the window and its tabs, and the typed input.
#include <algorithm>
#include <chrono>
#include <cstring>

#include <wx/log.h>

#include "app/my_frame.h"
#include "app/ticker.h"
#include "model/cooked_hex.h"
#include "panels/module_base.h"
#include "views/chart_pane.h"
#include "views/chart_view.h"
#include "views/console.h"
#include "views/data_view.h"
#include "widgets/my_status_bar.h"
#include "widgets/short_text.h"

namespace {
/// Drawings while data streams are at least this far apart: ten a second is as fast as anyone
/// reads a scrolling stream, and each frame costs the toolkit about a millisecond and a half
/// whatever it shows. The first bytes after a pause (an answer) are drawn at once.
constexpr auto redraw_interval = std::chrono::milliseconds(100);
/// A polled device's answers are drawn as they come up to this often: a poll every 100 ms
/// would otherwise meet the pace above just too early and wait for a timer of its own.
constexpr auto answer_interval = std::chrono::milliseconds(50);
/// A hidden tab draws nothing: it takes what came at most this often (its log is written as
/// the bytes arrive), so that it does not wake the window as often as the shown one.
constexpr auto hidden_interval = std::chrono::milliseconds(250);
/// The byte counter changes at most this often while data streams (a few times a second).
constexpr auto count_interval = std::chrono::milliseconds(250);
} // namespace

void MyFrame::OnTick(wxUpdateUIEvent&)
{
    const auto start = std::chrono::steady_clock::now();
    // Every tab receives, logs and counts; only the shown one draws.
    for (ConnectionTab* tab : tabs)
        tab->Tick();
    UpdateTitle(); // a connection may also end or come back behind the commands' backs
    UpdateTabLabels();
    if (!focus_given) {
        focus_given = true;
        GetConsole()->SetFocusFromKbd();
    }
    PaceTicks();
    longest_tick = std::max(longest_tick, std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start));
}

void MyFrame::PaceTicks()
{
    if (!ticker)
        return;
    int ms = Ticker::quiet_ms;
    for (ConnectionTab* tab : tabs)
        ms = std::min(ms, tab->NextTickInterval());
    ticker->Pace(ms);
}

void ConnectionTab::Tick()
{
    if (!sent_keys.empty())
        FlushSentKeys();
    const bool shown = IsActive();
    if (connection.IsOpen()) {
        TakeBacklog(connection.Receive());
        if (shown && redraw_pending
            && std::chrono::steady_clock::now() - last_redraw >= redraw_interval)
            Redraw();
        connection.GetPanel()->UpdateStatus(false);
    }
    // While drawings come, the counter and the answer time are shown with them (one frame
    // for all); the tick shows them only when no drawing came for a while.
    if (!shown || std::chrono::steady_clock::now() - last_redraw >= count_interval) {
        ShowByteCount(false);
        ShowAnswer(false);
    }
    file_commands.CheckLog();
}

int ConnectionTab::NextTickInterval() const
{
    const bool open = connection.IsOpen();
    if (open && !connection.GetPanel()->HasReceiveThread())
        return Ticker::poll_ms;
    const int status = open ? connection.GetPanel()->GetStatusInterval() : 0;
    return status > 0 ? std::min(status, Ticker::quiet_ms) : Ticker::quiet_ms;
}

void ConnectionTab::PaceTicks()
{
    frame.PaceTicks();
}

void ConnectionTab::ConnectionReceived(const char* bytes, size_t n, int64_t arrivalMs)
{
    if (!sent_keys.empty())
        FlushSentKeys(); // keys typed before an answer stand above it
    view->AppendData(bytes, n, arrivalMs);
    if (chart_pane && chart_pane->IsShown())
        chart_pane->GetChart()->AddData(bytes, n, arrivalMs);
    redraw_pending = true;
    if (!IsActive())
        unseen = true;
    macro_commands.Received(arrivalMs); // a poll waits for its answer before the next
}

void ConnectionTab::ShowSent(const char* bytes, size_t n, bool line)
{
    if (!settings->showsent || n == 0)
        return;
    if (!line) {
        if (sent_keys.empty())
            sent_keys_ms = ArrivalClockMs();
        sent_keys.append(bytes, n);
        // A key that ends a line (Return) ends the row of keys too.
        if (sent_keys.find_first_of("\r\n") != std::string::npos)
            FlushSentKeys();
        return;
    }
    if (!sent_keys.empty())
        FlushSentKeys();
    view->AppendSent(bytes, n, ArrivalClockMs());
    redraw_pending = true;
}

void ConnectionTab::FlushSentKeys()
{
    view->AppendSent(sent_keys.data(), sent_keys.size(), sent_keys_ms);
    sent_keys.clear();
    redraw_pending = true;
}

void ConnectionTab::DrawPending()
{
    if (redraw_pending && IsActive())
        Redraw();
    ShowByteCount(true);
}

void ConnectionTab::Redraw()
{
    redraw_pending = false;
    last_redraw = std::chrono::steady_clock::now();
    view->RefreshStreaming();
    if (chart_pane)
        chart_pane->GetChart()->RefreshIfChanged(); // only when new points came
    count_pending = true;
    ShowByteCount(false);
    ShowAnswer(false);
    // While data streams, the next take and drawing come with the timer, not with a wake-up
    // from the receive thread for the next line (each costs the event loop a turn). When
    // the timer finds nothing, wake-ups come again. A poll's answer is awaited: it wakes.
    if (connection.IsOpen() && connection.GetPanel()->HasReceiveThread()
        && !macro_commands.IsPolling()) {
        connection.HoldWakeUps();
        redraw_timer.StartOnce(static_cast<int>(redraw_interval.count()) + 1);
    }
}

void ConnectionTab::ShowByteCount(bool now)
{
    if (!count_pending)
        return;
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - last_count < count_interval)
        return; // a later tick shows it
    count_pending = false;
    last_count = time;
    // Field 4 counts the logged bytes while a log runs, else the received ones: in units
    // that fit the field, the exact count in its tooltip.
    const bool logging = connection.IsLogging();
    const auto count = static_cast<uint64_t>(logging ? connection.LogWritten()
                                                     : connection.ReceivedBytes());
    const wxString text(ByteCountText(count));
    if (GetStatusText(4) != text)
        SetStatusText(text, 4);
    SetStatusTip(wxString::Format("%s bytes %s", GroupedCount(count),
                                  logging ? "logged" : "received"), 4);
}

void ConnectionTab::ConnectionWake()
{
    CallAfter(&ConnectionTab::OnReceiveWake);
}

void ConnectionTab::OnReceiveWake()
{
    if (!connection.GetPanel()->HasReceiveThread())
        return;
    if (macro_commands.IsPolling()) {
        // A poll's answer is taken at once (the next poll waits for it); drawings keep
        // their pace.
        TakeBacklog(connection.TakeReceived());
        if (redraw_pending && IsActive())
            RedrawPaced(answer_interval);
        return;
    }
    // Soon after a drawing the bytes wait in the queue (and the thread sends no more
    // wake-ups) until the next drawing is due: one take and one drawing per interval at most.
    const auto since = std::chrono::steady_clock::now() - last_redraw;
    const auto interval = IsActive() ? redraw_interval : hidden_interval;
    if (since >= interval) {
        TakeBacklog(connection.TakeReceived());
        if (redraw_pending && IsActive())
            Redraw();
        else
            last_redraw = std::chrono::steady_clock::now(); // a hidden tab takes at that pace too
    } else {
        RedrawLater(interval - since);
    }
}

void ConnectionTab::RedrawPaced(std::chrono::steady_clock::duration interval)
{
    const auto since = std::chrono::steady_clock::now() - last_redraw;
    if (since >= interval)
        Redraw();
    else
        RedrawLater(interval - since);
}

void ConnectionTab::RedrawLater(std::chrono::steady_clock::duration left)
{
    if (!redraw_timer.IsRunning())
        redraw_timer.StartOnce(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1));
}

void ConnectionTab::OnRedrawTimer(wxTimerEvent&)
{
    if (connection.IsOpen() && connection.GetPanel()->HasReceiveThread())
        TakeBacklog(connection.TakeReceived());
    if (redraw_pending && IsActive())
        Redraw();
}

void ConnectionTab::TakeBacklog(bool more)
{
    if (more && !backlog_posted) {
        backlog_posted = true;
        CallAfter(&ConnectionTab::OnBacklog);
    }
}

void ConnectionTab::OnBacklog()
{
    backlog_posted = false;
    if (!connection.IsOpen() || !connection.GetPanel()->HasReceiveThread())
        return;
    TakeBacklog(connection.TakeReceived());
    // Drawings keep their pace while the rest is taken.
    if (redraw_pending && IsActive())
        RedrawPaced(redraw_interval);
}

void ConnectionTab::ConnectionSent()
{
    answer_missed = answer == Answer::waiting; // the line before went unanswered
    answer = Answer::waiting;
    answer_pending = true;
    ShowAnswer(!macro_commands.IsPolling());
}

void ConnectionTab::PollingChanged()
{
    // A field that kept the last answer's time while polling says what is true now.
    answer_pending = true;
}

void ConnectionTab::ConnectionAnswered(AnswerTime::Clock::duration time)
{
    answer_known = true;
    answer = Answer::time;
    answer_ms = std::chrono::duration<double, std::milli>(time).count();
    answer_pending = true;
    ShowAnswer(!macro_commands.IsPolling());
}

void ConnectionTab::ShowAnswer(bool now)
{
    if (!answer_pending)
        return;
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - last_answer < count_interval)
        return; // a later tick or drawing shows it
    MyStatusBar* bar = GetMyStatusBar();
    if (!bar)
        return; // shown with the tab
    answer_pending = false;
    last_answer = time;
    // While a macro polls, the field is shown a few times a second, mostly as a poll goes
    // out: a poll answered in a few ms would nearly always show "waiting". So it keeps the
    // last answer's time until a poll goes unanswered.
    const bool keep_time = answer == Answer::waiting && answer_known && !answer_missed &&
                           macro_commands.IsPolling();
    if (answer == Answer::waiting && !keep_time)
        bar->ShowAnswerWaiting();
    else if (answer == Answer::time || keep_time)
        bar->ShowAnswer(answer_ms);
    else
        bar->ClearAnswer();
}

void ConnectionTab::OnConsole(wxConsoleEvent& event)
{
    if (!connection.IsOpen()) {
        // Typed input never vanishes without a word.
        const wxString why = connection.IsWatching()
                                 ? "Not sent: waiting for the device to come back"
                                 : "Not sent: no connection is open";
        if (GetMessageText() != why)
            ShowMessage(why);
        return;
    }
    if (event.GetEventType() == wxEVT_CONSOLE_CHAR) {
        const std::string& bytes = event.GetBytes();
        // In raw mode each key is sent alone: its answer is timed as a line's would be.
        if (connection.Send(bytes.data(), static_cast<int>(bytes.size())) > 0)
            connection.NoteSent();
        return;
    }
    if (connection.GetPanel()->GetInputMode() != InputMode::CookedHex) {
        connection.SendLine(ConsoleLineBytes(event.GetLine()));
        return;
    }
    bool kept_dollar = false;
    connection.SendLine(DecodeCookedHex(event.GetLine(), &kept_dollar));
    // "cost $5" went out as typed; the notation is said once.
    if (kept_dollar && !dollar_explained) {
        dollar_explained = true;
        ShowMessage("A \"$\" without two hex digits after it was sent as typed: in cooked hex "
                    "input $XX sends the byte XX (e.g. $0D), and $$ sends $");
    }
}

