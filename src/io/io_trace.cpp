/*
 * Turns a transfer of bytes into one readable line on standard error while a process-wide switch
 * is on. The switch takes its first value from the environment and can be set later. TraceIo tests
 * it before anything else, then stamps the time and leaves the text to IoTraceLine, which writes
 * nothing itself and so can be called on its own.
 */
#include "io/io_trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<bool>& TraceFlag()
{
    // The environment is read once, at the first call, and C++ makes this initialisation
    // thread-safe. The exact value 1 is needed: "01" or "true" leave the trace off.
    static std::atomic<bool> on{[] {
        const char* value = std::getenv("VANTRI_TRACE_IO");
        return value && std::strcmp(value, "1") == 0;
    }()};
    return on;
}
} // namespace

bool IoTraceOn()
{
    return TraceFlag().load(std::memory_order_relaxed);
}

void SetIoTrace(bool on)
{
    TraceFlag().store(on, std::memory_order_relaxed);
}

void TraceIo(const char* who, IoDirection direction, const char* bytes, size_t n)
{
    if (!IoTraceOn())
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::string line = IoTraceLine(now, who ? who : "?", direction, bytes, n);
    // One write per line: lines of several threads do not mix.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string IoTraceLine(const timespec& when, const std::string& who, IoDirection direction,
                        const char* bytes, size_t n)
{
    tm local{};
    localtime_r(&when.tv_sec, &local);
    char head[64];
    std::snprintf(head, sizeof head, "vantri io %02d:%02d:%02d.%06ld ", local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<long>(when.tv_nsec / 1000));
    std::string line = head;
    line += who;
    line += direction == IoDirection::In ? " in " : " out ";
    line += std::to_string(n);
    line += ": ";
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
        case '\r': line += "\\r"; break;
        case '\n': line += "\\n"; break;
        case '\t': line += "\\t"; break;
        case '\\': line += "\\\\"; break;
        default:
            if (c >= 0x20 && c < 0x7f) {
                line += static_cast<char>(c);
            } else {
                // Room for a backslash, the x, two digits and the terminator: byte 0x1b becomes
                // \x1b.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                line += hex;
            }
        }
    }
    line += '\n';
    return line;
}
