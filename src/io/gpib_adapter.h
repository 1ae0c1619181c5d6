#pragma once
/// A GPIB controller reached through an adapter that speaks the Prologix "++" commands
/// (Prologix GPIB-USB or GPIB-ETHERNET, AR488) on a serial port or a TCP connection.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "io/gpib.h"
#include "io/gpib_adapter_link.h"

/// Serial line settings the adapter is opened with: 115200 bit/s, 8N1, no handshake. USB
/// adapters ignore the rate; an AR488 on an Arduino runs at 115200.
extern const int GPIB_ADAPTER_BAUDRATE;

/// The adapter's name from its "++ver" answer: "Prologix GPIB-USB 6.101" for "Prologix
/// GPIB-USB Controller version 6.101", "AR488 0.51.29" for "AR488 GPIB controller, ver.
/// 0.51.29, 18/03/2024"; any other answer as it came.
/// The name shown is printable text only (other bytes as '?'), at most 80 characters.
std::string GpibAdapterName(const std::string& version);
/// `answer` as printable text: bytes outside ' '..'~' as '?', at most `limit` characters.
std::string PrintableAnswer(const std::string& answer, size_t limit);
/// Data bytes as the adapter takes them: ESC, '+', CR and LF each preceded by ESC.
std::string GpibAdapterEscape(const char* data, size_t len);

/// The GPIB instrument at the settings' address behind a "++" adapter. The adapter runs in
/// controller mode without read-after-write (++auto 0) and appends nothing to data
/// (++eos 3): a write sends exactly the given bytes, with EOI on the last one when `eot`
/// is set. Reads start on a message available (MAV) in the serial poll byte, like the
/// library's device, and end at a line feed (or the EOS byte with "Terminate Read on EOS")
/// or when the adapter stays quiet past its read timeout.
///
/// Devices at different addresses open on the same adapter port share its GpibAdapterLink:
/// the first sets the adapter up, each makes it address its own instrument before it speaks,
/// and their reads take turns (a device's Read returns 0 while another's read is in
/// progress; a write, a request or an open finishes that read first, its bytes kept).
class GpibAdapter : public wxGPIB_x, private GpibAdapterLink::Reader {
public:
    GpibAdapter();
    ~GpibAdapter() override;

    const char* ClassName() override { return "GpibAdapter"; }
    /// Returns the instrument to local and lets the adapter's port go (it closes with the
    /// last device open on it); 0.
    int Close() override;
    /// Opens the adapter at `devname` (a serial port such as /dev/ttyUSB0, or
    /// socket://host:1234) with `settings` (a GpibSettings, or null): asks "++ver", sets it
    /// up and checks with a serial poll that an instrument answers at the primary address.
    /// When another device has the adapter open already, only the poll is made. Ok;
    /// NoController when the port does not open or no adapter answered; NoListener when no
    /// instrument answers (the port is let go again). Message() says what answered or why not.
    GpibResult Open(const char* devname, void* settings = nullptr) override;
    int IsOpen() override;
    /// Never waits for the instrument: put-back bytes, bytes kept from a read another device
    /// had finished, bytes of a read in progress, or 0 (also while another device's read is
    /// in progress); a read is asked for when a serial poll shows a message available. -1
    /// when the adapter is gone (the port is closed then).
    int Read(char* buf, size_t len) override;
    /// Sends the bytes escaped as data; `len`, or -1 when the adapter is gone.
    int Write(const char* buf, size_t len) override;
    /// IOCTL_RESET (++clr), IOCTL_GPIB_SERIAL_POLL (++spoll; Busy while a read is in
    /// progress, also another device's; Closed when closed), the status and error words,
    /// IOCTL_GPIB_GET_LINES (only SRQ, from ++srq; Failed while a read is in progress),
    /// IOCTL_GPIB_SET_TIMEOUT (++read_tmo_ms), IOCTL_GPIB_GO_LOCAL (++loc),
    /// IOCTL_GPIB_REMOTE_ENABLE (++mode 1: the controller holds REN),
    /// IOCTL_GPIB_INTERFACE_CLEAR (++ifc), IOCTL_GPIB_TRIGGER (++trg),
    /// IOCTL_GPIB_LOCAL_LOCKOUT (++llo); else Failed.
    IoctlResult Ioctl(int request, void* arg) override;
    /// The mnemonic of the last error, as the library's device gives it.
    int ErrorText(char* buf, size_t size) override;
    /// "Adr: (1,0) to:3s <adapter name> <port>".
    int SettingsText(char* buf, size_t size) override;

