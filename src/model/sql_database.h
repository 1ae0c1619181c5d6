#pragma once
/// One SQLite connection; every call on its handle is made under its lock.

#include <string>

#include <wx/thread.h>

struct sqlite3;

class SqlDatabase {
public:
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

    sqlite3* handle = nullptr;
    wxCriticalSection lock;
    std::string last_error;
    int last_code = 0; ///< SQLite result code of the last failed open (0 after a good one)
};
