#pragma once
/// Abstract byte device with a put-back FIFO and the shared blocking loops.

#include <cstddef>

#include "io/fifo.h"

/// Request codes of `wxIOBase::Ioctl` (0 for both devices, serial from 0x100, GPIB from 0x200).
enum {
    IOCTL_RESET = 0,                     ///< serial: 250 ms break; GPIB: cancel and device clear
    IOCTL_SERIAL_GET_ERRORS = 0x100,     ///< four ints out: break, framing, overrun, parity counters
    IOCTL_SERIAL_GET_BREAK = 0x101,      ///< int out: 1 if a break came since the last query
    IOCTL_SERIAL_GET_FRAMING = 0x102,    ///< int out: the same for framing errors
    IOCTL_SERIAL_GET_OVERRUN = 0x103,    ///< int out: the same for overruns
    IOCTL_SERIAL_GET_PARITY = 0x104,     ///< int out: the same for parity errors
    IOCTL_SERIAL_GET_INQUEUE = 0x105,    ///< int out: bytes waiting in the driver's receive queue
    IOCTL_SERIAL_GET_ERROR_COUNTS = 0x106, ///< four ints out: break, framing, overrun, parity
                                           ///< counts since the open; 1 when the device keeps none
    IOCTL_GPIB_SERIAL_POLL = 0x201,      ///< int out: serial-poll status byte
    IOCTL_GPIB_GET_STATUS = 0x202,       ///< int out: last status word
    IOCTL_GPIB_GET_ERROR = 0x203,        ///< int out: last error code
    IOCTL_GPIB_GET_LINES = 0x204,        ///< int out: bus line status word
    IOCTL_GPIB_SET_TIMEOUT = 0x205,      ///< int in: I/O timeout in milliseconds
    IOCTL_GPIB_GO_LOCAL = 0x206,         ///< return the device to local mode
    IOCTL_GPIB_REMOTE_ENABLE = 0x207,    ///< assert remote enable
    IOCTL_GPIB_INTERFACE_CLEAR = 0x208,  ///< pulse interface clear
    IOCTL_GPIB_TRIGGER = 0x209,          ///< group execute trigger to the device
    IOCTL_GPIB_LOCAL_LOCKOUT = 0x20A,    ///< lock the device's front panel (local lockout)
};

/// What a device request (wxIOBase::Ioctl) came to.
enum class IoctlResult {
    Ok,       ///< done; an out value was written
    Failed,   ///< not done: a request the device does not handle, no argument where one is
              ///< needed, a closed device, or the device failed
    NotKept,  ///< the device keeps no such value (a driver without error counts, a server
              ///< that did not take up port control); nothing written
    Closed,   ///< a serial poll of a closed GPIB device: nothing asked, nothing written
    Busy,     ///< the answer of a read is still on a "++" adapter's line: ask after it
};

/// How a read up to an end-of-string sequence (wxIOBase::ReadToEos) ended.
enum class EosResult {
    Found,       ///< the sequence came
    TimedOut,    ///< the time ran out first
    ReadFailed,  ///< a read failed first
};

/// A byte device. Requests say what they came to in an IoctlResult, and each kind of device
/// opens with a result of its own (PortResult, GpibResult); Read and Write give a byte count,
/// or a negative value when the device failed, like read(2) and write(2): there is one way to
/// fail, and the count is what the callers go by.
class wxIOBase {
public:
    /// Creates the device's 256-byte FIFO.
    wxIOBase();
    wxIOBase(const wxIOBase&) = delete;
    wxIOBase& operator=(const wxIOBase&) = delete;

    /// Releases the device; 0, also when it was not open.
    virtual int Close() = 0;
    /// Deletes the FIFO.
    virtual ~wxIOBase();
    /// The device's class name.
    virtual const char* ClassName();
    /// Device-specific request; the base handles none (Failed).
    virtual IoctlResult Ioctl(int request, void* arg);
    /// Non-zero while open.
    virtual int IsOpen() = 0;
    /// Never waits: up to `len` bytes (FIFO bytes first), 0 when nothing is there, < 0 on error.
    virtual int Read(char* buf, size_t len) = 0;
    /// Reads byte by byte until `eosSequence` (a negative timeout waits without limit). `*buf`
    /// gets a new zero-terminated buffer (free it with delete[]) and `*len` its length.
    virtual EosResult ReadToEos(char** buf, size_t* len, const char* eosSequence,
                                long timeout_in_ms, char quote = 0);
    /// Bytes accepted (0: none yet, call again with the same data), < 0 on error.
    virtual int Write(const char* buf, size_t len) = 0;

    /// Reads until `len` bytes came, an error, or the timeout (-1: none); the bytes read.
    int ReadWithTimeout(char* buf, size_t len, unsigned int timeout_in_ms);
    /// Reads until `len` bytes came, an error, or `*stop` > 0; sleeps 1 ms between empty
    /// reads when `nice`; the bytes read.
    int ReadUntilStopped(char* buf, size_t len, int* stop, bool nice = true);
    /// Writes until `len` bytes went, an error, or the timeout (-1: none); the bytes written.
    int WriteWithTimeout(const char* buf, size_t len, unsigned int timeout_in_ms);
    /// Writes until `len` bytes went, an error, or `*stop` > 0; the bytes written.
    int WriteUntilStopped(const char* buf, size_t len, int* stop, bool nice = true);

    /// Puts one byte back: the next Read returns it before anything new; 1, or 0 when full.
    int PutBack(char ch);

protected:
    /// Moves waiting put-back bytes into `buf` (at most `len`); the number moved.
    size_t TakeFromFifo(char* buf, size_t len);

    fifo m_fifo;  ///< put-back store of 256 bytes, drained before the line or bus
};
