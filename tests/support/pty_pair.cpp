/*
 * Opens a pseudo-terminal pair and plays the device on its master end. Bytes from Send queue up as
 * the slave's input, which WaitForInput measures without consuming; what the program writes to the
 * slave comes back through Receive. The master is non-blocking, so both transfers wait with poll.
 */
#include "support/pty_pair.h"

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    slave_path = name;
    // The device side is raw: no echo, no line editing, no CR/LF translation.
    termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    // Adds the flag to those already set rather than replacing them.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    CloseMaster();
    if (slave >= 0)
        close(slave);
}

void PtyPair::Send(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else {
            // A full queue makes the write fail, so this waits up to 100 ms for room and then
            // retries the remaining bytes.
            pollfd p{master, POLLOUT, 0};
            poll(&p, 1, 100);
        }
    }
}

bool PtyPair::WaitForInput(size_t count, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int waiting = 0;
        // FIONREAD only counts the unread bytes, leaving them for the program to read.
        if (ioctl(slave, FIONREAD, &waiting) == 0 && static_cast<size_t>(waiting) >= count)
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        usleep(2000);
    }
}

std::string PtyPair::Receive(size_t count, int timeout_ms)
{
    std::string data;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (data.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{master, POLLIN, 0};
        // A timeout or an interrupted poll returns to the loop's top, where the clock decides.
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0)
            data.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EAGAIN)
            break;
    }
    return data;
}

std::string PtyPair::ReceiveAll(int timeout_ms)
{
    // The largest size_t serves as a count that is not reached, so time, end of file or a read
    // error ends the wait.
    return Receive(static_cast<size_t>(-1), timeout_ms);
}

void PtyPair::CloseMaster()
{
    if (master >= 0) {
        close(master);
        master = -1;
    }
}
