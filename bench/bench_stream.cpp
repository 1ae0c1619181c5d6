/*
 * Produces a repeatable byte stream, writes it to a descriptor from a thread and counts what
 * arrived wrong. Writers and checks alike fetch their bytes through Span(), which maps a stream
 * offset onto one stored pattern, so they agree on the content without the whole stream being
 * held. One writer goes as fast as the descriptor allows, the other follows a clock. Their threads
 * keep a reference to the pattern and use the caller's descriptor, so both must stay valid until
 * Join() or Stop() has returned.
 */
#include "bench_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
/// Pattern length: about 4 MiB, odd.
constexpr size_t pattern_size = (4u << 20) + 4099;
/// Bytes per write to the device side.
constexpr size_t write_size = 64 * 1024;
} // namespace

StreamPattern StreamPattern::Text()
{
    StreamPattern p;
    // The fixed seed gives the same text on each run, which keeps results comparable.
    std::mt19937 rng(42);
    char line[128];
    for (unsigned n = 0; p.bytes.size() < pattern_size; ++n) {
        // The number runs from -1 to 0.99999: a remainder of 150000 becomes 1.5 - 1 and prints as
        // +5.000000E-01.
        int len = std::snprintf(line, sizeof line, "%07u %+.6E V ", n, (rng() % 200000) / 1e5 - 1);
        p.bytes.append(line, static_cast<size_t>(len));
        p.bytes.append(rng() % 50, static_cast<char>('a' + n % 26));
        p.bytes += "\r\n";
    }
    p.bytes.resize(pattern_size);
    return p;
}

StreamPattern StreamPattern::Random()
{
    StreamPattern p;
    std::mt19937_64 rng(7);
    p.bytes.resize(pattern_size);
    for (size_t i = 0; i < pattern_size; i += 8) {
        uint64_t v = rng();
        // The pattern is 4198403 bytes long, so the last round copies only 3 of the 8 random
        // bytes; a full copy would run past the end.
        std::memcpy(&p.bytes[i], &v, std::min<size_t>(8, pattern_size - i));
    }
    return p;
}

const char* StreamPattern::Span(uint64_t pos, size_t max, size_t& n) const
{
    // Offset 4198413 wraps to index 10. Near the wrap the span is short: offset 4198400 yields 3
    // bytes whatever larger `max` is asked for, so callers must loop and advance by `n`.
    size_t at = static_cast<size_t>(pos % bytes.size());
    n = std::min(max, bytes.size() - at);
    return bytes.data() + at;
}

uint64_t StreamPattern::Mismatches(const uint8_t* data, uint64_t length, uint64_t total) const
{
    const uint64_t common = std::min(length, total);
    // At most one of the two differences is non-zero: 90 bytes of an expected 100 start the count
    // at 10, and 120 bytes start it at 20.
    uint64_t bad = total - common + (length - common);
    for (uint64_t pos = 0; pos < common;) {
        size_t n;
        const char* want = Span(pos, static_cast<size_t>(std::min<uint64_t>(common - pos, 1 << 16)), n);
        // Comparing the whole piece first keeps the slow byte loop for pieces that do differ.
        if (std::memcmp(want, data + pos, n) != 0)
            for (size_t i = 0; i < n; ++i)
                bad += want[i] != static_cast<char>(data[pos + i]);
        pos += n;
    }
    return bad;
}

uint64_t StreamPattern::FileMismatches(const std::string& path, uint64_t total) const
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return total;
    std::string buffer(1 << 20, '\0');
    uint64_t bad = 0, pos = 0;
    for (;;) {
        ssize_t n = read(fd, &buffer[0], buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A read error ends the loop just as the end of the file does; the bytes not reached are
        // then counted as missing below.
        if (n <= 0)
            break;
        // Compare what lies within the stream; count what runs beyond it.
        uint64_t inside = pos < total ? std::min<uint64_t>(static_cast<uint64_t>(n), total - pos) : 0;
        for (uint64_t done = 0; done < inside;) {
            size_t m;
            const char* want = Span(pos + done, static_cast<size_t>(inside - done), m);
            const char* got = buffer.data() + done;
            if (std::memcmp(want, got, m) != 0)
                for (size_t i = 0; i < m; ++i)
                    bad += want[i] != got[i];
            done += m;
        }
        bad += static_cast<uint64_t>(n) - inside;
        pos += static_cast<uint64_t>(n);
    }
    close(fd);
    if (pos < total)
        bad += total - pos;
    return bad;
}

