#include "io/io_base.h"

#include <climits>
#include <cstring>

#include "io/timeout_timer.h"

namespace {

/// The timeout value that means "wait without limit".
constexpr unsigned int kWaitForever = static_cast<unsigned int>(-1);

/// A bounded int from a byte count (the results are ints).
int CountResult(size_t n)
{
    return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

/// The shared loop: moves `len` bytes with `step` (a Read or a Write) until all moved, a
/// step fails, or the stop flag rises; sleeps 1 ms after an empty step when `nice`.
/// Returns the bytes moved.
template <typename Byte, typename Step>
int Transfer(Byte* buf, size_t len, int* stop, bool nice, Step step)
{
    size_t left = len;
    while (left > 0) {
        if (stop && LoadStopFlag(stop) > 0)
            break;
        int n = step(buf, left);
        if (n < 0)
            break;
        if (n == 0) {
            if (nice)
                SleepMs(1);
            continue;
        }
        buf += n;
        left -= static_cast<size_t>(n);
    }
    return CountResult(len - left);
}

/// Runs `loop` with a stop flag that a timer raises after `timeout_in_ms` (never for -1).
template <typename Loop>
int WithTimeout(unsigned int timeout_in_ms, Loop loop)
{
    int stop = 0;
    TimeoutTimer timer(timeout_in_ms, &stop);
    if (timeout_in_ms != kWaitForever)
        timer.Start();
    int moved = loop(&stop);
    timer.Stop();
    return moved;
}

}  // namespace

wxIOBase::wxIOBase() : m_fifo(256) {}

wxIOBase::~wxIOBase() = default;

const char* wxIOBase::ClassName()
{
    return "wxIOBase";
}

int wxIOBase::Ioctl(int, void*)
{
    return -1;
}

int wxIOBase::PutBack(char ch)
{
    return m_fifo.put(ch);
}

size_t wxIOBase::TakeFromFifo(char* buf, size_t len)
{
    size_t n = 0;
    while (n < len && m_fifo.get(buf + n))
        ++n;
    return n;
}

int wxIOBase::ReadWithTimeout(char* buf, size_t len, unsigned int timeout_in_ms)
{
    return WithTimeout(timeout_in_ms, [&](int* stop) {
        return Transfer(buf, len, stop, true, [this](char* b, size_t n) { return Read(b, n); });
    });
}

int wxIOBase::WriteWithTimeout(const char* buf, size_t len, unsigned int timeout_in_ms)
{
    return WithTimeout(timeout_in_ms, [&](int* stop) {
        return Transfer(buf, len, stop, true,
                        [this](const char* b, size_t n) { return Write(b, n); });
    });
}

int wxIOBase::ReadUntilStopped(char* buf, size_t len, int* stop, bool nice)
{
    return Transfer(buf, len, stop, nice, [this](char* b, size_t n) { return Read(b, n); });
}

int wxIOBase::WriteUntilStopped(const char* buf, size_t len, int* stop, bool nice)
{
    return Transfer(buf, len, stop, nice,
                    [this](const char* b, size_t n) { return Write(b, n); });
}

int wxIOBase::ReadToEos(char** buf, size_t* len, const char* eosSequence, long timeout_in_ms,
                        char quote)
{
    // An absent or empty sequence can never match: read until the timeout or an error.
    const char* eos = eosSequence ? eosSequence : "";
    size_t capacity = 512;
    char* data = new char[capacity];
    size_t stored = 0;
    const char* match = eos;
    bool quoted = false;
    int result = 0;

    // Grows the buffer by 512 bytes when it is full.
    auto ensureRoom = [&]() {
        if (stored < capacity)
            return;
        char* bigger = new char[capacity + 512];
        std::memcpy(bigger, data, stored);
        delete[] data;
        data = bigger;
        capacity += 512;
    };

    int stop = 0;
    // Longer timeouts than the timer takes are cut to its longest (about 49 days).
    unsigned int ms = 0;
    if (timeout_in_ms >= 0)
        ms = static_cast<unsigned long>(timeout_in_ms) >= kWaitForever
                 ? kWaitForever - 1
                 : static_cast<unsigned int>(timeout_in_ms);
    TimeoutTimer timer(ms, &stop);
    if (timeout_in_ms >= 0)  // a negative timeout (-1) never expires
        timer.Start();

    while (LoadStopFlag(&stop) == 0) {
        ensureRoom();
        char ch;
        int n = Read(&ch, 1);
        if (n < 0) {
            result = -1;
            break;
        }
        if (n == 0) {
            SleepMs(10);
            continue;
        }
        if (match != eos && ch != *match) {
            // A partial match broke: its bytes are dropped, and this byte may begin a new one.
            match = eos;
        }
        if (*match != '\0' && ch == *match && !quoted) {
            ++match;
            if (*match == '\0') {
                result = 1;
                break;
            }
            continue;  // matched bytes are not stored
        }
        if (ch == quote)
            quoted = !quoted;
        data[stored++] = ch;
    }

    ensureRoom();
    data[stored] = '\0';
    timer.Stop();
    *buf = data;
    *len = stored;
    return result;
}
