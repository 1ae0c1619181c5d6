/*
 * Hands rows from sqlite3_exec on a worker thread to the calling thread, one at a time. Execute
 * starts the worker and waits on row_ready; RowCallback publishes a row, then waits on row_taken
 * until NextRow or Stop lets it go on. When the statement ends, Run publishes a final wake-up with
 * done set and no row. An error after the first row therefore shows in Error() once NextRow
 * returns false, not in the result of Execute.
 */
#include "app/sql_statement.h"

#include <sqlite3.h>

#include "app/sql_database.h"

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
    Stop();
}

bool SqlStatement::Execute(const std::string& text)
{
    Stop();
    cancel = false;
    done = false;
    sql = text;
    error.clear();
    row_is_ready = false;
    row_was_taken = false;

    wxMutexLocker row_lock(row_mutex);
    thread = new wxSQLLiteQueryThread(this);
    if (thread->Create() != wxTHREAD_NO_ERROR || thread->Run() != wxTHREAD_NO_ERROR) {
        delete thread;
        thread = nullptr;
        error = "cannot start the statement thread";
        return false;
    }
    // The worker needs row_mutex to signal, and we hold it until we wait: no lost signal.
    while (!row_is_ready)
        row_ready.Wait();
    row_is_ready = false;
    return error.empty();
}

void SqlStatement::Run()
{
    int rc;
    char* msg = nullptr;
    {
        // Held for the whole statement, including the waits for the caller between rows: another
        // statement on the same database waits until this one ends or is stopped.
        wxCriticalSectionLocker db_lock(database.lock);
        if (database.handle)
            rc = sqlite3_exec(database.handle, sql.c_str(), &SqlStatement::RowCallback, this, &msg);
        else
            rc = SQLITE_MISUSE;
    }
    std::string message;
    if (msg) {
        message = msg;
        wxCriticalSectionLocker db_lock(database.lock);
        sqlite3_free(msg);
    } else if (rc != SQLITE_OK) {
        message = database.handle ? sqlite3_errstr(rc) : "database not open";
    }

    wxMutexLocker row_lock(row_mutex);
    error = message;
    column_count = 0;
    values.clear();
    names.clear();
    done = true;
    row_is_ready = true;
    row_ready.Signal();
}

int SqlStatement::RowCallback(void* arg, int count, char** row_values, char** row_names)
{
    auto* self = static_cast<SqlStatement*>(arg);
    // Taken before the row is announced and released by the wait below, so NextRow cannot signal
    // in between. The row stays unchanged until the caller releases it.
    wxMutexLocker take_lock(self->take_mutex);
    {
        wxMutexLocker row_lock(self->row_mutex);
        self->column_count = count;
        // A NULL column stays an empty string, so it looks the same as empty text.
        self->values.assign(count, std::string());
        self->names.assign(count, std::string());
        for (int i = 0; i < count; ++i) {
            if (row_values[i])
                self->values[i] = row_values[i];
            if (row_names[i])
                self->names[i] = row_names[i];
        }
        self->row_is_ready = true;
        self->row_ready.Signal();
    }
    while (!self->row_was_taken)
        self->row_taken.Wait();
    self->row_was_taken = false;
    // Nonzero makes sqlite3_exec stop with SQLITE_ABORT instead of fetching another row.
    return self->cancel ? 1 : 0;
}

bool SqlStatement::NextRow()
{
    wxMutexLocker row_lock(row_mutex);
    if (done)
        return false;
    {
        wxMutexLocker take_lock(take_mutex);
        row_was_taken = true;
        row_taken.Signal();
    }
    // Stop needs only the release above; waiting here for another row would serve nothing, as the
    // callback is ending the statement.
    if (cancel)
        return false;
    while (!row_is_ready)
        row_ready.Wait();
    row_is_ready = false;
    return !done;
}

void SqlStatement::Stop()
{
    if (!thread)
        return;
    {
        // Set before NextRow wakes the callback, which reads it under the same mutex.
        wxMutexLocker take_lock(take_mutex);
        cancel = true;
    }
    NextRow();
    thread->Wait();
    delete thread;
    thread = nullptr;
}
