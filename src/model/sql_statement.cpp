/*
 * Runs a text of SQL statements on a worker thread and passes its rows to the caller through two
 * flag-and-condition pairs. The worker publishes a row, raises `row_is_ready` and sleeps until the
 * caller raises `row_was_taken`, so the row stays put while the caller reads it. Execute starts
 * the worker and waits for the first row or the end, NextRow trades the current row for the next,
 * and Stop cancels and joins. The caller must not hold the database lock in any of these, because
 * the worker needs it to go on.
 */
#include "model/sql_statement.h"

#include <sqlite3.h>

#include "model/sql_database.h"

wxSQLLiteQueryThread::wxSQLLiteQueryThread(SqlStatement* statement)
    : wxThread(wxTHREAD_JOINABLE), statement(statement)
{
}

wxThread::ExitCode wxSQLLiteQueryThread::Entry()
{
    statement->Run();
    return nullptr;
}

SqlStatement::SqlStatement(SqlDatabase& database)
    : database(database), row_ready(row_mutex), row_taken(take_mutex)
{
}

SqlStatement::~SqlStatement()
{
    // The worker uses this object and the database by reference, so it is joined before the
    // members go; the database has to outlive the statement.
    Stop();
}

bool SqlStatement::Execute(const std::string& text)
{
    return Execute(text, {});
}

bool SqlStatement::Execute(const std::string& text, const std::vector<SqlValue>& values)
{
    // An earlier worker reads `sql`, `params` and the flags, so it is joined before they are
    // reset.
    Stop();
    params = values;
    cancel = false;
    done = false;
    sql = text;
    error.clear();
    code = SQLITE_OK;
    changes = 0;
    row_is_ready = false;
    row_was_taken = false;

    wxMutexLocker row_lock(row_mutex);
    thread = new wxSQLLiteQueryThread(this);
    if (thread->Create() != wxTHREAD_NO_ERROR || thread->Run() != wxTHREAD_NO_ERROR) {
        delete thread;
        thread = nullptr;
        error = "cannot start the statement thread";
        code = SQLITE_ERROR;
        done = true;
        return false;
    }
    // The worker needs row_mutex to signal, and we hold it until we wait: no lost signal.
    while (!row_is_ready)
        row_ready.Wait();
    row_is_ready = false;
    // True for a first row and also for a text that ended without one, when Values() is empty; an
    // error after the first row shows in Error() only once NextRow has returned false.
    return error.empty();
}

void SqlStatement::Run()
{
    std::string message;
    int rc = SQLITE_OK;
    int changed = 0;
    bool cancelled = false;
    const char* next = sql.c_str();

    // One statement of the text at a time: prepare and bind, step (each row handed over),
    // finalize. The database lock is taken around each call only, so it is free while a row
    // waits.
    while (rc == SQLITE_OK && !cancelled && *next != '\0') {
        sqlite3_stmt* stmt = nullptr;
        rc = Bind(next, stmt, message);
        if (!stmt) // a failure, or nothing but white space and comments was left
            break;
        rc = Step(stmt, changed, message, cancelled);
        wxCriticalSectionLocker db_lock(database.lock);
        sqlite3_finalize(stmt);
    }
    Finish(rc, message, changed);
}

