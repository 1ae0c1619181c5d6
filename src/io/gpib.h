#pragma once
/// GPIB (IEEE-488) instrument device on a board of the NI-488.2 driver.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "io/gpib_settings.h"
#include "io/io_base.h"

/// Longest answer taken from an instrument in one read; the rest is not read.
constexpr size_t kGpibAnswerLimit = 1 << 20;

/// What opening a GPIB device came to.
enum class GpibResult {
    Ok,            ///< open
    BadBoard,      ///< the name is neither "gpib1" nor "gpib2"
    NoController,  ///< no descriptor: no driver library or board; for a "++" adapter, its port
                   ///< does not open or no adapter answered
    NoListener,    ///< no instrument answers at the primary address
};

/// GPIB device data and every operation but opening, closing and the settings text.
/// Reads and writes run asynchronously in the driver and are polled, so no call waits for
/// the instrument.
class wxGPIB_x : public wxIOBase {
public:
    /// Closed, with the default settings.
    wxGPIB_x();

    const char* ClassName() override;
    /// Opens the instrument with `settings` (a GpibSettings, or null to keep the current
    /// ones); Ok, or why not.
    virtual GpibResult Open(const char* devname, void* settings = nullptr) = 0;
    /// IOCTL_RESET and the GPIB requests 0x201 to 0x209 (a serial poll of a closed device:
    /// Closed); else Failed.
    IoctlResult Ioctl(int request, void* arg) override;
    /// 1 while a descriptor is held, else 0.
    int IsOpen() override;
    /// Never waits: put-back bytes, bytes of an ended read that did not fit an earlier
    /// request, the bytes of a read that has ended, or 0. A read is started only when the
    /// instrument reports a message available and no write is in progress; 0 when closed.
    int Read(char* buf, size_t len) override;
    /// Starts a write of a copy of the bytes once the transfer in progress has ended (a
    /// read's bytes are kept for Read); `len` when the driver took the write, 0 when it
    /// refused it or the device is closed. The write goes on in the driver: WriteEnded
    /// tells when it has ended and with what count, Read follows it too.
    int Write(const char* buf, size_t len) override;
    /// True when no write is in progress; when the one in progress has ended now, its byte
    /// count goes to `*count` (if given). Never waits.
    bool WriteEnded(int* count = nullptr);
    /// Waits until the transfer in progress has ended (a read's bytes are kept for Read);
    /// false when it was cancelled because it outlasted the time limit.
    bool AwaitPending();

    /// Mnemonic of the last error ("EABO", ...) truncated to `size` bytes with the
    /// terminating zero; its length, or 0 (buffer untouched) for an unknown code. A
    /// transfer in progress goes on.
    virtual int ErrorText(char* buf, size_t size);
    /// Settings text and board ("Adr: (1,0) to:3s GPIB0") truncated to `size` bytes with the
    /// terminating zero; the characters written.
    virtual int SettingsText(char* buf, size_t size) = 0;
    /// True when a listener answers at primary address `pad` (the board's FindLstn); a
    /// quick look that leaves the device's own transfers alone. False when closed.
    virtual bool Listens(int pad);
    /// Sends `text` to the instrument at primary address `pad` and reads its answer (without
    /// the line end) through a descriptor of its own, after the transfer in progress has
    /// ended; empty when none comes within a second or the device is closed.
    virtual std::string Query(int pad, const std::string& text);

    /// The current settings record.
    const GpibSettings& GetSettings() const { return settings; }
    /// Board index: 0 for "gpib1", 1 for "gpib2", -1 when closed.
    int GetBoard() const { return board; }
    /// The driver's descriptor, negative when closed.
    int GetDescriptor() const { return descriptor; }
    /// Transfer in progress: 0 none, 1 read, 2 write.
    int GetPending() const { return pending; }
    /// True after the device's controller went away while open (a "++" adapter's port).
    virtual bool WasLost() const { return false; }
    /// True once after an answer passed kGpibAnswerLimit: the read ended there.
    bool TakeAnswerCut() { return answerCut.exchange(false); }
    /// The status byte of a serial poll made by Read that found the instrument requesting
    /// service (RQS), which that poll answered; -1 when none came since the last call.
    int TakeServiceRequest()
    {
        const int stb = serviceRequest;
        serviceRequest = -1;
        return stb;
    }

protected:
    /// Takes status, error and count of the calling thread's last driver call.
    void RecordStatus();
    /// Cancels a transfer in progress and releases its buffer.
    void CancelPending();
    /// Asks the driver whether the pending transfer has ended; when it has, records its
    /// status and marks nothing pending. Never waits.
    bool PendingEnded();
    /// Releases the buffers of an ended or cancelled transfer.
    void ReleaseBuffers();
    /// Moves the bytes of an ended read into `held` and releases the read buffer.
    void KeepReceived();
    /// Takes up to `len` bytes from `held`; the bytes taken.
    size_t TakeHeld(char* buf, size_t len);
    /// Forgets received bytes not yet taken (a closed device keeps none).
    void DropHeld();

    /// The device as the I/O trace names it ("gpib1:5").
    const char* TraceName() const { return traceName; }

    int board = -1;       ///< board index, -1 when closed
    char traceName[32] = "gpib";
    int descriptor = -1;  ///< driver descriptor, -1 when closed
    int lastStatus = 0;   ///< status word after the last completed operation
    int lastError = 0;    ///< error code recorded with it
    int lastCount = 0;    ///< byte count recorded with it
    /// Transfer in progress: 0 none, 1 read, 2 write. Another device on the same adapter
    /// may end this device's read, on its own thread (under the adapter's lock).
    std::atomic<int> pending{0};
    std::atomic<bool> answerCut{false};  ///< an answer was cut at kGpibAnswerLimit
    GpibSettings settings;  ///< instrument parameters, copied in by Open
    int serviceRequest = -1;  ///< status byte of a request Read's poll answered, or -1

private:
    std::unique_ptr<char[]> readBuffer;   ///< the driver's target of a pending read
    size_t readSize = 0;                  ///< size of `readBuffer`
    std::unique_ptr<char[]> writeBuffer;  ///< copy of the data of a pending write
    std::string held;                     ///< bytes of ended reads not yet taken by Read
    size_t heldFrom = 0;                  ///< bytes of `held` already taken
    char lastPoll = 0;                    ///< the serial poll byte read last
};

/// GPIB instrument on board "gpib1" or "gpib2".
class wxGPIB : public wxGPIB_x {
public:
    wxGPIB() = default;
    /// Closes the device.
    ~wxGPIB() override;

    /// Returns the instrument to local mode and frees the descriptor; 0.
    int Close() override;
    /// Opens the instrument with `settings` (a GpibSettings, or null to keep the current
    /// ones) on the board named by `devname`'s first five characters: Ok, BadBoard,
    /// NoController (no driver library or board), NoListener.
    GpibResult Open(const char* devname, void* settings = nullptr) override;
    int SettingsText(char* buf, size_t size) override;
};

/// Duration of a timeout code in milliseconds (0 for none, the microsecond codes as 1); a
/// code outside 0..17 counts as 17.
long long GpibTimeoutMs(int code);

/// True when GPIB board `board` (0 for "gpib1") answers. Only the board is asked (its bus
/// lines): no device is addressed and nothing goes onto the bus.
bool GpibBoardPresent(int board);

/// Timeout code for a request in milliseconds: the longest duration of the code table
/// strictly below it (1000 gives 10 = 300 ms), 0 (no limit) for 0 or 1 ms.
int GpibTimeoutCodeFor(unsigned int ms);
