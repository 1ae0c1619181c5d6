#include "app/sql_database.h"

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
    if (name.empty()) {
        last_error = "no file name";
        return false;
    }
    wxCriticalSectionLocker locker(lock);
    const int flags = IsReadOnlyFile(name) ? SQLITE_OPEN_READONLY
                                           : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, busy_timeout_ms);
        // SQLite opens lazily: read the schema now so that a file it cannot read
        // (an old-format database, text, a truncated file) fails here, like a failed open.
        char* msg = nullptr;
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, &msg);
        if (msg) {
            last_error = msg;
            sqlite3_free(msg);
        }
    } else if (db) {
        last_error = sqlite3_errmsg(db);
    }
    if (rc != SQLITE_OK) {
        if (db)
            sqlite3_close(db);
        return false;
    }
    handle = db;
    return true;
}

bool SqlDatabase::Close()
{
    if (handle) {
        wxCriticalSectionLocker locker(lock);
        sqlite3_close(handle);
        handle = nullptr;
    }
    return true;
}