    /// What the last Open found ("Prologix GPIB-USB 6.101 on /dev/ttyUSB0") or why it failed
    /// ("no adapter answered on /dev/ttyUSB0"); after a loss, that the adapter was lost.
    const std::string& Message() const;
    /// The adapter's name from its "++ver" answer (empty when none answered).
    const std::string& AdapterName() const { return adapterName; }
    /// True after the adapter went away while open (its port failed), also under another
    /// device open on it.
    bool WasLost() const override { return lost || (link && link->WasLost()); }
    /// Longest wait for an answer line beyond the bus timeout (default 1000 ms).
    void SetAnswerTimeout(int ms) { answerTimeout = ms; }
    /// Serial poll of the instrument at primary address `pad`: its status byte, or -1 when
    /// none answers. The current address stays.
    int PollAddress(int pad);
    /// Sends `text` to the instrument at `pad` and reads its answer line (without the line
    /// end); empty when it gives none or this device's read is in progress. The device's own
    /// address is set again before it next speaks.
    std::string Query(int pad, const std::string& text) override;
    /// A quick serial poll of `pad` (the adapter waits 100 ms on the bus): true when an
    /// instrument answers. False while this device's read is in progress.
    bool Listens(int pad) override;

private:
    struct Hold;
    /// Reads the rest of the read in progress into `kept`, up to the answer limit and a time
    /// limit (the read is given up then).
    void FinishRead() override;
    /// Ends the read in progress early: its answer was cut; unasked bytes are drained.
    void GiveUpRead();
    /// Asks "++ver" until an answer line comes or the open's time limit is over.
    bool AskVersion(std::string* version);
    /// The open's time limit: 2 s (twice the answer timeout), or the bus timeout when longer.
    int OpenTimeLimitMs() const;
    /// One step of the read in progress: the bytes that came, 0 (the read may have ended
    /// now), -1 when the adapter is gone.
    int ReadPart(char* buf, size_t len);
    /// No read of this device is in progress any more.
    void EndRead();
    /// Readies the line for this device: another device's read in progress is finished
    /// first when `wait`, else false while it lasts; then the adapter is set to this
    /// device's address, bus timeout and EOI. False also when the adapter is gone.
    bool Use(bool wait);
    /// Sends "++" + `command` + LF; false when the adapter is gone.
    bool Command(const std::string& command);
    /// Status and message of a lost adapter, once; true when the adapter is lost.
    bool NoteLoss();
    /// Milliseconds the adapter waits on the bus (++read_tmo_ms) for the settings' timeout.
    int BusTimeoutMs() const;
    /// Asks the adapter for a serial poll with `command` and waits `timeout_ms` for the
    /// status byte; -1 when none comes.
    int AskPoll(const std::string& command, int timeout_ms);
    /// Serial poll at the current address: the byte or -1.
    int Poll();

    std::shared_ptr<GpibAdapterLink> link;  ///< the adapter's port, shared per port
    std::string portName;
    std::string adapterName;
    std::string message;
    std::string lostMessage;  ///< what Message() says once the adapter is lost
    std::atomic<bool> lost{false};  ///< the adapter was lost while this device had it open (another device may note it)
    int answerTimeout = 1000;
    int busTimeout = 3000;  ///< ms this device's reads wait on the bus (++read_tmo_ms)
    std::chrono::steady_clock::time_point lastByte;  ///< of the read in progress
    bool sawLineEnd = false;  ///< the read in progress ended its last chunk on a line end
    std::string kept;  ///< bytes of this device's read that another device had finished
    size_t keptFrom = 0;  ///< bytes of `kept` already handed out
};