// For "SELECT 1; SELECT 2" the first call leaves `next` at " SELECT 2" and the second at the
// closing null, which ends the loop in Run.
int SqlStatement::Bind(const char*& next, sqlite3_stmt*& stmt, std::string& message)
{
    while (*next != '\0') {
        const char* tail = nullptr;
        wxCriticalSectionLocker db_lock(database.lock);
        int rc = StartCall("database not open", message);
        if (rc != SQLITE_OK)
            return rc;
        rc = sqlite3_prepare_v2(database.handle, next, -1, &stmt, &tail);
        if (rc != SQLITE_OK) {
            message = sqlite3_errmsg(database.handle);
            return rc;
        }
        if (!stmt) { // an empty statement: on to the next, if any
            if (tail == nullptr || tail == next)
                return SQLITE_OK;
            next = tail;
            continue;
        }
        next = tail ? tail : "";
        // The values go to the first statement only; SQLITE_TRANSIENT copies them.
        for (size_t i = 0; rc == SQLITE_OK && i < params.size(); ++i) {
            const SqlValue& v = params[i];
            // SQLite numbers parameters from 1, so params[0] goes to ?1; a value beyond the last
            // parameter fails with SQLITE_RANGE.
            const int index = static_cast<int>(i) + 1;
            rc = v.is_text ? sqlite3_bind_text(stmt, index, v.text.data(),
                                               static_cast<int>(v.text.size()), SQLITE_TRANSIENT)
                           : sqlite3_bind_int64(stmt, index, v.number);
        }
        params.clear();
        if (rc != SQLITE_OK) {
            message = sqlite3_errmsg(database.handle);
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
        return rc;
    }
    return SQLITE_OK;
}

int SqlStatement::Step(sqlite3_stmt* stmt, int& changed, std::string& message, bool& cancelled)
{
    for (;;) {
        std::vector<std::string> row_values;
        std::vector<std::string> row_names;
        int rc;
        {
            wxCriticalSectionLocker db_lock(database.lock);
            rc = StartCall("database closed", message);
            if (rc != SQLITE_OK)
                return rc;
            // The counter covers the whole connection, so it is read around each step: going from
            // 10 to 13 adds 3, and changes other statements make between rows stay out.
            const int before = sqlite3_total_changes(database.handle);
            rc = sqlite3_step(stmt);
            changed += sqlite3_total_changes(database.handle) - before;
            if (rc == SQLITE_ROW) {
                const int count = sqlite3_column_count(stmt);
                row_values.resize(count);
                row_names.resize(count);
                for (int i = 0; i < count; ++i) {
                    // The column texts are valid only until the next step or finalize, so they are
                    // copied while the lock is held.
                    if (auto* text = sqlite3_column_text(stmt, i))
                        row_values[i] = reinterpret_cast<const char*>(text);
                    if (const char* name = sqlite3_column_name(stmt, i))
                        row_names[i] = name;
                }
            } else if (rc != SQLITE_DONE) {
                message = sqlite3_errmsg(database.handle);
            }
        }
        if (rc == SQLITE_DONE)
            return SQLITE_OK;
        if (rc != SQLITE_ROW)
            return rc;
        if (!HandOver(row_values, row_names)) {
            cancelled = true;
            return SQLITE_OK;
        }
    }
}

// Checked anew before each prepare and step, since the connection may be closed while a row waits.
// After an earlier timeout `message` stays empty and Finish fills it in.
int SqlStatement::StartCall(const char* closed, std::string& message)
{
    if (!database.handle) {
        message = closed;
        return SQLITE_MISUSE;
    }
    return database.StartWork() ? SQLITE_OK : SQLITE_INTERRUPT;
}

void SqlStatement::Finish(int rc, std::string message, int changed)
{
    if (database.TimedOut())
        message = sql_timeout_message;
    wxMutexLocker row_lock(row_mutex);
    error = message;
    if (rc != SQLITE_OK && error.empty())
        error = sqlite3_errstr(rc);
    // Keeps the primary code of an extended one: 2067 & 0xFF is 19, SQLITE_CONSTRAINT.
    code = rc & 0xFF;
    changes = changed;
    column_count = 0;
    values.clear();
    names.clear();
    done = true;
    // Wakes the caller just as a row would; `done`, set under the same mutex, tells the end from a
    // row.
    row_is_ready = true;
    row_ready.Signal();
}

bool SqlStatement::HandOver(std::vector<std::string>& row_values,
                            std::vector<std::string>& row_names)
{
    // Held from before the row is published until the wait, so NextRow cannot raise
    // `row_was_taken` unnoticed in between.
    wxMutexLocker take_lock(take_mutex);
    {
        wxMutexLocker row_lock(row_mutex);
        column_count = static_cast<int>(row_values.size());
        values.swap(row_values);
        names.swap(row_names);
        row_is_ready = true;
        row_ready.Signal();
    }
    while (!row_was_taken)
        row_taken.Wait();
    row_was_taken = false;
    return !cancel;
}

bool SqlStatement::NextRow()
{
    {
        wxMutexLocker row_lock(row_mutex);
        if (done)
            return false;
    }
    // One mutex at a time on this side: the worker takes take_mutex, then row_mutex.
    {
        wxMutexLocker take_lock(take_mutex);
        row_was_taken = true;
        row_taken.Signal();
    }
    if (cancel)
        return false;
    wxMutexLocker row_lock(row_mutex);
    while (!row_is_ready) // the flag keeps a signal that came before this wait
        row_ready.Wait();
    row_is_ready = false;
    return !done;
}

void SqlStatement::Stop()
{
    if (!thread)
        return;
    {
        wxMutexLocker take_lock(take_mutex);
        cancel = true;
    }
    // Lets a worker asleep in HandOver go; it then sees `cancel`, which had to be set first,
    // finalizes its statement and ends.
    NextRow();
    thread->Wait();
    delete thread;
    thread = nullptr;
}
