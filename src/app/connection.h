#pragma once
/// One connection to a device: the active panel's device, its receive thread's queue, the
/// data log, the reconnect watch, the answer timing and the DTR/RTS state. The window that
/// shows it hears from it through a ConnectionListener and sends it commands.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

#include "app/reconnect_watch.h"
#include "io/answer_time.h"
#include "io/gpib.h"
#include "io/port_result.h"
#include "io/data_log.h"
#include "io/receive_thread.h"

struct SetupRecord;
class wxModuleBase;
class wxModuleRS232;

/// How an open under way stands.
enum class OpenProgress {
    Waiting,  ///< still under way
    Opened,   ///< open now
    Failed,   ///< ended without opening (said in the message line)
};

/// What a connection tells the window that shows it.
class ConnectionListener {
public:
    virtual ~ConnectionListener() = default;
    /// Bytes received that arrived at `arrivalMs` (ArrivalClockMs), to be shown.
    virtual void ConnectionReceived(const char* bytes, size_t n, int64_t arrivalMs) = 0;
    /// Something the user must know, mostly why an action failed; `full`, when given, is the
    /// text with long names uncut (for the log).
    virtual void ConnectionMessage(const wxString& text, const wxString& full = wxString()) = 0;
    /// A line's last byte has left: its answer is awaited.
    virtual void ConnectionSent() = 0;
    /// Bytes went out to the device: a line without its EOS (`line`), or bytes as they are
    /// (a raw key). For showing what was sent; nothing by default.
    virtual void ConnectionWrote(const char* /*bytes*/, size_t /*n*/, bool /*line*/) {}
    /// The answer to the last line sent took `time`.
    virtual void ConnectionAnswered(AnswerTime::Clock::duration time) = 0;
    /// The open device went away (unplugged, hung up).
    virtual void ConnectionLost() = 0;
    /// The reconnect watch has reopened the lost device.
    virtual void ConnectionBack() = 0;
    /// The receive thread queued bytes. Called on the receive thread: must not wait for
    /// the GUI thread.
    virtual void ConnectionWake() = 0;
};

class Connection {
public:
    explicit Connection(ConnectionListener& listener);
    /// Ends the receive threads (they write into this connection) by closing the devices.
    ~Connection();
    /// Closes every panel's device, so that no receive thread runs and nothing more reaches
    /// the listener.
    void End();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Makes `panel` one of this connection's panels: its receive thread queues here.
    void AddPanel(wxModuleBase* panel);
    /// Uses `panel` (one added) from now on.
    void SetActivePanel(wxModuleBase* panel);
    /// The active panel, through which the device is reached.
    wxModuleBase* GetPanel() const { return panel; }
    /// The active panel when it is a serial one, else nullptr.
    wxModuleRS232* GetSerialPanel() const;
    bool IsOpen() const;
    /// True while the connection watches for its lost device to come back.
    bool IsWatching() const { return watch.IsWatching(); }
    /// An open of the active panel goes on in the background (a GPIB instrument, a network
    /// connect).
    bool IsOpening() const;
    /// The receive thread waits for the window to take what it queued (a flood).
    bool ReceiveBacklogFull() { return receive_queue.Full(); }
    /// The watch itself, whose clock a test moves by hand.
    ReconnectWatch& GetWatch() { return watch; }
    /// Ends the watch for a lost device and gives up an attempt under way; harmless when
    /// none runs.
    void StopWatching();
    /// After the device was lost: watches for its return when the user asked for that (the
    /// panel can reopen it), trying every half second; the listener hears when it is back.
    /// False when there is nothing to watch for.
    bool WatchForDevice();

    /// Opens the active panel's device with the settings; false after saying why. A GPIB
    /// instrument and a network port open in the background: true then while IsOpening();
    /// the GPIB panel's EVT_GPIB_OPENED goes to FinishOpen, a connect is looked at with
    /// PollOpening.
    bool Open(const SetupRecord& settings);
    /// The GPIB open under way ended with `result` (the adapter said `message`); false after
    /// saying why it failed.
    bool FinishOpen(GpibResult result, const std::string& message, const SetupRecord& settings);
    /// Looks at a network connect under way: Waiting, or how it ended (said when it failed).
    OpenProgress PollOpening(const SetupRecord& settings);
    /// Ends the watch and closes the device (or gives up its open); true when it was open.
    bool Close();
    /// Closes the device; what its receive thread still held goes to the listener.
    void CloseDevice();
    /// The device came back by itself after a loss: reading failures are reported afresh.
    void DeviceBack() { read_failed = false; }

