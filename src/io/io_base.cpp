#include "io/io_base.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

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
        // A step never moves more than it was given; were one to claim so, the transfer
        // ends there instead of counting on from a wrapped remainder.
        const size_t moved = std::min(static_cast<size_t>(n), left);
        buf += moved;
        left -= moved;
    }
    return CountResult(len - left);
}

/// Runs `loop` with a stop flag that a timer raises after `timeout_in_ms` (never for -1).
template <typename Loop>
int WithTimeout(unsigned int timeout_in_ms, Loop loop)
{
    int stop = 0;
    TimeoutTimer timer(timeout_in_ms, &stop);
    // Without its timer a bounded call would never end: it ends at once instead.
    if (timeout_in_ms != kWaitForever && !timer.Start())
        StoreStopFlag(&stop, 1);
    int moved = loop(&stop);
    timer.Stop();
    return moved;
}

/// For each length k of a partial match of `eos` (index k, 1 <= k <= its length): the
/// length of the longest proper prefix of `eos` that is also a suffix of its first k bytes.
/// Empty for an empty `eos`.
std::vector<size_t> PrefixFallback(const char* eos)
{
    const size_t n = std::strlen(eos);
    if (n == 0)
        return std::vector<size_t>();
    std::vector<size_t> fallback(n + 1, 0);
    size_t k = 0;
    for (size_t i = 1; i < n; ++i) {
        while (k > 0 && eos[i] != eos[k])
            k = fallback[k];
        if (eos[i] == eos[k])
            ++k;
        fallback[i + 1] = k;
    }
    return fallback;
}

}  // namespace

wxIOBase::wxIOBase() : m_fifo(256) {}

wxIOBase::~wxIOBase() = default;

const char* wxIOBase::ClassName()
{
    return "wxIOBase";
}

IoctlResult wxIOBase::Ioctl(int, void*)
{
    return IoctlResult::Failed;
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

EosResult wxIOBase::ReadToEos(char** buf, size_t* len, const char* eosSequence,
                              long timeout_in_ms, char quote)
{
    // An absent or empty sequence can never match: read until the timeout or an error.
    const char* eos = eosSequence ? eosSequence : "";
    const std::vector<size_t> fallback = PrefixFallback(eos);
    const size_t eosLen = fallback.empty() ? 0 : fallback.size() - 1;
    size_t capacity = 512;
    char* data = new char[capacity];
    size_t stored = 0;
    size_t matched = 0;  // bytes of `eos` matched by the latest bytes received
    bool quoted = false;
    EosResult result = EosResult::TimedOut;

    // Doubles the buffer when it is full, so that a long answer costs linear time.
    auto ensureRoom = [&]() {
        if (stored < capacity)
            return;
        size_t bigger = capacity * 2;
        char* grown = new char[bigger];
        std::memcpy(grown, data, stored);
        delete[] data;
        data = grown;
        capacity = bigger;
    };

    int stop = 0;
    // Longer timeouts than the timer takes are cut to its longest (about 49 days).
    unsigned int ms = 0;
    if (timeout_in_ms >= 0)
        ms = static_cast<unsigned long>(timeout_in_ms) >= kWaitForever
                 ? kWaitForever - 1
                 : static_cast<unsigned int>(timeout_in_ms);
    TimeoutTimer timer(ms, &stop);
    // A negative timeout (-1) never expires; without its timer a bounded read ends at once.
    if (timeout_in_ms >= 0 && !timer.Start())
        StoreStopFlag(&stop, 1);

    while (LoadStopFlag(&stop) == 0) {
        ensureRoom();
        char ch;
        int n = Read(&ch, 1);
        if (n < 0) {
            result = EosResult::ReadFailed;
            break;
        }
        if (n == 0) {
            SleepMs(10);
            continue;
        }
        if (eosLen > 0 && !quoted) {
            // On a mismatch the match falls back to the longest end of it that is again a
            // start of `eos`, so a sequence that overlaps itself ("aab" in "aaab") is found.
            // The bytes that leave the match are dropped, like a broken partial match.
            while (matched > 0 && ch != eos[matched])
                matched = fallback[matched];
            if (ch == eos[matched]) {
                if (++matched == eosLen) {
                    result = EosResult::Found;
                    break;
                }
                continue;  // matched bytes are not stored
            }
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
