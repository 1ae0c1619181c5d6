#include "model/sql_database.h"

#include <cstring>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
/// How long a statement waits for a lock another process holds before it fails.
constexpr int busy_timeout_ms = 500;

/// True when the file exists and must not be written: no write permission for us,
/// or no write bit at all (root ignores permissions, but a file marked read-only stays so).
bool IsReadOnlyFile(const std::string& name)
{
    struct stat st;
    if (stat(name.c_str(), &st) != 0)
        return false;
    return access(name.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0;
}
} // namespace

SqlDatabase::SqlDatabase(const std::string& name)
{
    if (!name.empty())
        Open(name);
}

SqlDatabase::~SqlDatabase()
{
    Close();
}

bool SqlDatabase::Open(const std::string& name)
{
    Close();
    last_error.clear();
    last_code = SQLITE_OK;
    if (name.empty()) {
        last_error = "no file name";
        last_code = SQLITE_CANTOPEN;
        return false;
    }
    wxCriticalSectionLocker locker(lock);
    // Never SQLITE_OPEN_CREATE: a file that vanished must not come back as an empty database.
    const int flags = IsReadOnlyFile(name) ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, busy_timeout_ms);
        // SQLite opens lazily: read the schema now so that a file it cannot read
        // (an old-format database, text, a truncated file, a locked file) fails here.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        if (db) {
            last_error = sqlite3_errmsg(db);
            const int sys_errno = sqlite3_system_errno(db);
            if (rc == SQLITE_CANTOPEN && sys_errno != 0)
                last_error += std::string(": ") + std::strerror(sys_errno);
            sqlite3_close(db);
        } else {
            last_error = sqlite3_errstr(rc);
        }
        last_code = rc & 0xFF;
        return false;
    }
    handle = db;
    return true;
}

bool SqlDatabase::IsReadOnly()
{
    wxCriticalSectionLocker locker(lock);
    return handle && sqlite3_db_readonly(handle, "main") == 1;
}

bool SqlDatabase::Close()
{
    if (handle) {
        wxCriticalSectionLocker locker(lock);
        // A statement still open on the handle keeps the connection alive until it is finalized.
        sqlite3_close_v2(handle);
        handle = nullptr;
    }
    return true;
}
