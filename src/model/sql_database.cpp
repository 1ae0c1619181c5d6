#include "model/sql_database.h"

#include <cstring>
#include <thread>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const sql_timeout_message = "the file takes too long to read";

constexpr std::chrono::milliseconds SqlDatabase::work_limit;
constexpr std::chrono::milliseconds SqlDatabase::busy_limit;

namespace {
/// True when the file exists and must not be written: no write permission for us,
/// or no write bit at all (root ignores permissions, but a file marked read-only stays so).
bool IsReadOnlyFile(const std::string& name)
{
    struct stat st;
    if (stat(name.c_str(), &st) != 0)
        return false;
    return access(name.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0;
}

/// Switches on what keeps a hostile file harmless; false when SQLite refused one of them.
bool Defend(sqlite3* db)
{
    const int off[] = {SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_ENABLE_TRIGGER,
                       SQLITE_DBCONFIG_ENABLE_VIEW, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION};
    for (int option : off)
        if (sqlite3_db_config(db, option, 0, nullptr) != SQLITE_OK)
            return false;
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK)
        return false;
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, SqlDatabase::length_limit);
    return sqlite3_exec(db, "PRAGMA trusted_schema=OFF;", nullptr, nullptr, nullptr) == SQLITE_OK;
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

int SqlDatabase::OnProgress(void* self)
{
    auto* db = static_cast<SqlDatabase*>(self);
    if (Clock::now() - db->waited <= db->deadline)
        return 0;
    db->timed_out = true;
    return 1; // interrupts the call
}

int SqlDatabase::OnBusy(void* self, int count)
{
    auto* db = static_cast<SqlDatabase*>(self);
    if (count == 0)
        db->waited = Clock::duration::zero();
    if (db->waited >= busy_limit)
        return 0; // give up: the call fails with SQLITE_BUSY
    const auto step = std::chrono::milliseconds(count < 10 ? 2 * (count + 1) : 25);
    std::this_thread::sleep_for(step);
    db->waited += step; // waiting for a lock is not work: the deadline moves on with it
    return 1;
}

bool SqlDatabase::StartWork()
{
    if (timed_out)
        return false;
    deadline = Clock::now() + work_limit;
    waited = Clock::duration::zero();
    return true;
}

bool SqlDatabase::Open(const std::string& name)
{
    Close();
    last_error.clear();
    last_code = SQLITE_OK;
    timed_out = false;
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
        sqlite3_busy_handler(db, &SqlDatabase::OnBusy, this);
        sqlite3_progress_handler(db, 1000, &SqlDatabase::OnProgress, this);
        if (!Defend(db))
            rc = SQLITE_ERROR;
    }
    if (rc == SQLITE_OK) {
        // SQLite opens lazily: read the schema now so that a file it cannot read
        // (an old-format database, text, a truncated file, a locked file) fails here.
        StartWork();
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        if (timed_out) {
            last_error = sql_timeout_message;
        } else if (db) {
            last_error = sqlite3_errmsg(db);
            const int sys_errno = sqlite3_system_errno(db);
            if (rc == SQLITE_CANTOPEN && sys_errno != 0)
                last_error += std::string(": ") + std::strerror(sys_errno);
        } else {
            last_error = sqlite3_errstr(rc);
        }
        if (db)
            sqlite3_close(db);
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
