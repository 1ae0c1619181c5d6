#pragma once
/// A tty's free rate (any number of bits per second) through the driver's termios2 calls;
/// kept apart because their header cannot share a translation unit with <termios.h>.

#include "io/port_result.h"

/// Sets both directions of the open tty `fd` to `rate` bits per second with the free-rate
/// setting (BOTHER), the rest of its line settings kept; Ok, or Failed when the driver refuses.
PortResult SetTtyFreeRate(int fd, int rate);
/// The output rate the driver of the open tty `fd` says it runs at, in `rate`; Ok or Failed.
PortResult GetTtyRate(int fd, int* rate);
