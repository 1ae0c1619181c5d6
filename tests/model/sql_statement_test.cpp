/*
 * Exercises the row-by-row statement wrapper, and the interruption of overlong queries, against
 * real SQLite database files. The fixture fills a table through the plain SQLite API, closes that
 * connection and reopens the file through the wrapper, so each fixture test starts from the rows
 * 1, 2 and 3. Tests then drive a statement and compare its rows, change count, code and error
 * text, with a separate aggregate query on the same connection confirming what the table holds.
 * Most tests first start a timer thread that aborts the whole process if the test's scope is not
 * left in time, since a blocked call could not fail an assertion.
 */
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "model/sql_database.h"
#include "model/sql_statement.h"
#include "model/sql_table.h"
#include "support/test_helpers.h"

namespace {

/// Ends the test program when a scope is not left in time: a hang fails the suite
/// instead of stopping it.
class Watchdog {
public:
    explicit Watchdog(const char* what, int seconds = 60)
        : watcher([this, what, seconds] {
              // The wait gives up the mutex while sleeping, so the destructor can take it. The
              // predicate is checked before sleeping too, so a scope that ends before this thread
              // gets here is still noticed.
              std::unique_lock<std::mutex> lock(mutex);
              if (!finished.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; })) {
                  std::fprintf(stderr, "hung: %s\n", what);
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            // Setting the flag under the mutex keeps the change from falling between the waiter's
            // check and its sleep, where the notification would be lost and join would last until
            // the timeout.
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        finished.notify_one();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // Declared last because members are constructed in this order: the thread starts at once and
    // uses the mutex, the condition variable and the flag.
    std::thread watcher;
};

/// A database file with a table t of the numbers 1, 2 and 3, opened through the wrapper.
class SqlStatementTest : public testing::Test {
protected:
    void SetUp() override
    {
        file = dir.file("t.db");
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE t (n integer); INSERT INTO t VALUES (1), (2), (3);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // The raw connection only prepares the file; it is closed before the wrapper opens the
        // same file.
        sqlite3_close(raw);
        ASSERT_TRUE(db.Open(file));
    }

    // Returns row count and sum as "count,sum", so one string shows both lost rows and changed
    // values: the initial table gives "3,6". A result without exactly two cells gives "?", which
    // matches no expectation.
    std::string Count()
    {
        SqlTable table(db);
        EXPECT_TRUE(table.Query("SELECT count(*), sum(n) FROM t;")) << table.Error();
        return table.Cells() == 2 ? std::string(table.Cell(0, 0)) + "," + table.Cell(0, 1) : "?";
    }

