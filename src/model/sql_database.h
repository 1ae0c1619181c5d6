#pragma once
/// One SQLite connection; every call on its handle is made under its lock.
/// The file is untrusted input: the connection is opened with SQLite's defensive settings
/// (no schema functions, views or triggers run from the file), values are limited in size,
/// every call is bounded in time and a lock held elsewhere is waited for a few seconds only.

#include <chrono>
#include <string>

#include <wx/thread.h>

struct sqlite3;

class SqlDatabase {
public:
    /// How long one query may work before it is interrupted.
    static constexpr std::chrono::milliseconds work_limit{2000};
    /// How long a statement waits for a lock another connection holds before it fails.
    static constexpr std::chrono::milliseconds busy_limit{3000};
    /// The largest text or blob a query may give (longer ones fail).
    static constexpr int length_limit = 1 << 20;

    /// Opens the file when the name is not empty.
    explicit SqlDatabase(const std::string& name = std::string());
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    /// Opens an existing database file (a missing file is never created); false when it cannot be used.
    bool Open(const std::string& name);
    /// Closes the handle if open; always true.
    bool Close();
    bool IsOpen() const { return handle != nullptr; }
    /// True when the file is open for reading only (it must not be written).
    bool IsReadOnly();

    /// Starts the time bound of one call; call under `lock`, right before the call.
    /// False when an earlier call ran out of time: the connection does no more work.
    bool StartWork();
    /// True once a call was interrupted for taking too long.
    bool TimedOut() const { return timed_out; }

    sqlite3* handle = nullptr;
    wxCriticalSection lock;
    std::string last_error;
    int last_code = 0; ///< SQLite result code of the last failed open (0 after a good one)

private:
    static int OnProgress(void* self);
    static int OnBusy(void* self, int count);

    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline;     ///< the running call is interrupted after this
    Clock::duration waited{};       ///< time the running call spent waiting for locks
    bool timed_out = false;
};

/// The text an interrupted call reports.
extern const char* const sql_timeout_message;
