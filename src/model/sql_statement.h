#pragma once
/// Runs SQL on a worker thread while the caller waits, handing result rows over one at a time.

#include <string>
#include <vector>

#include <wx/thread.h>

struct sqlite3_stmt;
class SqlDatabase;
class SqlStatement;

/// A value bound to a statement's parameter: an integer or a text (never spliced into SQL).
struct SqlValue {
    SqlValue(long long number) : is_text(false), number(number) {}
    SqlValue(int number) : is_text(false), number(number) {}
    SqlValue(std::string text) : is_text(true), text(std::move(text)) {}
    SqlValue(const char* text) : is_text(true), text(text) {}

    bool is_text;
    long long number = 0;
    std::string text;
};

/// The joinable worker thread that runs one statement.
class wxSQLLiteQueryThread : public wxThread {
public:
    explicit wxSQLLiteQueryThread(SqlStatement* statement);

protected:
    ExitCode Entry() override;

private:
    SqlStatement* statement;
};

/// One SQL text (one statement or several) run by a worker thread. The worker holds the
/// database lock only inside each SQLite call, never while a row waits to be taken, so the
/// caller may use the same connection (other queries, other statements) between rows.
class SqlStatement {
public:
    explicit SqlStatement(SqlDatabase& database);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    /// Runs the text; returns once the first row is ready or the text has finished.
    /// True when SQLite reported no error.
    bool Execute(const std::string& sql);
    /// Runs one statement with its parameters (?1, ?2, ...) bound to `values`, in order.
    bool Execute(const std::string& sql, const std::vector<SqlValue>& values);
    /// Releases the current row and waits for the next; false when there is none.
    bool NextRow();
    /// Cancels the statement and joins its thread.
    void Stop();

    /// Values of the current row (empty when there is none; a NULL is an empty text).
    const std::vector<std::string>& Values() const { return values; }
    const std::vector<std::string>& Names() const { return names; }
    const std::string& Error() const { return error; }
    /// SQLite result code of the finished text (0 when it succeeded).
    int Code() const { return code; }
    /// Rows the finished text inserted, updated or deleted.
    int Changes() const { return changes; }

private:
    friend class wxSQLLiteQueryThread;
    /// Worker side: gives a row to the caller and waits until it is taken; false when cancelled.
    bool HandOver(std::vector<std::string>& row_values, std::vector<std::string>& row_names);
    /// Worker side: runs the text, one statement after the other, then reports.
    void Run();
    /// Prepares the next statement of the text at `next` (passing over empty ones) and binds
    /// the parameters to it when it is the first; `stmt` stays null at the text's end and
    /// after a failure. Returns SQLite's result code (the message in `message`).
    int Bind(const char*& next, sqlite3_stmt*& stmt, std::string& message);
    /// Steps the statement to its end, handing each row over and counting the rows changed;
    /// SQLITE_OK when it ran through or the caller cancelled (`cancelled` set).
    int Step(sqlite3_stmt* stmt, int& changed, std::string& message, bool& cancelled);
    /// Under the database lock, right before an SQLite call: SQLITE_OK when the connection
    /// is open (else `closed` is the message) and has time left for the call.
    int StartCall(const char* closed, std::string& message);
    /// Tells the waiting caller how the text ended: its result code, error and changes.
    void Finish(int rc, std::string message, int changed);

    SqlDatabase& database;
    std::string sql;
    std::vector<SqlValue> params; ///< bound to the first statement of `sql`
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
    int code = 0;
    int changes = 0;
};
