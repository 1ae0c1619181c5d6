#include "app/connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <wx/log.h>

#include "app/message_text.h"
#include "app/open_failure.h"
#include "io/net_port.h"
#include "model/cooked_hex.h"
#include "model/setup.h"
#include "panels/module_base.h"
#include "panels/module_gpib.h"
#include "panels/module_rs232.h"

namespace {
/// Bytes taken from a polled device per read.
constexpr int chunk_size = 4096;
/// Time one tick may spend reading a polled device, so the window stays responsive.
constexpr auto tick_budget = std::chrono::milliseconds(20);
} // namespace

Connection::Connection(ConnectionListener& listener_) : listener(listener_)
{
    // Bytes are logged by whoever reads them; the receive thread wakes the window early.
    receive_queue.SetLog(&data_log);
    receive_queue.SetWakeUp([this] { listener.ConnectionWake(); });
}

Connection::~Connection()
{
    End();
}

void Connection::End()
{
    StopWatching();
    receive_queue.SetWakeUp(nullptr);
    for (wxModuleBase* p : panels)
        p->CloseDevice();
}

void Connection::AddPanel(wxModuleBase* added)
{
    added->SetReceiveQueue(&receive_queue);
    panels.push_back(added);
    if (!panel)
        panel = added;
}

void Connection::SetActivePanel(wxModuleBase* active)
{
    panel = active;
}

wxModuleRS232* Connection::GetSerialPanel() const
{
    return dynamic_cast<wxModuleRS232*>(panel);
}

bool Connection::IsOpen() const
{
    return panel->IsOpen() != 0;
}

void Connection::StopWatching()
{
    watch.End();
    if (watched)
        watched->AbandonReopen();
    watched = nullptr;
}

bool Connection::WatchForDevice()
{
    if (!panel->CanReopen())
        return false;
    watched = panel;
    watch.Begin();
    return true;
}

bool Connection::AttemptReopen()
{
    if (!watched)
        return true; // nothing left to watch for
    if (watched->IsOpen()) { // opened meanwhile by other means: nothing to announce
        watched = nullptr;
        return true;
    }
    if (!watched->Reopen())
        return false;
    watched = nullptr;
    listener.ConnectionBack();
    return true;
}

bool Connection::Open(const SetupRecord& settings)
{
    if (panel->IsOpen() || IsOpening())
        return true;
    if (wxModuleRS232* serial = GetSerialPanel()) {
        SerialSettings copy = settings.serial;
        const PortStatus opened = serial->OpenDevice(settings.winport.c_str(), &copy);
        if (opened == PortResult::Connecting) {
            // PollOpening follows, at each tick.
            listener.ConnectionMessage(wxString::Format(
                "Connecting to %s ...", wxString::FromUTF8(NetPortHostPort(settings.winport))));
            return true;
        }
        if (!SerialOpened(opened, settings))
            return false;
    } else if (auto* gpibPanel = dynamic_cast<wxModuleGPIB*>(panel)) {
        GpibSettings copy = settings.gpib;
        gpibPanel->OpenDevice("gpib1", &copy);
        return true; // FinishOpen follows
    } else {
        return false;
    }
    Opened();
    return true;
}

bool Connection::IsOpening() const
{
    return panel->IsOpening();
}

bool Connection::SerialOpened(const PortStatus& opened, const SetupRecord& settings)
{
    wxModuleRS232* serial = GetSerialPanel();
    if (!opened.Ok()) {
        const wxString why = SerialOpenFailureText(opened, settings.winport, settings.serial.baudrate);
        listener.ConnectionMessage(
            wxString::Format("Cannot open %s: %s", ShortName(settings.winport), why),
            wxString::Format("Cannot open %s: %s", wxString::FromUTF8(settings.winport), why));
        return false;
    }
    // A free rate the driver rounded: the port runs, but not at the rate typed.
    const int running = serial ? serial->GetBaudrate() : settings.serial.baudrate;
    if (running != settings.serial.baudrate)
        listener.ConnectionMessage(wxString::Format(
            "The driver runs the port at %d baud, not at the %d baud asked for", running,
            settings.serial.baudrate));
    return true;
}

