#pragma once
/// The port of a "++" GPIB adapter, shared by every instrument open through it.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

class wxSerialPort_x;

/// What identifies the port a name opens: "net:host:port" for a network port
/// (socket://, rfc2217://), else "serial:" and the device's path with links followed.
std::string PortIdentity(const std::string& name);
/// An adapter's answer without the blanks around it and its line end.
std::string TrimAnswer(std::string s);

/// One adapter's port (serial or TCP) and what the adapter is set to, shared by the devices
/// open on it: each device makes the adapter address its instrument before it uses the line,
/// so the adapter is readdressed only when another device speaks. Only one read can be in
/// progress on the adapter; a device that needs the line meanwhile either tries later or
/// has the link finish that read first (its bytes are kept for the device that asked for
/// them). Devices on it run on threads of their own: each holds the link's lock (Lock())
/// for every call it makes, so one speaks at a time. Every wait on the adapter is bounded.
class GpibAdapterLink {
public:
    /// A device that may have a read in progress on the link.
    class Reader {
    public:
        virtual ~Reader() = default;
        /// Reads the rest of the read in progress and keeps its bytes for later (up to the
        /// answer limit and a time limit); no read of this device is in progress afterwards.
        virtual void FinishRead() = 0;
    };

    /// How long AnswerLine waits.
    struct LineWait {
        int first_ms;      ///< for the first byte
        int gap_ms;        ///< between bytes
        int total_ms;      ///< for the whole line
        size_t max_bytes;  ///< longest line taken
        /// `ms` for the first byte, each gap and the whole line alike.
        static LineWait Within(int ms, size_t max_bytes = 4096) { return {ms, ms, ms, max_bytes}; }
    };

    /// Held while Find, Open and the set-up of a new link run, so two devices opening the
    /// same port at once share one link.
    static std::mutex& RegistryMutex();
    /// The open link to the port `name` names (the same port under another name too); null
    /// when none is open.
    static std::shared_ptr<GpibAdapterLink> Find(const std::string& name);
    /// Opens the port `name` names at the adapter's line settings and registers the link
    /// (as long as some device holds it); null when the port does not open, `*why` says why.
    static std::shared_ptr<GpibAdapterLink> Open(const std::string& name, std::string* why);

    /// Closes the port.
    ~GpibAdapterLink();
    GpibAdapterLink(const GpibAdapterLink&) = delete;
    GpibAdapterLink& operator=(const GpibAdapterLink&) = delete;

    /// True while the port is open (not lost).
    bool IsOpen() const;
    /// True after the port failed while open.
    bool WasLost() const { return lost; }
    /// The errno of the failure that lost the port.
    int LostErrno() const { return lostErrno; }
    /// The port's name as it was opened.
    const std::string& PortName() const { return portName; }
    /// The adapter's name from its "++ver" answer; empty until a device set the adapter up.
    const std::string& AdapterName() const { return adapterName; }
    void SetAdapterName(const std::string& name) { adapterName = name; }

    /// Sends raw bytes; false when the adapter is gone.
    bool Send(const std::string& bytes);
    /// Sends "++" + `command` + LF; false when the adapter is gone.
    bool Command(const std::string& command);
    /// Reads one answer line of the adapter (without CR LF) as `wait` says; false on timeout,
    /// on a line longer than its limit (OverlongAnswer() then says so), when the adapter is
    /// gone or the worker was abandoned.
    bool AnswerLine(std::string* line, const LineWait& wait);
    /// True once after an answer line passed its limit.
    bool TakeOverlong()
    {
        const bool was = overlong;
        overlong = false;
        return was;
    }
    /// Drops whatever the adapter sent that nobody asked for (for at most 100 ms: an adapter
    /// that floods is not waited out).
    void Drain();
    /// The lock a device holds for every call it makes on the link.
    std::recursive_mutex& Lock() { return lineLock; }
    /// True when a device finished setting the adapter up (its name is known).
    bool IsSetUp() const { return !adapterName.empty(); }
    /// Takes what the adapter sent for a read: the bytes, 0 when none came, -1 when the
    /// adapter is gone.
    int ReadData(char* buf, size_t len);
    /// The adapter went away: closes the port; every device on the link finds it lost.
    void Lose();

    /// Makes the adapter address primary `pad` and secondary `sad` (0 none), unless it is
    /// addressed so already; false when the adapter is gone.
    bool Address(int pad, int sad);
    /// Sets the adapter's bus timeout (++read_tmo_ms) to `ms`, unless it is set so already
    /// and not `always`; false when the adapter is gone.
    bool ReadTimeout(int ms, bool always = false);
    /// Sets whether the adapter sends EOI with the last byte of a write (++eoi), unless it
    /// is set so already and not `always`; false when the adapter is gone.
    bool Eoi(bool on, bool always = false);

    /// The device whose read is in progress, or null.
    const Reader* ReadingDevice() const { return reader; }
    /// True when `who` may use the line now: no other device's read is in progress.
    bool IsFreeFor(const Reader* who) const { return !reader || reader == who; }
    /// Makes the line free for `who`: another device's read in progress is finished first
    /// (that device keeps its bytes). False when the adapter is gone.
    bool Claim(const Reader* who);
    /// `who` has asked the adapter for a read.
    void BeginRead(Reader* who) { reader = who; }
    /// `who`'s read has ended or was given up (nothing when it had none in progress).
    void EndRead(const Reader* who)
    {
        if (reader == who)
            reader = nullptr;
    }

private:
    GpibAdapterLink(std::unique_ptr<wxSerialPort_x> port, const std::string& name);

    std::unique_ptr<wxSerialPort_x> port;
    std::string portName;
    std::string adapterName;
    std::atomic<bool> lost{false};
    std::atomic<int> lostErrno{0};
    int pad = -1;          ///< primary address the adapter is set to, -1 unknown
    int sad = 0;           ///< secondary address with it
    int readTimeout = -1;  ///< ms of ++read_tmo_ms, -1 unknown
    int eoi = -1;          ///< ++eoi: 1, 0, -1 unknown
    Reader* reader = nullptr;  ///< the device whose read is in progress
    bool overlong = false;     ///< an answer line passed its limit
    std::recursive_mutex lineLock;
};
