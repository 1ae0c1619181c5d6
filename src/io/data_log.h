#pragma once
/// The data log: received bytes written straight to a file as they arrive, from any thread.

#include <atomic>
#include <mutex>
#include <string>

class DataLog {
public:
    DataLog() = default;
    ~DataLog();
    DataLog(const DataLog&) = delete;
    DataLog& operator=(const DataLog&) = delete;

    /// Creates or empties the file and logs into it; false with errno when it cannot be opened.
    bool Open(const std::string& path);
    /// Ends the log: the result of closing the file, or 1 when no log runs.
    int Close();
    bool IsOpen() const { return open.load(); }
    /// True when the path names the file the log writes to.
    bool IsFile(const std::string& path) const;

    /// Writes the bytes at once (no buffering: what was read is on disk even if the program
    /// is killed). A failed write ends the log and is kept for TakeFailure.
    void Write(const char* bytes, size_t n);
    /// Bytes written since the log was opened.
    long long Written() const { return written.load(); }
    /// The error that ended the log since the last call (errno), 0 when none.
    int TakeFailure();

private:
    mutable std::mutex mutex;
    int fd = -1;                       ///< guarded by mutex
    std::atomic<bool> open{false};
    std::atomic<long long> written{0};
    std::atomic<int> failure{0};
};
