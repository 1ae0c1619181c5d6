#include "model/settings_file_checks.h"

#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/sql_database.h"

const char* const read_only_reason = "the file is read-only";

namespace {

bool FileExists(const std::string& file)
{
    struct stat st;
    return stat(file.c_str(), &st) == 0;
}

/// True when the file is a database of the old SQLite 2 format (its header says so).
bool IsSqlite2File(const std::string& file)
{
    static const char header[] = "** This file contains an SQLite 2";
    char start[sizeof header - 1] = {};
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = read(fd, start, sizeof start);
    close(fd);
    return n == static_cast<ssize_t>(sizeof start) && std::memcmp(start, header, sizeof start) == 0;
}

/// What is said about an SQLite 2 file, which is left as it is.
std::string Sqlite2Reason(const std::string& file)
{
    return "it is an SQLite 2 file, which this version cannot read; convert it with "
           "\"sqlite " + file + " .dump | sqlite3 NEW.db\" and start vantri with NEW.db";
}

/// The folder a file lies in ("." for a bare name).
std::string FolderOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

} // namespace

std::string SqlFailure(int code, const std::string& error)
{
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return "the file is locked by another program";
    return error;
}

bool OpenSettingsFile(const std::string& file, SqlDatabase& db, std::string& why)
{
    if (IsSqlite2File(file)) {
        why = Sqlite2Reason(file);
        return false;
    }
    if (db.Open(file))
        return true;
    if (db.last_code == SQLITE_CANTOPEN && !file.empty() && !FileExists(file))
        why = "the file does not exist";
    else
        why = SqlFailure(db.last_code, db.last_error);
    return false;
}

bool FolderTakesJournal(const std::string& file)
{
    return access(FolderOf(file).c_str(), W_OK | X_OK) == 0;
}
