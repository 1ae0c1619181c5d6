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

/// A byte device: results are >= 0 on success (a byte count for Read/Write), < 0 on failure.
class wxIOBase {
public:
    /// Creates the device's 256-byte FIFO.
    wxIOBase();
    wxIOBase(const wxIOBase&) = delete;
    wxIOBase& operator=(const wxIOBase&) = delete;

    /// Releases the device; 0, also when it was not open.
    virtual int Close() = 0;
    /// Opens `devname`; `settings` (may be null) is copied into the device; 0 or a negative code.
    virtual int Open(const char* devname, void* settings = nullptr) = 0;
    /// Deletes the FIFO.
    virtual ~wxIOBase();
    /// The device's class name.
    virtual const char* ClassName();
    /// Device-specific request; the base handles none and returns -1.
    virtual int Ioctl(int request, void* arg);
    /// Non-zero while open.
    virtual int IsOpen() = 0;
    /// Never waits: up to `len` bytes (FIFO bytes first), 0 when nothing is there, < 0 on error.
    virtual int Read(char* buf, size_t len) = 0;
    /// Reads byte by byte until `eosSequence`: 1 found, 0 timed out, -1 read error. `*buf` gets
    /// a new zero-terminated buffer (free it with delete[]) and `*len` its length.
    virtual int ReadToEos(char** buf, size_t* len, const char* eosSequence, long timeout_in_ms,
                          char quote = 0);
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
