#pragma once
/// A tty's free rate (any number of bits per second) through the driver's termios2 calls;
/// kept apart because their header cannot share a translation unit with <termios.h>.

/// Sets both directions of the open tty `fd` to `rate` bits per second with the free-rate
/// setting (BOTHER), the rest of its line settings kept; 0, or -1 when the driver refuses.
int SetTtyFreeRate(int fd, int rate);
/// The output rate the driver of the open tty `fd` says it runs at, in `rate`; 0 or -1.
int GetTtyRate(int fd, int* rate);