OpenProgress Connection::PollOpening(const SetupRecord& settings)
{
    wxModuleRS232* serial = GetSerialPanel();
    if (!serial || !serial->IsOpening())
        return OpenProgress::Waiting; // a GPIB instrument's result comes as an event
    const PortStatus polled = serial->PollOpen();
    if (polled == PortResult::Connecting)
        return OpenProgress::Waiting;
    if (!SerialOpened(polled, settings))
        return OpenProgress::Failed;
    Opened();
    return OpenProgress::Opened;
}

bool Connection::FinishOpen(GpibResult opened, const std::string& message,
                            const SetupRecord& settings)
{
    auto* gpibPanel = dynamic_cast<wxModuleGPIB*>(panel);
    if (!gpibPanel)
        return false;
    if (gpibPanel->UsesAdapter()) {
        // The adapter says why nothing answered; what answered goes to the log.
        if (opened != GpibResult::Ok) {
            listener.ConnectionMessage("Cannot open the GPIB adapter: " + wxString::FromUTF8(message));
            return false;
        }
        wxLogMessage("%s", message.c_str());
    } else if (opened != GpibResult::Ok) {
        listener.ConnectionMessage(wxString::Format(
            "Cannot open GPIB board 1: %s",
            opened == GpibResult::NoListener
                ? wxString::Format("no instrument answers at address %d", settings.gpib.adr1)
                : wxString("the GPIB driver or board is not available")));
        return false;
    }
    Opened();
    return true;
}

void Connection::Opened()
{
    // Opened by the user: a watch for the lost device has nothing more to do.
    watch.End();
    watched = nullptr;
    panel->UpdateStatus(true);
    polled_answer.Reset();
    panel->Refresh(true);
    read_failed = false;
}

bool Connection::Close()
{
    StopWatching(); // a closed connection is not reopened behind the user's back
    if (IsOpening()) {
        CloseDevice(); // the open under way is given up
        return false;
    }
    if (!panel->IsOpen())
        return false;
    CloseDevice();
    return true;
}

void Connection::CloseDevice()
{
    panel->CloseDevice();
    // What the receive thread took before it ended belongs in the view (the log has it).
    DeliverQueued();
    receive_queue.TakeHangUp();
}

bool Connection::Receive()
{
    if (panel->HasReceiveThread())
        return TakeReceived();
    PollDevice();
    return false;
}

void Connection::PollDevice()
{
    // Drain what the device holds (bounded in time): one chunk per tick would lose data at
    // high rates once the driver's buffers overflow.
    const auto start = std::chrono::steady_clock::now();
    char buffer[chunk_size];
    for (;;) {
        int n = panel->ReadDevice(buffer, chunk_size);
        if (n < 0 && panel->ReadFailureMeansLoss()) {
            listener.ConnectionLost();
            break;
        }
        if (n < 0)
            ReportReadFailure();
        if (n <= 0)
            break;
        // A polled device's bytes are known once its read has returned them. The answer is
        // timed before the bytes go on: they may make a poll send its next line at once.
        polled_answer.Arrived(AnswerTime::Clock::now());
        AnswerTime::Clock::duration time;
        ShowAnswerTime(polled_answer.Take(time), time);
        read_failed = false;
        data_log.Write(buffer, static_cast<size_t>(n));
        Deliver(buffer, static_cast<size_t>(n), ArrivalClockMs());
        if (std::chrono::steady_clock::now() - start >= tick_budget)
            break;
    }
}

bool Connection::TakeReceived()
{
    // The hang-up first: every byte read before it is queued by then (and all go in before
    // the loss is told).
    const bool hung_up = receive_queue.TakeHangUp();
    // The answer is timed before the bytes go on: they may make a poll send its next line,
    // which starts the next measurement.
    AnswerTime::Clock::duration time;
    ShowAnswerTime(receive_queue.TakeAnswerTime(time), time);
    const bool more = DeliverQueued(hung_up ? SIZE_MAX : take_limit);
    if (hung_up)
        listener.ConnectionLost();
    return more;
}