void StreamWriter::Start(int fd, const StreamPattern& pattern, uint64_t total)
{
    // Assigning to a std::thread that is still joinable would terminate the process, so an earlier
    // run is waited for first.
    Join();
    written = 0;
    started = std::chrono::steady_clock::now();
    worker = std::thread([this, fd, &pattern, total] {
        tid = gettid();
        uint64_t done = 0;
        while (done < total) {
            size_t n;
            const char* bytes =
                pattern.Span(done, static_cast<size_t>(std::min<uint64_t>(write_size, total - done)), n);
            ssize_t w = write(fd, bytes, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                std::perror("stream writer");
                return;
            }
            done += static_cast<uint64_t>(w);
            written.store(done);
        }
        timespec used{};
        // This clock counts the calling thread only, so it has to be read here, before the thread
        // ends.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        cpu = used.tv_sec + used.tv_nsec / 1e9;
    });
}

void StreamWriter::Join()
{
    if (worker.joinable())
        worker.join();
}

void PacedWriter::Start(int fd, const StreamPattern& pattern, double bytesPerSecond)
{
    Stop();
    // Cleared only after Stop() has joined the old thread, which could otherwise miss the request
    // and keep running.
    stop = false;
    written = 0;
    rate = bytesPerSecond;
    started = std::chrono::steady_clock::now();
    // With a full descriptor write() now returns EAGAIN instead of blocking, so the thread gets
    // back to checking `stop`, at the latest after the 20 ms poll.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    worker = std::thread([this, fd, &pattern] {
        uint64_t done = 0;
        while (!stop.load()) {
            // Everything up to the last line end the rate has reached is due now.
            const uint64_t due = Due();
            // Moves `end` forward line by line: with 115 bytes due and lines ending at offsets 40,
            // 95 and 130, it stops at 95, and the third line waits for a later round.
            uint64_t end = done;
            while (!stop.load()) {
                size_t n;
                const char* bytes = pattern.Span(end, 4096, n);
                const void* lf = std::memchr(bytes, '\n', n);
                // Without a line end in the span, its whole length counts as one step, so a line
                // cut by the wrap or by the 4096 limit may go out in parts.
                const uint64_t next =
                    lf ? end + static_cast<uint64_t>(static_cast<const char*>(lf) - bytes) + 1
                       : end + n;
                if (next > due)
                    break;
                end = next;
            }
            while (done < end && !stop.load()) {
                size_t n;
                const char* bytes =
                    pattern.Span(done, static_cast<size_t>(std::min<uint64_t>(end - done, write_size)), n);
                ssize_t w = write(fd, bytes, n);
                if (w > 0) {
                    done += static_cast<uint64_t>(w);
                    written.store(done);
                } else if (w < 0 && errno == EAGAIN) {
                    pollfd p{fd, POLLOUT, 0};
                    poll(&p, 1, 20);
                } else if (w < 0 && errno != EINTR) {
                    std::perror("paced writer");
                    return;
                }
            }
            timespec nap{0, 1000000}; // about a millisecond, as a serial driver hands bytes on
            nanosleep(&nap, nullptr);
        }
    });
}

void PacedWriter::Stop()
{
    stop = true;
    if (worker.joinable())
        worker.join();
}

uint64_t PacedWriter::Due() const
{
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Rounds down to whole bytes: 11520 bytes a second give 5760 after half a second. The writing
    // thread calls this too, so `rate` and `started` are set before it is created.
    return static_cast<uint64_t>(seconds * rate);
}

double DrainSeconds(int master, int slave, const StreamPattern& pattern, uint64_t total, bool polled)
{
    std::vector<char> buffer(64 * 1024);
    StreamWriter writer;
    writer.Start(master, pattern, total);
    uint64_t got = 0;
    while (got < total) {
        if (polled) {
            pollfd p{slave, POLLIN, 0};
            poll(&p, 1, -1);
        }
        ssize_t n = read(slave, buffer.data(), buffer.size());
        if (n > 0) {
            got += static_cast<uint64_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // The writer waits for a reader that is gone: nothing to do but end.
            std::fprintf(stderr, "the plain reader cannot read the pseudo-terminal: %s\n",
                         std::strerror(errno));
            std::exit(1);
        }
    }
    // Taken before Join(), so that the writing thread's own ending does not count towards the
    // drain time.
    const auto end = std::chrono::steady_clock::now();
    writer.Join();
    return std::chrono::duration<double>(end - writer.Started()).count();
}
