#pragma once
/// An open GPIB instrument driven from a worker thread of its own: opening, writes, reads,
/// the status poll, requests and the search for instruments all run there, and their
/// results come back to the window's thread through a function it gives. The window never
/// waits on the instrument.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "io/gpib.h"
#include "io/gpib_settings.h"

/// True when the calling thread is an instrument worker whose owner gave up waiting for it
/// (a close): every wait for an instrument ends then, whatever it waits for.
bool InstrumentWaitAbandoned();

/// What a status refresh found on the instrument.
struct InstrumentStatus {
    int poll = 0;             ///< serial poll byte, 0 when the poll was not made or failed
    int serviceRequest = -1;  ///< status byte of a request a read's poll answered, or -1
    int status = 0;           ///< the status word
    int error = 0;            ///< the error code
    int lines = 0;            ///< the bus lines (low byte known, high byte state)
    std::string errorName;    ///< mnemonic of the error ("EABO"), when the status has ERR
};

/// How a read step reads the instrument.
enum class InstrumentReading {
    Off,   ///< not at all
    Auto,  ///< whenever the instrument has a message available
    Once,  ///< until one read has ended, then Off
};

/// The session of one panel: one instrument device at a time, one worker thread while it is
/// open. Every call is made on the window's thread; the `done` functions run there too
/// (through the post function), never after Close returned.
class InstrumentSession {
public:
    /// Runs a function on the window's thread later (never waits for it).
    using Post = std::function<void(std::function<void()>)>;
    /// What a search found: address and identity answer.
    using Found = std::vector<std::pair<int, std::string>>;

    explicit InstrumentSession(Post post);
    /// Closes what is open.
    ~InstrumentSession();
    InstrumentSession(const InstrumentSession&) = delete;
    InstrumentSession& operator=(const InstrumentSession&) = delete;

    /// Opens `device` at `name` with `settings` on a new worker; `done` gets the result and
    /// the device's message (what answered, or why not). What was open closes first.
    void Open(wxGPIB_x* device, const std::string& name, const GpibSettings& settings,
              std::function<void(GpibResult, const std::string&)> done);
    /// Abandons whatever waits for the instrument (within a second), closes the device and
    /// ends the worker. Results not delivered yet are dropped.
    void Close();

    /// An open was asked for and has not ended.
    bool IsOpening() const { return opening; }
    /// The device is open (as the worker last saw it).
    bool IsOpen() const { return open.load(); }
    /// The adapter went away while open.
    bool WasLost() const { return lost.load(); }
    /// The settings of the open device (or of the open under way).
    const GpibSettings& Settings() const { return settings; }

    /// How read steps read from now on.
    void SetReading(InstrumentReading how);
    /// Queues a read step unless one is queued (nothing while reading is Off): it takes what
    /// the instrument has (starting a read when it has a message available).
    void RequestRead();
    /// Takes up to `len` bytes read steps read; the bytes taken. `*ended` (when given) is
    /// true once, when a read asked for with Once has ended and all its bytes are taken.
    size_t TakeReceived(char* buf, size_t len, bool* ended = nullptr);
    /// True once after an answer passed kGpibAnswerLimit and was cut there.
    bool TakeAnswerCut() { return answerCut.exchange(false); }

    /// Queues a write of the bytes; `done` gets the bytes the device took (negative when
    /// the adapter is gone).
    void Write(std::string bytes, std::function<void(int)> done);
    /// Queues a status refresh unless one is queued already; `done` gets what it found.
    void RefreshStatus(std::function<void(const InstrumentStatus&)> done);
    /// Queues a request without an answer (IOCTL_RESET, IOCTL_GPIB_TRIGGER, ...).
    void Request(int request, std::function<void(IoctlResult)> done);
    /// Queues a serial poll, made after a read in progress has ended; `done` gets the result
    /// and the byte.
    void SerialPoll(std::function<void(IoctlResult, int)> done);
    /// Queues a question to the instrument at `pad`; `done` gets the answer (empty for none).
    void Query(int pad, std::string text, std::function<void(const std::string&)> done);
    /// Looks for instruments at every address, then asks each found one for its identity;
    /// `progress` gets each step (the address asked, and whether for its identity), `done`
    /// what was found (also after StopFinding).
    void Find(std::function<void(int, bool)> progress, std::function<void(const Found&)> done);
    /// Ends a search after the step under way.
    void StopFinding() { stopFind = true; }

    /// Waits until no request is queued or running (for tests); false after `ms`.
    bool WaitIdle(int ms);

private:
    using Task = std::function<void()>;
    /// Queues a task for the worker.
    void Queue(Task task);
    /// The worker's loop: the tasks in order.
    void Run();
    /// One read step: takes what the device gives into `received`; true when bytes came.
    bool ReadStep();
    /// Reads until no read of the device is in progress (bounded by `ms` and by a close).
    void FinishOwnRead(int ms);
    /// Runs `f` on the window's thread unless the session was closed or reopened meanwhile.
    void Deliver(std::function<void()> f);
    /// Notes the adapter's loss after a device call.
    void NoteLoss();

    Post post;
    wxGPIB_x* device = nullptr;  ///< used on the worker only while it runs
    GpibSettings settings;
    bool opening = false;  ///< window's thread only
    std::atomic<bool> open{false};
    std::atomic<bool> lost{false};
    std::atomic<InstrumentReading> reading{InstrumentReading::Auto};
    bool readEnded = false;  ///< guarded by mutex
    std::atomic<bool> readQueued{false};
    std::atomic<bool> answerCut{false};
    std::atomic<bool> stopFind{false};
    std::atomic<bool> statusQueued{false};
    std::atomic<unsigned> generation{0};  ///< changes at each open and close

    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Task> tasks;      ///< guarded by mutex
    bool running = false;        ///< a task runs; guarded by mutex
    bool quit = false;           ///< guarded by mutex
    std::atomic<bool> abandon{false};
    std::string received;        ///< read, not taken yet; guarded by mutex
    int namedError = -1;         ///< the error whose mnemonic was asked for (worker only)
    std::string namedErrorName;  ///< that mnemonic (worker only)
};
