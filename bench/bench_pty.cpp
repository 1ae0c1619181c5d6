/*
 * Opens the pair, sets the slave raw before its path is handed out, and closes both ends on
 * destruction.
 */
#include "bench_pty.h"

#include <stdexcept>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

BenchPty::BenchPty()
{
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    slave_path = name;
    // Raw: no echo, no line editing, no CR/LF translation.
    termios t;
    // cfmakeraw() changes only some settings, so the current ones are read first.
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
}

BenchPty::~BenchPty()
{
    if (master >= 0)
        close(master);
    if (slave >= 0)
        close(slave);
}
