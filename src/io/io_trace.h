#pragma once
/// A trace of every byte in and out of the ports and the adapter, for reports of faults:
/// with VANTRI_TRACE_IO=1 in the environment each transfer is one line on standard error.

#include <cstddef>
#include <ctime>
#include <string>

/// Which way bytes went.
enum class IoDirection {
    In,  ///< received from the device
    Out, ///< sent to the device
};

/// Whether transfers are traced: from VANTRI_TRACE_IO=1 at start, or as last set.
bool IoTraceOn();
/// Starts or stops the trace.
void SetIoTrace(bool on);
/// Writes the line of one transfer when the trace is on; nothing (and no cost) otherwise.
void TraceIo(const char* who, IoDirection direction, const char* bytes, size_t n);
/// The line of one transfer of `n` bytes at `when` (local time), ending in a line end:
/// "vantri io 14:03:07.123456 /dev/ttyUSB0 in 7: *IDN?\r\n" where a byte that is not printable
/// ASCII shows as \xNN, and CR, LF, tab and the backslash as \r, \n, \t and \\.
std::string IoTraceLine(const timespec& when, const std::string& who, IoDirection direction,
                        const char* bytes, size_t n);