    /// One receive tick: takes what came since the last one, from the receive thread's
    /// queue or by reading a polled device. True when queued bytes are left for another take.
    bool Receive();
    /// Takes what the receive thread queued, at most `take_limit` bytes at once (a flood
    /// goes in in several turns of the event loop, each short); reports a hang-up once.
    /// True when bytes are left: the caller takes them soon, no wake-up comes for them.
    bool TakeReceived();
    /// The receive thread sends no wake-up until the next take: the caller takes by itself.
    void HoldWakeUps() { receive_queue.HoldWakeUps(); }
    /// Most bytes one take hands over.
    static constexpr size_t take_limit = 1 << 20;

    /// Writes bytes to the device and says when the write failed or was cut short. Returns
    /// what the device took (negative on failure).
    int Send(const char* bytes, int length);
    /// A line's last byte has just left: its answer is timed from now.
    void NoteSent();
    /// Sends a line's bytes with the active panel's EOS appended (typed lines and macros);
    /// true when the device took all of them.
    bool SendLine(std::string bytes);
    /// Sends a break on an open device (a GPIB instrument gets Device Clear); false when
    /// nothing is open or the device refused it.
    bool SendBreak();
    /// Inverts DTR or RTS on an open serial port.
    void ToggleDtr();
    void ToggleRts();
    /// Last values set by the DTR and RTS commands.
    bool GetDtr() const { return dtr_state; }
    bool GetRts() const { return rts_state; }
    /// Changes an open serial port's baud rate (the stored settings stay); says so when the
    /// port did not take it. True when changed.
    bool ChangeBaudrate(int rate);

    /// Starts logging received bytes into the log file; false when it cannot (said why).
    bool StartLog();
    /// Closes the log: the close result, or 1 when no log runs.
    int StopLog();
    bool IsLogging() const { return data_log.IsOpen(); }
    /// True when the running log writes to `path`.
    bool IsLogFile(const std::string& path) const { return data_log.IsFile(path); }
    /// Bytes the running log has written.
    long long LogWritten() const { return data_log.Written(); }
    /// The errno of a failed log write, once (the log has stopped); 0 when none.
    int TakeLogFailure() { return data_log.TakeFailure(); }
    /// The file the log writes to, or will write to when started.
    const std::string& GetLogFile() const { return log_file; }
    void SetLogFile(const std::string& path) { log_file = path; }

    /// Bytes received since the count was last cleared.
    long long ReceivedBytes() const { return received_bytes; }
    void ClearReceivedBytes() { received_bytes = 0; }
    /// How long the device took to answer the last line sent; negative before the first.
    std::chrono::nanoseconds GetAnswerTime() const { return last_answer; }

private:
    /// What follows every successful open: the watch ends, the status shows, timing afresh.
    void Opened();
    /// Says why a serial or network port did not open, or that it runs at another rate;
    /// true when it is open.
    bool SerialOpened(const PortStatus& opened, const SetupRecord& settings);
    /// Writes bytes to the device and says when the write failed or was cut short.
    int Write(const char* bytes, int length);
    /// Reads a device without a receive thread until it holds nothing more (bounded in time).
    void PollDevice();
    /// Hands what the receive thread queued to the listener (at most `limit` bytes), each
    /// piece with its arrival time; true when bytes are left.
    bool DeliverQueued(size_t limit = SIZE_MAX);
    void Deliver(const char* bytes, size_t n, int64_t arrivalMs);
    /// One attempt of the watch: true when the watched device is open again.
    bool AttemptReopen();
    /// Reports once that the device cannot be read any more.
    void ReportReadFailure();
    /// Keeps and reports an answer time that was measured since the last look, if one was.
    void ShowAnswerTime(bool measured, AnswerTime::Clock::duration time);

    ConnectionListener& listener;
    std::vector<wxModuleBase*> panels; ///< those whose receive threads queue here
    wxModuleBase* panel = nullptr;     ///< the active one
    DataLog data_log;            ///< written by the receive thread, or by the tick
    std::string log_file = "log.dat";
    ReceiveQueue receive_queue;  ///< what a panel's receive thread took
    std::vector<char> received;  ///< the tick's hand-off buffer, kept for its capacity
    std::vector<ArrivalStamp> received_stamps; ///< when the parts of `received` arrived
    AnswerTime polled_answer;    ///< answer timing of a device the tick polls (GPIB)
    std::chrono::nanoseconds last_answer{-1};
    long long received_bytes = 0;
    bool read_failed = false;    ///< a read error was already reported
    bool dtr_state = false;
    bool rts_state = false;
    wxModuleBase* watched = nullptr; ///< the panel whose lost device the watch reopens
    ReconnectWatch watch{[this] { return AttemptReopen(); }};
};
