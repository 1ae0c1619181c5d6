// The receive tick and drawing of a tab, and the typed input.
#include <algorithm>
#include <chrono>
#include <cstring>

#include <wx/log.h>

#include "app/connection_tab.h"
#include "app/ticker.h"
#include "model/cooked_hex.h"
#include "panels/module_base.h"
#include "views/chart_pane.h"
#include "views/chart_view.h"
#include "views/console.h"
#include "views/data_view.h"
#include "widgets/my_status_bar.h"
#include "widgets/short_text.h"

void ConnectionTab::Tick()
{
    if (!sent_keys.empty())
        FlushSentKeys();
    const bool shown = IsActive();
    if (connection.IsOpen()) {
        TakeBacklog(connection.Receive());
        FollowPacer(pacer.Taken(DrawPacer::Take::tick, std::chrono::steady_clock::now(), shown));
        connection.GetPanel()->UpdateStatus(false);
    }
    if (pacer.TickShowsCounts(std::chrono::steady_clock::now(), shown)) {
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
    host.PaceTicks();
}

void ConnectionTab::ConnectionReceived(const char* bytes, size_t n, int64_t arrivalMs)
{
    if (!sent_keys.empty())
        FlushSentKeys(); // keys typed before an answer stand above it
    view->AppendData(bytes, n, arrivalMs);
    if (chart_pane && chart_pane->IsShown())
        chart_pane->GetChart()->AddData(bytes, n, arrivalMs);
    pacer.Changed();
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
    pacer.Changed();
}

void ConnectionTab::FlushSentKeys()
{
    view->AppendSent(sent_keys.data(), sent_keys.size(), sent_keys_ms);
    sent_keys.clear();
    pacer.Changed();
}

void ConnectionTab::DrawPending()
{
    if (pacer.Due(IsActive()))
        Redraw();
    ShowByteCount(true);
}

void ConnectionTab::Redraw()
{
    pacer.Drawn(std::chrono::steady_clock::now());
    view->RefreshStreaming();
    if (chart_pane)
        chart_pane->GetChart()->RefreshIfChanged(); // only when new points came
    count_pending = true;
    ShowByteCount(false);
    ShowAnswer(false);
    // While data streams, the next take and drawing come with the timer. When the timer
    // finds nothing, wake-ups come again.
    const std::chrono::milliseconds hold = DrawPacer::HoldAfterDrawing(
        connection.IsOpen() && connection.GetPanel()->HasReceiveThread(),
        macro_commands.IsPolling());
    if (hold.count() > 0) {
        connection.HoldWakeUps();
        redraw_timer.StartOnce(static_cast<int>(hold.count()));
    }
}

void ConnectionTab::ShowByteCount(bool now)
{
    if (!count_pending)
        return;
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - last_count < DrawPacer::count_interval)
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
    const bool polling = macro_commands.IsPolling();
    const DrawPacer::Step step = pacer.Wake(std::chrono::steady_clock::now(), IsActive(), polling);
    if (!step.take) {
        FollowPacer(step); // the bytes wait in the queue for the timer
        return;
    }
    TakeBacklog(connection.TakeReceived());
    FollowPacer(pacer.Taken(polling ? DrawPacer::Take::answer : DrawPacer::Take::wake,
                            std::chrono::steady_clock::now(), IsActive()));
}

void ConnectionTab::FollowPacer(const DrawPacer::Step& step)
{
    if (step.draw)
        Redraw();
    else if (step.timer.count() > 0 && !redraw_timer.IsRunning())
        redraw_timer.StartOnce(static_cast<int>(step.timer.count()));
}

void ConnectionTab::OnRedrawTimer(wxTimerEvent&)
{
    if (connection.IsOpen() && connection.GetPanel()->HasReceiveThread())
        TakeBacklog(connection.TakeReceived());
    if (pacer.Due(IsActive()))
        Redraw();
}

void ConnectionTab::TakeBacklog(bool more)
{
    if (pacer.PostBacklog(more))
        CallAfter(&ConnectionTab::OnBacklog);
}

void ConnectionTab::OnBacklog()
{
    pacer.BacklogStepRuns();
    if (!connection.IsOpen() || !connection.GetPanel()->HasReceiveThread())
        return;
    TakeBacklog(connection.TakeReceived());
    FollowPacer(
        pacer.Taken(DrawPacer::Take::backlog, std::chrono::steady_clock::now(), IsActive()));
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
    if (!now && time - last_answer < DrawPacer::count_interval)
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
    if (connection.GetPanel()->GetInputMode() != 1) {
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