bool Connection::DeliverQueued(size_t limit)
{
    bool more = false;
    if (!receive_queue.Take(received, received_stamps, limit, &more))
        return false;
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
    return more;
}

void Connection::Deliver(const char* bytes, size_t n, int64_t arrivalMs)
{
    received_bytes += static_cast<long long>(n);
    listener.ConnectionReceived(bytes, n, arrivalMs);
}

void Connection::ReportReadFailure()
{
    if (read_failed)
        return;
    read_failed = true;
    listener.ConnectionMessage("Reading from the device failed (was it unplugged?)");
}

int Connection::Send(const char* bytes, int length)
{
    const int written = Write(bytes, length);
    if (written > 0)
        listener.ConnectionWrote(bytes, static_cast<size_t>(written), false);
    return written;
}

int Connection::Write(const char* bytes, int length)
{
    int written = panel->WriteDevice(bytes, length);
    if (written < 0)
        listener.ConnectionMessage(
            wxString::Format("Sending failed: the device took none of the %d bytes", length));
    else if (written < length)
        listener.ConnectionMessage(wxString::Format(
            "Sending stopped: the device took only %d of %d bytes", written, length));
    return written;
}

void Connection::NoteSent()
{
    // The write returns once the bytes have left (the serial port drains its output).
    const auto now = AnswerTime::Clock::now();
    if (panel->HasReceiveThread())
        receive_queue.MarkSent(now);
    else
        polled_answer.Sent(now);
    listener.ConnectionSent();
}

void Connection::ShowAnswerTime(bool measured, AnswerTime::Clock::duration time)
{
    if (!measured)
        return;
    last_answer = std::chrono::duration_cast<std::chrono::nanoseconds>(time);
    listener.ConnectionAnswered(time);
}

bool Connection::SendLine(std::string bytes)
{
    const size_t line = bytes.size();
    bytes += ConsoleLineBytes(panel->GetEos());
    const int written = Write(bytes.data(), static_cast<int>(bytes.size()));
    if (written > 0) {
        listener.ConnectionWrote(bytes.data(), line, true);
        NoteSent();
    }
    return written == static_cast<int>(bytes.size());
}

bool Connection::SendBreak()
{
    return panel->IsOpen() && panel->SendBreak();
}

void Connection::ToggleDtr()
{
    if (panel->IsOpen() && GetSerialPanel()) {
        dtr_state = !GetSerialPanel()->GetDtr();
        GetSerialPanel()->SetDtr(dtr_state);
    }
}

void Connection::ToggleRts()
{
    if (panel->IsOpen() && GetSerialPanel()) {
        rts_state = !GetSerialPanel()->GetRts();
        GetSerialPanel()->SetRts(rts_state);
    }
}

bool Connection::ChangeBaudrate(int rate)
{
    wxModuleRS232* serial = GetSerialPanel();
    if (!panel->IsOpen() || !serial)
        return false;
    if (serial->ChangeBaudrate(rate))
        return true;
    listener.ConnectionMessage(wxString::Format(
        "The port did not take %d baud (the driver refused it or would run at another "
        "rate): it goes on at %d baud",
        rate, serial->GetBaudrate()));
    return false;
}

bool Connection::StartLog()
{
    if (data_log.IsFile(log_file)) {
        // Opening it again would empty the file the log is writing.
        listener.ConnectionMessage(
            wxString::Format("The log already writes to %s", log_file.c_str()));
        return false;
    }
    if (data_log.IsOpen()) // a log that runs already is ended before the next one starts
        StopLog();
    if (!data_log.Open(log_file)) {
        listener.ConnectionMessage(
            wxString::Format("Cannot log to %s: %s", log_file.c_str(), std::strerror(errno)));
        return false;
    }
    return true;
}

int Connection::StopLog()
{
    return data_log.Close();
}
