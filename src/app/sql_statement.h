#pragma once
/// Runs one SQL statement on a worker thread while the caller waits, handing result rows over one at a time.

#include <string>
#include <vector>

#include <wx/thread.h>

class SqlDatabase;
class SqlStatement;

/// The joinable worker thread that runs one statement.
class wxSQLLiteQueryThread : public wxThread {
public:
    explicit wxSQLLiteQueryThread(SqlStatement* statement);

protected:
    ExitCode Entry() override;

private:
    SqlStatement* statement;
};

class SqlStatement {
public:
    explicit SqlStatement(SqlDatabase& database);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    /// Runs the statement; returns once the first row is ready or the statement finished.
    /// True when SQLite reported no error.
    bool Execute(const std::string& sql);
    /// Releases the current row and waits for the next; false when there is none.
    bool NextRow();
    /// Cancels the statement and joins its thread.
    void Stop();

    /// Values of the current row (empty when there is none).
    const std::vector<std::string>& Values() const { return values; }
    const std::vector<std::string>& Names() const { return names; }
    const std::string& Error() const { return error; }

private:
    friend class wxSQLLiteQueryThread;
    static int RowCallback(void* arg, int count, char** values, char** names);
    void Run();

    SqlDatabase& database;
    std::string sql;
    bool cancel = false;
    bool done = false;
    wxSQLLiteQueryThread* thread = nullptr;
    wxMutex row_mutex;
    wxCondition row_ready;
    wxMutex take_mutex;
    wxCondition row_taken;
    bool row_is_ready = false;   ///< guards row_ready against spurious wake-ups
    bool row_was_taken = false;  ///< guards row_taken against spurious wake-ups
    int column_count = 0;
    std::vector<std::string> values;
    std::vector<std::string> names;
    std::string error;
};
