#pragma once
/// What the benchmarks stream through a pseudo-terminal: a repeating pattern, the thread
/// that writes it to the device side, and the check of what arrived.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <sys/types.h>

/// A long stream made of one pattern repeated; its length is not a power of two, so reads
/// of any fixed size meet the pattern's wrap at ever other places.
class StreamPattern {
public:
    /// Instrument-like text: numbered lines of 20 to 70 characters ending in CR LF.
    static StreamPattern Text();
    /// Random bytes (every value, line ends included).
    static StreamPattern Random();

    /// Up to `max` bytes of the stream from offset `pos` on that lie together in memory.
    const char* Span(uint64_t pos, size_t max, size_t& n) const;
    /// Bytes lost or wrong when `data` (length bytes) should hold the stream's first `total`
    /// bytes: those missing, those different, and those beyond `total`.
    uint64_t Mismatches(const uint8_t* data, uint64_t length, uint64_t total) const;
    /// The same for a file's contents; every byte counts as lost when it cannot be read.
    uint64_t FileMismatches(const std::string& path, uint64_t total) const;

private:
    std::string bytes;
};

/// Writes the first `total` bytes of a stream to a blocking descriptor on a thread of its
/// own, as fast as the descriptor takes them.
class StreamWriter {
public:
    StreamWriter() = default;
    ~StreamWriter() { Join(); }
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    void Start(int fd, const StreamPattern& pattern, uint64_t total);
    void Join();
    /// Bytes the descriptor took so far.
    uint64_t Written() const { return written.load(); }
    /// The writing thread's id (0 until it runs).
    pid_t ThreadId() const { return tid.load(); }
    /// CPU seconds the writing thread used (known once it has ended).
    double CpuSeconds() const { return cpu.load(); }
    /// When the writer began.
    std::chrono::steady_clock::time_point Started() const { return started; }

private:
    std::thread worker;
    std::atomic<uint64_t> written{0};
    std::atomic<pid_t> tid{0};
    std::atomic<double> cpu{0};
    std::chrono::steady_clock::time_point started;
};

/// Plays an instrument that talks at a real line rate: writes whole lines of a text pattern
/// to a descriptor, each when the line rate reaches its end, on a thread of its own, until
/// stopped. A reader that does not keep up holds the writer back (nothing is dropped).
class PacedWriter {
public:
    PacedWriter() = default;
    ~PacedWriter() { Stop(); }
    PacedWriter(const PacedWriter&) = delete;
    PacedWriter& operator=(const PacedWriter&) = delete;

    /// Begins writing `bytesPerSecond` of the pattern's lines to `fd` (made non-blocking).
    void Start(int fd, const StreamPattern& pattern, double bytesPerSecond);
    /// Ends the writing and waits for the thread.
    void Stop();
    /// Bytes the descriptor took so far.
    uint64_t Written() const { return written.load(); }
    /// Bytes the line rate asked for so far (the writer is behind by the difference).
    uint64_t Due() const;

private:
    std::thread worker;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> written{0};
    double rate = 0;
    std::chrono::steady_clock::time_point started;
};

/// Seconds a plain reader takes to drain `total` bytes of the pattern written to the device
/// side of `master` from its other side `slave`: read() into a 64 KiB buffer, blocking in
/// read() itself or (`polled`) in poll() before each read. The terminal hands out at most
/// 4 KiB a read, and the two ways of waiting differ a lot in how fast it refills. Ends the
/// process when the reader cannot read (the writer would wait for it for ever).
double DrainSeconds(int master, int slave, const StreamPattern& pattern, uint64_t total, bool polled);
