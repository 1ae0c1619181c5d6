/*
 * Formats one query, runs it under the database lock and holds the table SQLite allocates until
 * the next Query or the destructor frees it. A failed query leaves no rows, so Cell then returns
 * null.
 */
#include "model/sql_table.h"

#include <cstdarg>

#include <sqlite3.h>

#include "model/sql_database.h"

SqlTable::SqlTable(SqlDatabase& database) : database(database) {}

SqlTable::~SqlTable()
{
    Free();
}

void SqlTable::Free()
{
    if (result) {
        sqlite3_free_table(result);
        result = nullptr;
    }
    rows = columns = 0;
}

bool SqlTable::Query(const char* format, ...)
{
    Free();
    error.clear();
    code = 0;
    va_list args;
    va_start(args, format);
    char* sql = sqlite3_vmprintf(format, args);
    va_end(args);
    if (!sql) {
        error = "out of memory";
        code = SQLITE_NOMEM;
        return false;
    }
    char* msg = nullptr;
    int rc;
    {
        wxCriticalSectionLocker locker(database.lock);
        if (!database.handle)
            rc = SQLITE_MISUSE;
        else if (!database.StartWork())
            rc = SQLITE_INTERRUPT;
        else
            rc = sqlite3_get_table(database.handle, sql, &result, &rows, &columns, &msg);
    }
    sqlite3_free(sql);
    if (rc != SQLITE_OK) {
        code = rc & 0xFF;
        // A timeout's text comes before SQLite's own message, and that before the general text for
        // the code.
        error = database.TimedOut() ? sql_timeout_message
                : msg               ? msg
                : database.handle   ? sqlite3_errstr(rc)
                                    : "database not open";
        if (msg) {
            wxCriticalSectionLocker locker(database.lock);
            sqlite3_free(msg);
        }
        Free();
        return false;
    }
    return true;
}

const char* SqlTable::Cell(int row, int column) const
{
    if (!result || row < 0 || row >= rows || column < 0 || column >= columns)
        return nullptr;
    // The first row of SQLite's array holds the column names: with 2 rows of 3 columns, Cell(1, 2)
    // reads entry 2 * 3 + 2 = 8, the last of 9.
    return result[(row + 1) * columns + column];
}