    TempDir dir;
    std::string file;
    // Declared after dir, so it is destroyed first, while the directory object still exists.
    SqlDatabase db;
};

TEST_F(SqlStatementTest, HandsRowsOverOneAtATime)
{
    Watchdog watchdog("row hand-over");
    SqlStatement statement(db);
    ASSERT_TRUE(statement.Execute("SELECT n, n * 10 AS tens FROM t ORDER BY n;"));
    std::vector<std::string> seen;
    // Execute already holds the first row when it returns, so the values are checked before
    // NextRow is called; a plain while loop would skip row 1.
    do {
        ASSERT_EQ(statement.Values().size(), 2u);
        EXPECT_EQ(statement.Names(), (std::vector<std::string>{"n", "tens"}));
        seen.push_back(statement.Values()[0] + "/" + statement.Values()[1]);
    } while (statement.NextRow());
    EXPECT_EQ(seen, (std::vector<std::string>{"1/10", "2/20", "3/30"}));
    EXPECT_TRUE(statement.Values().empty());
    EXPECT_FALSE(statement.NextRow());
    EXPECT_EQ(statement.Error(), "");
    EXPECT_EQ(statement.Code(), SQLITE_OK);
}

TEST_F(SqlStatementTest, ConnectionServesOtherWorkWhileARowWaits)
{
    Watchdog watchdog("a query while a row waits to be taken");
    SqlStatement reader(db);
    ASSERT_TRUE(reader.Execute("SELECT n FROM t ORDER BY n;"));
    ASSERT_EQ(reader.Values(), (std::vector<std::string>{"1"}));

    // A query and a second statement on the same connection, with the first row still pending.
    EXPECT_EQ(Count(), "3,6");
    SqlStatement writer(db);
    EXPECT_TRUE(writer.Execute("UPDATE t SET n = 30 WHERE n = 3;")) << writer.Error();
    EXPECT_EQ(writer.Changes(), 1);
    // The sum is 1 + 2 + 30 = 33: the update took effect although the reader still had rows left.
    EXPECT_EQ(Count(), "3,33");

    ASSERT_TRUE(reader.NextRow());
    EXPECT_EQ(reader.Values(), (std::vector<std::string>{"2"}));
    EXPECT_EQ(Count(), "3,33");
    reader.Stop();
    EXPECT_EQ(Count(), "3,33");
}

TEST_F(SqlStatementTest, StopOrDestructionEndsAPendingStatement)
{
    Watchdog watchdog("stopping a statement with rows left");
    {
        SqlStatement abandoned(db);
        ASSERT_TRUE(abandoned.Execute("SELECT n FROM t;"));
    } // the destructor stops it
    SqlStatement statement(db);
    ASSERT_TRUE(statement.Execute("SELECT n FROM t ORDER BY n;"));
    statement.Stop();
    EXPECT_FALSE(statement.NextRow());
    // The statement object runs the next text normally.
    ASSERT_TRUE(statement.Execute("SELECT n FROM t ORDER BY n DESC;"));
    EXPECT_EQ(statement.Values(), (std::vector<std::string>{"3"}));
    // Executing again stops the pending one first; a finalized reader leaves the file writable.
    ASSERT_TRUE(statement.Execute("DELETE FROM t WHERE n = 3;"));
    EXPECT_EQ(statement.Changes(), 1);
    EXPECT_EQ(Count(), "2,3");
}

struct TextCase {
    const char* sql;
    bool ok;
    int changes;
    int code;
    const char* error_part;
};

TEST_F(SqlStatementTest, CountsChangedRowsAndReportsErrors)
{
    Watchdog watchdog("statements without rows");
    // The cases share one table, so their order matters: u must exist before the transaction fills
    // it, and the 7 must be inserted before it is deleted. The transaction counts 1 deleted and 2
    // inserted rows, giving 3. In the syntax error case the first statement has already run, so
    // its 3 changes are reported along with the failure.
    const TextCase cases[] = {
        {"UPDATE t SET n = n + 1;", true, 3, SQLITE_OK, ""},
        {"UPDATE t SET n = 0 WHERE n > 100;", true, 0, SQLITE_OK, ""},
        {"INSERT INTO t VALUES (7);", true, 1, SQLITE_OK, ""},
        {"CREATE TABLE u (x integer);", true, 0, SQLITE_OK, ""},
        {"BEGIN; DELETE FROM t WHERE n = 7; INSERT INTO u VALUES (1), (2); COMMIT;", true, 3,
         SQLITE_OK, ""},
        {"  -- nothing but a comment\n ", true, 0, SQLITE_OK, ""},
        {"UPDATE t SET nope = 1;", false, 0, SQLITE_ERROR, "no such column"},
        {"UPDATE t SET n = n; SELECT broken FROM;", false, 3, SQLITE_ERROR, "syntax error"},
        {"INSERT INTO missing VALUES (1);", false, 0, SQLITE_ERROR, "no such table"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.sql);
        SqlStatement statement(db);
        EXPECT_EQ(statement.Execute(c.sql), c.ok);
        EXPECT_EQ(statement.Changes(), c.changes);
        EXPECT_EQ(statement.Code(), c.code);
        // An empty error_part is found in every string, so for successful cases the next check is
        // the one that matters.
        EXPECT_NE(statement.Error().find(c.error_part), std::string::npos) << statement.Error();
        EXPECT_EQ(statement.Error().empty(), c.ok);
    }
    // The first update turns 1, 2, 3 into 2, 3, 4, and the 7 comes and goes, leaving a sum of 9.
    EXPECT_EQ(Count(), "3,9");
}

TEST(SqlStatement, ClosedDatabaseFailsWithoutRunning)
{
    SqlDatabase db;
    SqlStatement statement(db);
    EXPECT_FALSE(statement.Execute("SELECT 1;"));
    EXPECT_EQ(statement.Code(), SQLITE_MISUSE);
    EXPECT_FALSE(statement.NextRow());
}

TEST(SqlDatabase, AnEndlessQueryIsInterruptedAndTheConnectionDoesNoMore)
{
    Watchdog watchdog("an endless query", 60);
    TempDir dir;
    const std::string file = dir.file("t.db");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE t (n integer); INSERT INTO t VALUES (1);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    SqlDatabase db(file);
    ASSERT_TRUE(db.IsOpen());
    SqlTable table(db);
    // The recursion has no end condition and count(*) must consume all of it, so the call can
    // return only by being interrupted, and that has to happen before the watchdog's 60 seconds.
    EXPECT_FALSE(table.Query("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                             "SELECT count(*) FROM r;"));
    EXPECT_EQ(table.Error(), sql_timeout_message);
    EXPECT_TRUE(db.TimedOut());
    // A file that took too long once is not read further, by either kind of call.
    EXPECT_FALSE(table.Query("SELECT n FROM t;"));
    EXPECT_EQ(table.Error(), sql_timeout_message);
    SqlStatement statement(db);
    EXPECT_FALSE(statement.Execute("UPDATE t SET n = 2;"));
    EXPECT_EQ(statement.Error(), sql_timeout_message);
}

} // namespace
