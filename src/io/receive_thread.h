#pragma once
/// A thread that takes what a stream device receives as soon as it arrives, and the queue
/// that hands those bytes to the GUI thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "io/answer_time.h"

class DataLog;
class wxIOBase;

/// When a hand-off of received bytes arrived: its first byte's offset in the bytes taken,
/// and the wall-clock time in milliseconds since the epoch.
struct ArrivalStamp {
    size_t offset;
    int64_t ms;
};

/// The wall-clock time now, in milliseconds since the epoch.
int64_t ArrivalClockMs();

/// Bytes received by a thread, waiting for the GUI thread. Two buffers swap places, so
/// the steady state allocates nothing.
class ReceiveQueue {
public:
    /// Bytes queued for the window beyond which the receive thread stops reading until the
    /// window took some: a flood faster than the window takes it waits in the device (the
    /// kernel's buffer, the sender's flow control) instead of in memory.
    static constexpr size_t kLimit = 4 * 1024 * 1024;

    /// Called on the receive thread when bytes arrive and the last call was answered by a
    /// Take (so at most one wake-up waits at a time). It must not wait for the GUI thread.
    void SetWakeUp(std::function<void()> wake);
    /// Bytes from here on are also written to this log (nullptr: none) as they arrive.
    void SetLog(DataLog* log);

    /// Receive thread: logs the bytes and queues them; true when kLimit bytes or more wait
    /// now (the thread reads no more until the window took some).
    bool Push(const char* bytes, size_t n);
    /// Receive thread: the device hung up or failed; nothing more comes.
    void PushHangUp();
    /// Receive thread: bytes were found waiting at `when` (taken before they were read).
    void NoteArrival(AnswerTime::Clock::time_point when);

    /// GUI thread: a line's last byte left at `when`; the next arrival is its answer.
    void MarkSent(AnswerTime::Clock::time_point when);
    /// GUI thread: the answer time measured since the last call, once.
    bool TakeAnswerTime(AnswerTime::Clock::duration& out);

    /// GUI thread: everything queued since the last call, in `out` (its old contents go);
    /// false when nothing came.
    bool Take(std::vector<char>& out);
    /// The same, with the arrival time of each hand-off in `stamps` (in offset order).
    bool Take(std::vector<char>& out, std::vector<ArrivalStamp>& stamps);
    /// The same, at most `limit` bytes: `*more` (when given) says whether bytes stay queued.
    /// No wake-up comes for those: the caller takes them itself.
    bool Take(std::vector<char>& out, std::vector<ArrivalStamp>& stamps, size_t limit,
              bool* more);
    /// GUI thread: no wake-up comes until a Take empties the queue; the caller takes at a
    /// time of its own.
    void HoldWakeUps();
    /// Bytes queued and not taken yet.
    size_t Queued();
    /// True while kLimit bytes or more wait: the window should take them now.
    bool Full();
    /// Receive thread: the queue is full; the window is woken once more (once until a take).
    void NoteFull();
    /// Receive thread: waits up to `ms` for the window to take some of a full queue; true
    /// when there is room.
    bool WaitForRoom(int ms);
    /// GUI thread: true once after the device hung up.
    bool TakeHangUp();
    /// Drops what is queued (a new connection starts afresh).
    void Clear();

private:
    void WakeUp();
    /// Copies `n` bytes from the front of what is queued, with their stamps, and moves the
    /// front on past them. Called under the lock.
    void TakeFront(std::vector<char>& out, std::vector<ArrivalStamp>& stamps, size_t n);

    std::mutex mutex;
    std::condition_variable room;  ///< told at every take
    std::vector<char> pending;   ///< guarded by mutex
    size_t head = 0;             ///< bytes of `pending` taken already; guarded by mutex
    std::vector<ArrivalStamp> pending_stamps; ///< guarded by mutex
    bool wake_pending = false;   ///< guarded by mutex
    bool hung_up = false;        ///< guarded by mutex
    bool full_woken = false;     ///< NoteFull woke the window since the last take; guarded by mutex
    AnswerTime answer;           ///< guarded by mutex
    std::function<void()> wake;  ///< set before the thread starts
    DataLog* log = nullptr;      ///< guarded by mutex
};

/// Reads a device on a thread of its own: blocks in poll() on the device's descriptor and on
/// a wake-up pipe, reads up to 64 KiB at a time and pushes the bytes into a queue. Stopped
/// and joined before the device closes.
class ReceiveThread {
public:
    ReceiveThread() = default;
    ~ReceiveThread();
    ReceiveThread(const ReceiveThread&) = delete;
    ReceiveThread& operator=(const ReceiveThread&) = delete;

    /// Starts reading `device`, whose descriptor is `fd`, into `queue`; false when no
    /// thread could be had.
    bool Start(wxIOBase* device, int fd, ReceiveQueue* queue);
    /// Ends the thread and waits for it; harmless when it does not run.
    void Stop();
    bool IsRunning() const { return worker.joinable(); }

private:
    void Run(wxIOBase* device, int fd, ReceiveQueue* queue);

    std::thread worker;
    int wake_pipe[2] = {-1, -1};
};
