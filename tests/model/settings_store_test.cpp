/*
 * Checks how the settings store creates, loads and saves an SQLite settings file, from plain round
 * trips to damaged, locked, read-only and foreign files. A typical test builds a file in a
 * temporary folder, edits or spoils it through RawExec, calls the store, then compares the record
 * field by field and the file through RawQuery or its raw bytes. Reading back past the store keeps
 * a mistake in its loading from hiding one in its saving. Changed() supplies a record unlike the
 * defaults, while the lock classes and FullDisk stage failures from outside. LoadReport links the
 * two halves: what a load puts there decides what a later save may touch.
 */
#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/settings_store.h"
#include "model/setup.h"
#include "support/test_helpers.h"

namespace {

/// Runs SQL on a file directly through SQLite (independent of the code under test).
void RawExec(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    // An ASSERT here returns from this helper alone; the calling test goes on and fails at its
    // next check.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    // sqlite3_exec runs all statements of the string in turn and stops at the first that fails, so
    // callers can pass a DROP, a CREATE and several INSERTs at once. The message in err is
    // allocated by SQLite and must go back through sqlite3_free, which accepts null when there was
    // no error.
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

/// Every cell of a query as text ("NULL" for a NULL), row after row.
std::vector<std::string> RawQuery(const std::string& file, const std::string& sql)
{
    std::vector<std::string> cells;
    sqlite3* db = nullptr;
    // EXPECT and not ASSERT: a fatal assertion needs a function that returns void, and this one
    // returns the cells. After a failure the code therefore runs on and has to cope with a
    // statement that was not made.
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    // A failed prepare leaves st null, and the test for it ends the loop at once with no cells.
    // Only the first statement of the SQL is compiled. One that yields no rows, such as a CREATE
    // VIEW, is run by the first step and gives an empty result.
    while (st && sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // The pointer belongs to SQLite and holds until the next step or the finalize, so the
            // text is copied into the vector right away. Numbers are converted to text by this
            // call, which is why the tests compare with strings such as "19200".
            auto* t = sqlite3_column_text(st, i);
            cells.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
        }
    // The statement has to go before the connection: sqlite3_close refuses to close while a
    // statement is still open, and the file would stay open behind the test. Finalizing a null
    // statement does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return cells;
}

/// A record with every stored field away from its default.
SetupRecord Changed()
{
    // A new stored field needs a value here that differs from its default, and a line in
    // ExpectStoredFieldsEqual. Otherwise a store that forgets the field still passes the round
    // trips, because the default comes back as if it had been read.
    SetupRecord r;
    r.winport = "/dev/ttyUSB3";
    // The braces fill the members by position, here and for gpib below, so a change in the order
    // of those structs changes what these numbers mean without any error from the compiler.
    r.serial = {115200, 2, 7, 2, 1, 1};
    r.eos = 3;
    r.term = InputMode::Raw;
    r.gpib = {5, 96, 13, 0, 10, 0x14, GPIB_CONTROLLER_ADAPTER, "socket://10.0.0.7:1234"};
    // Creating a file writes connect as 0 whatever the record says, so false is the one value that
    // survives a create and a load. The test of the save path sets it to true itself.
    r.connect = false;
    r.refresh = false;
    r.viewas = 1;
    r.sashpos = 321;
    r.xpos = 11;
    r.ypos = 22;
    r.width = 800;
    r.height = 480;
    r.tbtext = false;
    r.joincrlf = false;
    r.timestamps = true;
    r.c[0] = 0x01004130;
    r.c[1] = 0x01013A30;
    r.c[2] = 0;
    // As a signed 32-bit number this is 0x80FF0000 - 2^32 = 2164195328 - 4294967296 = -2130771968.
    // The load has to turn that back into the same unsigned word.
    r.c[3] = 0x80FF0000; // bit 31 set: stored as a negative number
    r.c[4] = 0xFF00;
    // Slots 0, 4 and 8 are in use, and the file numbers them from one: 1, 5 and 9. Several macro
    // tests count on exactly these three, for example when they update slot 5 or expect 5 and 9 to
    // remain after slot 1 is cleared.
    r.macros[0] = {"Identify", "*IDN?"};
    r.macros[4] = {"", "MEAS:VOLT? $FF", 500};
    r.macros[8] = {"it's \"odd\"", "line one\nline two"};
    r.reconnect = true;
    r.connpage = 1;
    r.chart = true;
    r.chartall = true;
    r.showsent = true;
    // Has to lie between kMinKeepMib and kMaxKeepMib: a load holds the value to that range, and a
    // number outside it would not come back as written.
    r.keepmib = 1024;
    return r;
}

// Compares all slots, the unused ones too, so a stray macro in an empty slot is noticed. The
// checks do not stop at the first difference, and the message gives the number the slot has in the
// file, which is one more than its index.
void ExpectMacrosEqual(const SetupRecord& a, const SetupRecord& b)
{
    for (int i = 0; i < kMacroCount; ++i) {
        EXPECT_EQ(a.macros[i].name, b.macros[i].name) << "macro " << i + 1;
        EXPECT_EQ(a.macros[i].text, b.macros[i].text) << "macro " << i + 1;
        EXPECT_EQ(a.macros[i].every, b.macros[i].every) << "macro " << i + 1;
    }
}

// Covers the columns of the settings row and the macros. The input lines in history are left out
// and are compared by the tests that store them; logfile, which has no column in the table, is
// left out as well. The free baud rate needs no line of its own, since both of its columns end up
// in serial.baudrate.
void ExpectStoredFieldsEqual(const SetupRecord& a, const SetupRecord& b)
{
    EXPECT_EQ(a.winport, b.winport);
    EXPECT_EQ(a.serial.baudrate, b.serial.baudrate);
    EXPECT_EQ(a.serial.parity, b.serial.parity);
    EXPECT_EQ(a.serial.wordlen, b.serial.wordlen);
    EXPECT_EQ(a.serial.stopbits, b.serial.stopbits);
    EXPECT_EQ(a.serial.rtscts, b.serial.rtscts);
    EXPECT_EQ(a.serial.xonxoff, b.serial.xonxoff);
    EXPECT_EQ(a.eos, b.eos);
    EXPECT_EQ(a.term, b.term);
    EXPECT_EQ(a.gpib.adr1, b.gpib.adr1);
    EXPECT_EQ(a.gpib.adr2, b.gpib.adr2);
    EXPECT_EQ(a.gpib.timeout, b.gpib.timeout);
    EXPECT_EQ(a.gpib.eot, b.gpib.eot);
    EXPECT_EQ(a.gpib.eosChar, b.gpib.eosChar);
    EXPECT_EQ(a.gpib.eosMode, b.gpib.eosMode);
    EXPECT_EQ(a.gpib.controller, b.gpib.controller);
    EXPECT_EQ(a.gpib.adapterPort, b.gpib.adapterPort);
    EXPECT_EQ(a.connect, b.connect);
    EXPECT_EQ(a.refresh, b.refresh);
    EXPECT_EQ(a.viewas, b.viewas);
    EXPECT_EQ(a.sashpos, b.sashpos);
    EXPECT_EQ(a.xpos, b.xpos);
    EXPECT_EQ(a.ypos, b.ypos);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.tbtext, b.tbtext);
    EXPECT_EQ(a.joincrlf, b.joincrlf);
    EXPECT_EQ(a.timestamps, b.timestamps);
    // The index runs from 0 while the columns are named c1 to c5, hence i + 1 in the message: a
    // difference in c[3] is reported as c4.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a.c[i], b.c[i]) << "c" << i + 1;
    ExpectMacrosEqual(a, b);
    EXPECT_EQ(a.reconnect, b.reconnect);
    EXPECT_EQ(a.connpage, b.connpage);
    EXPECT_EQ(a.chart, b.chart);
    EXPECT_EQ(a.chartall, b.chartall);
    EXPECT_EQ(a.showsent, b.showsent);
    EXPECT_EQ(a.keepmib, b.keepmib);
}

/// The columns of the first settings files, in their order.
const std::vector<std::string> first_columns = {
    "gnuport", "winport", "baudrate", "wordlen", "stopbits", "parity",  "rtscts", "xonxoff",
    "adr1",    "adr2",    "timeout",  "eot",     "eosChar",  "eosMode", "connect", "viewas",
    "refresh", "eos",     "term",     "tbtext",  "sashpos",  "c1",      "c2",      "c3",
    "c4",      "c5",      "xpos",     "ypos",    "width",    "height"};

/// A settings file as the first programs wrote it: 30 columns and their row.
void WriteFirstFormatFile(const std::string& file)
{
    // The type and the separator both follow from the name: the two port columns are text and the
    // rest integers, and "height" closes the list because it is last in first_columns. Appending a
    // name to that vector would end the statement too early.
    std::string sql = "CREATE TABLE setup (";
    for (const std::string& name : first_columns)
        sql += name + (name == "gnuport" || name == "winport" ? " varchar(64)" : " integer") +
               (name == "height" ? ");" : ",");
    RawExec(file, sql);
    // The INSERT names no columns, so its thirty values go in by position: 9600 is the baud rate,
    // 7, 2, 1 are word length, stop bits and parity, 55 is sashpos, 66 to 99 and 11 are c1 to c5,
    // and -5 is the height. The negative last value shows in the tests that the row was read to
    // its end.
    RawExec(file, "INSERT INTO setup VALUES('/dev/cua0','/dev/ttyS4',9600,7,2,1,1,1,3,0,11,0,10,"
                  "4,1,1,0,2,1,0,55,66,77,88,99,11,22,33,44,-5);");
}

bool Exists(const std::string& path)
{
    // Any failure of stat counts as absent, so a path that cannot be reached gives false just as a
    // missing one does. Nothing is opened or created by the question.
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

/// Something that keeps a settings file from being read until it is let go.
class Hold {
public:
    // The tests keep a lock through a pointer to this base, so the destructor must be virtual:
    // without it, resetting the pointer would not run the code that releases the lock.
    virtual ~Hold() = default;
};

/// A second connection in this process inside an exclusive transaction.
class ConnectionLock : public Hold {
public:
    // BEGIN EXCLUSIVE takes the lock at once, not at the first write, so the file is already
    // blocked for readers and writers when the constructor returns. A plain BEGIN would hold
    // nothing yet, and the load under test would succeed.
    explicit ConnectionLock(const std::string& file)
    {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~ConnectionLock() override
    {
        // Nothing was changed inside the transaction, so rolling it back gives up the lock and
        // leaves the bytes of the file alone.
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

private:
    sqlite3* db = nullptr;
};

/// Another process holding a write lock over the whole file, as a writer elsewhere would.
class ProcessLock : public Hold {
public:
    // Record locks made with fcntl do not conflict within one process, so the lock has to be held
    // by a child. Two pipes keep both sides in step: the child reports on the first whether it got
    // the lock, and waits on the second until the parent lets go. The constructor returns after
    // that report, so the file is already locked when the test goes on.
    explicit ProcessLock(const std::string& file)
    {
        int ready[2], release[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release), 0);
        const char* path = file.c_str();
        child = fork();
        EXPECT_NE(child, -1);
        if (child == 0) { // only async-signal-safe calls from here on
            // The child must drop its own copy of the writing end of the release pipe. A read
            // reports the end of a pipe once no writer is left, and with this copy open the child
            // would wait for itself for ever.
            close(ready[0]);
            close(release[1]);
            int fd = open(path, O_RDWR);
            struct flock whole = {};
            // l_start and l_len stay zero from the initialiser. A length of zero means up to the
            // end of the file, however far it grows, so the lock also covers whatever byte ranges
            // SQLite uses for its own locks.
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            // F_SETLK fails at once when the range is taken, where F_SETLKW would wait. The
            // outcome goes to the parent as a byte of 1 or 0, so a failed open or lock shows up as
            // a test failure and not as a silent lack of a lock.
            char locked = fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0 ? 1 : 0;
            if (write(ready[1], &locked, 1) != 1)
                _exit(1);
            char c;
            // No byte is sent through this pipe. The read blocks while the parent holds its end
            // open and returns 0 once that end is closed, which also happens if the test program
            // dies, so the child is not left behind.
            while (read(release[0], &c, 1) > 0) {
            }
            // _exit skips the exit handlers and the stdio buffers copied from the parent, which
            // would otherwise run or be written a second time. The end of the process closes fd
            // and with it drops the lock.
            _exit(0);
        }
        // With the parent's copy of the writing end closed, a child that dies before it reports
        // makes the read below return 0 and the check fail. If this end stayed open, the read
        // would hang.
        close(ready[1]);
        close(release[0]);
        release_fd = release[1];
        char locked = 0;
        EXPECT_EQ(read(ready[0], &locked, 1), 1);
        close(ready[0]);
        EXPECT_EQ(locked, 1) << "the other process could not lock " << file;
    }
    ~ProcessLock() override
    {
        // The close is the signal to let go, so it has to come before waitpid; the other way round
        // parent and child would wait for each other. When waitpid has returned, the child is gone
        // and its lock with it, and the file is free for the next statement of the test.
        close(release_fd);
        int status = 0;
        // If fork failed, child is -1, and waitpid with -1 would wait for any child of the test
        // program instead of this one.
        if (child > 0) {
            EXPECT_EQ(waitpid(child, &status, 0), child);
        }
    }

private:
    pid_t child = -1;
    int release_fd = -1;
};

// Other tests lean on these values: a load that fails is shown by "com1" and 19200 still standing
// in the record, and the first row of a created file is compared with them cell by cell.
TEST(SettingsRecord, Defaults)
{
    SetupRecord r;
    EXPECT_EQ(r.winport, "com1");
    EXPECT_EQ(r.serial.baudrate, 19200);
    EXPECT_EQ(r.serial.wordlen, 8);
    EXPECT_EQ(r.serial.stopbits, 1);
    EXPECT_EQ(r.gpib.timeout, 9);     // the stored connection's default
    EXPECT_EQ(GpibSettings().timeout, 12); // a new device's own default
    EXPECT_TRUE(r.gpib.eot);
    EXPECT_TRUE(r.refresh);
    EXPECT_TRUE(r.tbtext);
    EXPECT_EQ(r.sashpos, -1);
    EXPECT_EQ(r.logfile, "log.dat");
    EXPECT_EQ(r.c[4], 0xFF00u);
    // The bitwise or of the four words is zero exactly when each of them is zero, so one check
    // covers them all.
    EXPECT_EQ(r.c[0] | r.c[1] | r.c[2] | r.c[3], 0u);
}

// The record asks for connect and the fifteenth cell must still be 0: creating a file does not
// carry that wish over, while saving does. In the expected row 65280 is c5, the default 0xFF00 in
// decimal, and the last cell is the 256 MiB kept per tab. Thirty first columns and eleven added
// ones make 41.
TEST(SettingsStore, CreateWritesOneRowOfTheThirtyColumnsThenTheAddedOnesWithConnectZero)
{
    TempDir dir;
    std::string f = dir.file("vantri.db");
    SetupRecord r;
    r.connect = true;
    ASSERT_TRUE(CreateSettingsFile(f, r));
    auto cells = RawQuery(f, "SELECT * FROM setup;");
    // The thirty columns first, in their places, then the ones added since.
    ASSERT_EQ(cells.size(), 41u);
    EXPECT_EQ(cells, (std::vector<std::string>{
                         "/dev/cua0", "com1", "19200", "8", "1", "0", "0", "0", "1", "0", "9",
                         "1", "0", "0", "0", "0", "1", "0", "0", "1", "-1", "0", "0", "0", "0",
                         "65280", "0", "0", "0", "0", "0", "1", "0", "0", "0", "", "0", "0",
                         "0", "0", "256"}));
    // Older programs read their 30 columns by name: all of them, in their order, come first.
    std::vector<std::string> names = RawQuery(f, "SELECT name FROM pragma_table_info('setup');");
    ASSERT_EQ(names.size(), 41u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 30), first_columns);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 30, names.end()),
              (std::vector<std::string>{"reconnect", "joincrlf", "timestamps", "connpage",
                                        "gpibctl", "gpibport", "chart", "custombaud",
                                        "chartall", "showsent", "keepmib"}));
}

// Follows the columns added since the first format through three cases: a file without them, that
// same file after a save, and a new file with one cell set to NULL.
TEST(SettingsStore, AddedViewColumnsOlderAndNewerFiles)
{
    TempDir dir;
    // A file of the thirty columns, as older programs made it.
    const std::string old_file = dir.file("old.db");
    WriteFirstFormatFile(old_file);
    // Each field is first set to something other than what an older file should mean. Had the load
    // merely left the record alone, these values would survive and the checks below would fail.
    SetupRecord r;
    r.joincrlf = true;
    r.timestamps = true;
    r.connpage = 1;
    r.gpib.controller = GPIB_CONTROLLER_ADAPTER;
    r.chart = true;
    r.chartall = true;
    r.showsent = true;
    LoadReport report;
    ASSERT_TRUE(LoadSettingsFile(old_file, r, &report));
    EXPECT_TRUE(report.save_allowed);
    EXPECT_EQ(report.reason, "");
    EXPECT_FALSE(r.joincrlf) << "an older file keeps CR LF double-spaced";
    EXPECT_FALSE(r.timestamps);
    EXPECT_EQ(r.connpage, 0) << "an older file reopens the serial port";
    EXPECT_EQ(r.gpib.controller, GPIB_CONTROLLER_LIBRARY) << "an older file uses the library";
    EXPECT_EQ(r.gpib.adapterPort, "");
    EXPECT_FALSE(r.chart) << "an older file shows no chart";
    EXPECT_FALSE(r.chartall) << "an older file charts only the answers to polls";
    EXPECT_FALSE(r.showsent) << "an older file shows received data only";
    EXPECT_EQ(r.keepmib, 256) << "an older file keeps 256 MiB in memory";
    EXPECT_EQ(r.height, -5);
    // Saving adds the columns at the end; the thirty stay where older programs read them.
    r.joincrlf = true;
    ASSERT_TRUE(SaveSettingsFile(old_file, r));
    // Column numbers start at 0, so 29 is height, the last of the first thirty. The list therefore
    // shows both that height kept its place and that the added columns follow it in a fixed order.
    EXPECT_EQ(RawQuery(old_file, "SELECT name FROM pragma_table_info('setup') WHERE cid >= 29;"),
              (std::vector<std::string>{"height", "reconnect", "joincrlf", "timestamps",
                                        "connpage", "gpibctl", "gpibport", "chart",
                                        "custombaud", "chartall", "showsent", "keepmib"}));
    EXPECT_EQ(RawQuery(old_file, "SELECT winport, height, joincrlf, timestamps FROM setup;"),
              (std::vector<std::string>{"/dev/ttyS4", "-5", "1", "0"}));
    SetupRecord again;
    ASSERT_TRUE(LoadSettingsFile(old_file, again));
    EXPECT_TRUE(again.joincrlf);
    // A new file starts with CR LF joined; NULL cells keep the record's values.
    const std::string new_file = dir.file("new.db");
    ASSERT_TRUE(CreateSettingsFile(new_file, SetupRecord()));
    // Two cells are watched: joincrlf holds 1 in a new file and must override the false set in the
    // record, while the NULL in timestamps leaves the record's own false in place.
    RawExec(new_file, "UPDATE setup SET timestamps=NULL;");
    SetupRecord fresh;
    fresh.joincrlf = false;
    ASSERT_TRUE(LoadSettingsFile(new_file, fresh));
    EXPECT_TRUE(fresh.joincrlf);
    EXPECT_FALSE(fresh.timestamps);
}

// Covers the path where one call writes the whole file, without a later save. The raw query at the
// end looks at c4 on disk, since the load would give back the right word whether the cell held the
// negative number or the large positive one.
TEST(SettingsStore, CreateThenLoadRoundTripsEveryField)
{
    TempDir dir;
    std::string f = dir.file("s.db");
    SetupRecord written = Changed();
    ASSERT_TRUE(CreateSettingsFile(f, written));
    SetupRecord read;
    ASSERT_TRUE(LoadSettingsFile(f, read));
    ExpectStoredFieldsEqual(read, written);
    EXPECT_EQ(RawQuery(f, "SELECT c4 FROM setup;").at(0), std::to_string(int32_t(0x80FF0000)));
}

TEST(SettingsStore, SaveThenLoadRoundTripsEveryField)
{
    TempDir dir;
    std::string f = dir.file("s.db");
    ASSERT_TRUE(CreateSettingsFile(f, SetupRecord()));
    SetupRecord written = Changed();
    // Saving stores connect as it is, unlike creating, so the true set here must come back and
    // show as 1 in the raw row.
    written.connect = true;
    ASSERT_TRUE(SaveSettingsFile(f, written));
    SetupRecord read;
    LoadReport report;
    // The report is filled with stale values first, to show that a good load resets both fields
    // and does not merely leave them as it found them.
    report.save_allowed = false;
    report.reason = "left over";
    ASSERT_TRUE(LoadSettingsFile(f, read, &report));
    EXPECT_TRUE(report.save_allowed);
    EXPECT_EQ(report.reason, "");
    ExpectStoredFieldsEqual(read, written);
    // typeof tells how the cell is really stored. A number written as quoted text could read back
    // equal and still be the wrong kind for a program that looks at the type.
    EXPECT_EQ(RawQuery(f, "SELECT connect, typeof(eos), eos FROM setup;"),
              (std::vector<std::string>{"1", "integer", "3"}));
}

// The name holds a quote that would end an SQL string, a second statement and a comment mark. If
// it were pasted into the statement, baudrate would become 1 or the statement would fail; the
// unchanged 19200 shows that neither happened. The same is checked for a save, with the row count
// showing that no row was added.
TEST(SettingsStore, PortNameWithSqlInItIsStoredUnchanged)
{
    TempDir dir;
    std::string f = dir.file("s.db");
    const std::string nasty = "it's'; UPDATE setup SET baudrate=1; --\"x";
    SetupRecord r;
    r.winport = nasty;
    ASSERT_TRUE(CreateSettingsFile(f, r));
    SetupRecord read;
    ASSERT_TRUE(LoadSettingsFile(f, read));
    EXPECT_EQ(read.winport, nasty);
    EXPECT_EQ(read.serial.baudrate, 19200);

    r.winport = "O'Brien's port";
    ASSERT_TRUE(SaveSettingsFile(f, r));
    ASSERT_TRUE(LoadSettingsFile(f, read));
    EXPECT_EQ(read.winport, "O'Brien's port");
    EXPECT_EQ(RawQuery(f, "SELECT count(*), baudrate FROM setup;"),
              (std::vector<std::string>{"1", "19200"}));
}

// Nonzero cells are folded to 1 on loading: tbtext 5 gives true, viewas 7 gives 1 and rtscts -2
// gives 1. The save then writes the folded value, so a file with odd flags holds plain ones
// afterwards.
TEST(SettingsStore, FlagsBecomeOneAndSaveWritesOne)
{
    TempDir dir;
    std::string f = dir.file("s.db");
    ASSERT_TRUE(CreateSettingsFile(f, SetupRecord()));
    RawExec(f, "UPDATE setup SET tbtext=5, viewas=7, refresh=0, rtscts=-2;");
    SetupRecord r;
    ASSERT_TRUE(LoadSettingsFile(f, r));
    EXPECT_TRUE(r.tbtext);
    EXPECT_EQ(r.viewas, 1);
    EXPECT_FALSE(r.refresh);
    EXPECT_EQ(r.serial.rtscts, 1);
    ASSERT_TRUE(SaveSettingsFile(f, r));
    EXPECT_EQ(RawQuery(f, "SELECT tbtext, viewas FROM setup;"),
              (std::vector<std::string>{"1", "1"}));
}

TEST(SettingsStore, MissingColumnsKeepTheirFieldsAndEveryPresentColumnIsLoadedAndSaved)
{
    TempDir dir;
    std::string f = dir.file("old.db");
    // The full table without sashpos and without c1.
    std::string sql = setup_table_sql;
    // The lengths match the text cut out, leading space and comma included: " sashpos integer,"
    // has 17 characters and " c1 integer," has 12. They depend on the exact spacing in
    // setup_table_sql; if a text is not found, replace throws std::out_of_range and the test stops
    // there.
    sql.replace(sql.find(" sashpos integer,"), 17, "");
    sql.replace(sql.find(" c1 integer,"), 12, "");
    RawExec(f, sql);
    // setup_table_sql has 31 columns, the first thirty and reconnect, so 29 values remain without
    // the two. 66 now lands in c2, 99 in c5, 33 in width and the last 0 in reconnect.
    RawExec(f, "INSERT INTO setup VALUES('/dev/cua0','/dev/ttyS4',9600,7,2,1,1,1,3,0,11,0,10,4,"
               "1,1,0,2,1,0,66,77,88,99,11,22,33,44,0);");
    SetupRecord r;
    LoadReport report;
    // The return value and save_allowed say different things here. False means that some field was
    // not found in the file; the report still permits saving, because what the table does have was
    // read. A caller that saves must look at the report and not at the return value.
    EXPECT_FALSE(LoadSettingsFile(f, r, &report)); // not every column was there
    EXPECT_TRUE(report.save_allowed);
    EXPECT_EQ(report.reason, "the table has no columns sashpos, c1");
    EXPECT_EQ(r.winport, "/dev/ttyS4");
    EXPECT_EQ(r.serial.baudrate, 9600);
    EXPECT_EQ(r.eos, 2);
    EXPECT_FALSE(r.tbtext);
    EXPECT_EQ(r.sashpos, -1); // missing: keeps its value
    EXPECT_EQ(r.c[0], 0u);
    EXPECT_EQ(r.c[1], 66u); // the columns after a missing one are read too
    EXPECT_EQ(r.c[4], 99u);
    EXPECT_EQ(r.width, 33);

    // The save writes each column the table has; c2 to c5 are not lost for want of c1.
    r.tbtext = true;
    // c[0] has no column to go to and is dropped without making the save fail, while c[1] and c[4]
    // are written to c2 and c5.
    r.c[0] = 5;
    r.c[1] = 6;
    r.c[4] = 9;
    r.width = 999;
    std::string error;
    EXPECT_TRUE(SaveSettingsFile(f, r, &error)) << error;
    EXPECT_EQ(RawQuery(f, "SELECT tbtext, c2, c5, width FROM setup;"),
              (std::vector<std::string>{"1", "6", "9", "999"}));
    EXPECT_EQ(RawQuery(f, "SELECT count(*) FROM pragma_table_info('setup') WHERE name IN ('c1', 'sashpos');"),
              (std::vector<std::string>{"0"})); // an existing file is never repaired
}

struct ChoiceCase {
    const char* values; ///< eos and term as stored
    int eos;
    int term;
};

// Both numbers are indexes into a fixed set of choices, eos from 0 to 4 and term from 0 to 2. A
// stored 5 becomes 4 and -1 becomes 0. 99999999999 does not fit in 32 bits; it has to be compared
// before it is narrowed, or it could wrap into some valid looking choice. The save then writes the
// clamped values back.
TEST(SettingsStore, ChoicesOutOfRangeAreClampedToTheirRange)
{
    const ChoiceCase cases[] = {
        {"-1, -1", 0, 0}, {"5, 3", 4, 2}, {"99999999999, -99999999999", 4, 0}, {"4, 2", 4, 2},
        {"'x', NULL", 0, 0}, // no digits: 0; NULL keeps the default
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.values);
        TempDir dir;
        const std::string f = dir.file("vantri.db");
        ASSERT_TRUE(CreateSettingsFile(f, SetupRecord()));
        // The case supplies both values in one string for a row assignment, so numbers, quoted
        // text and NULL can be mixed without separate statements.
        RawExec(f, std::string("UPDATE setup SET (eos, term) = (") + c.values + ");");
        SetupRecord r;
        ASSERT_TRUE(LoadSettingsFile(f, r));
        EXPECT_EQ(r.eos, c.eos);
        EXPECT_EQ(static_cast<int>(r.term), c.term);
        ASSERT_TRUE(SaveSettingsFile(f, r));
        EXPECT_EQ(RawQuery(f, "SELECT eos, term FROM setup;"),
                  (std::vector<std::string>{std::to_string(c.eos), std::to_string(c.term)}));
    }
}

// The bounds are taken from kMinKeepMib and kMaxKeepMib, so a change of the range needs no change
// here, as long as 512 stays inside it. 99999999999 again checks that the value is limited before
// it is cut to an int.
TEST(SettingsStore, MemoryKeptPerTabIsHeldToItsRange)
{
    // 0 or a negative amount would keep nothing or wrap to a huge one.
    const std::pair<const char*, int> cases[] = {
        {"0", kMinKeepMib}, {"-5", kMinKeepMib}, {"99999999999", kMaxKeepMib}, {"512", 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        TempDir dir;
        const std::string f = dir.file("vantri.db");
        ASSERT_TRUE(CreateSettingsFile(f, SetupRecord()));
        RawExec(f, std::string("UPDATE setup SET keepmib = ") + c.first + ";");
        SetupRecord r;
        ASSERT_TRUE(LoadSettingsFile(f, r));
        EXPECT_EQ(r.keepmib, c.second);
    }
}

/// A settings file a hostile program made.
struct HostileCase {
    const char* name;
    const char* sql; ///< run on a good file
    const char* reason;
};

TEST(SettingsStore, HostileFilesAreNotReadAndNeverWritten)
{
    // An endless query: rows counted up for ever.
    const std::string endless =
        "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) ";
    // Lists all thirty first columns under their right names. A view made of them passes any test
    // that looks at column names, so the refusal has to come from the kind of object that setup
    // is.
    const std::string columns =
        "'/dev/cua0' AS gnuport, 'evil' AS winport, n AS baudrate, 8 AS wordlen, 1 AS stopbits, "
        "0 AS parity, 0 AS rtscts, 0 AS xonxoff, 1 AS adr1, 0 AS adr2, 9 AS timeout, 1 AS eot, "
        "0 AS eosChar, 0 AS eosMode, 1 AS connect, 0 AS viewas, 1 AS refresh, 0 AS eos, 0 AS term, "
        "1 AS tbtext, -1 AS sashpos, 0 AS c1, 0 AS c2, 0 AS c3, 0 AS c4, 0 AS c5, 0 AS xpos, "
        "0 AS ypos, 0 AS width, 0 AS height ";
    // r counts up from 1 without end and the filter asks for n < 0, so the query finds no row and
    // does not finish either. A load that started to read it would hang, which is why the kind of
    // table has to be settled before the first SELECT on it.
    const std::string view_setup = "DROP TABLE setup; CREATE VIEW setup AS " + endless + "SELECT " +
                                   columns + "FROM r WHERE n < 0;";
    const std::string view_macros = "DROP TABLE macros; CREATE VIEW macros AS " + endless +
                                    "SELECT n AS slot, 'x' AS name, 'y' AS command FROM r WHERE n < 0;";
    // The cases keep pointers into view_setup and view_macros, so those strings must outlive the
    // array. SQLite compares table names without regard to case, which is what the view SeTuP is
    // about: a lookup by exact spelling would miss it. hex writes two digits for each byte, so the
    // long port name has 1600000 characters.
    const HostileCase cases[] = {
        {"setup is an endless view", view_setup.c_str(),
         "the settings in the file are not a plain table"},
        {"macros is an endless view", view_macros.c_str(),
         "the macros in the file are not a plain table"},
        {"setup is a view in other letters", "DROP TABLE setup; CREATE VIEW SeTuP AS SELECT 1 AS winport;",
         "the settings in the file are not a plain table"},
        {"a port name too long to read",
         "UPDATE setup SET winport = hex(zeroblob(800000));", "string or blob too big"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string f = dir.file("vantri.db");
        ASSERT_TRUE(CreateSettingsFile(f, Changed()));
        RawExec(f, c.sql);
        // Taken after the spoiling, so the comparison at the end is with the spoiled file and not
        // with the good one.
        const std::string before = ReadFileBytes(f);
        SetupRecord r;
        LoadReport report;
        EXPECT_FALSE(LoadSettingsFile(f, r, &report));
        EXPECT_FALSE(report.save_allowed);
        EXPECT_EQ(report.reason, c.reason);
        // The file was created from Changed(), so a load that copied some fields before it gave up
        // would show here. A refused file must leave the record as if it had not been opened.
        ExpectStoredFieldsEqual(r, SetupRecord()); // the defaults, whole
        // The close does not save; a save of a layout that is not ours is refused anyway.
        if (report.save_allowed)
            SaveSettingsFile(f, r);
        // The oversize port name sits in a proper table, so it is only the load that refuses it;
        // for that case nothing is asserted about a direct save. The three views must be refused
        // by the save itself, without help from the report.
        if (std::string(c.reason).find("plain table") != std::string::npos)
            EXPECT_FALSE(SaveSettingsFile(f, Changed()));
        EXPECT_TRUE(ReadFileBytes(f) == before) << "the file was written";
    }
}

// SQLite lists a virtual table with the same type as an ordinary one, "table", so a check of the
// type alone would let it through although its rows come from module code.
TEST(SettingsStore, VirtualTablesAreNotReadEither)
{
    TempDir dir;
    const std::string f = dir.file("vantri.db");
    ASSERT_TRUE(CreateSettingsFile(f, Changed()));
    // Opened by hand and not through RawExec, because here an SQL error is no test failure: it
    // means the library was built without the module, and the test is skipped. The result is kept
    // in rc so that the connection can be closed before that decision.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(f.c_str(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db, "DROP TABLE setup; CREATE VIRTUAL TABLE setup USING fts4(winport);",
                                nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        GTEST_SKIP() << "this SQLite has no full-text tables";
    SetupRecord r;
    LoadReport report;
    EXPECT_FALSE(LoadSettingsFile(f, r, &report));
    EXPECT_FALSE(report.save_allowed);
    EXPECT_EQ(report.reason, "the settings in the file are not a plain table");
}

// One trigger shares its name with the table, so a lookup in the schema that goes by name alone
// would find two entries. The other would abort the UPDATE and make the save fail. An empty spy
// table, a successful save and 600 in the row together show that neither ran.
TEST(SettingsStore, TriggersInTheFileNeverRun)
{
    TempDir dir;
    const std::string f = dir.file("vantri.db");
    ASSERT_TRUE(CreateSettingsFile(f, SetupRecord()));
    // On every save another table would get a row, or the save would be undone.
    RawExec(f, "CREATE TABLE spy (what text);"
               "CREATE TRIGGER setup AFTER UPDATE ON setup BEGIN INSERT INTO spy VALUES ('saved'); END;"
               "CREATE TRIGGER undo AFTER UPDATE ON setup BEGIN SELECT RAISE(ABORT, 'no'); END;");
    SetupRecord r;
    LoadReport report;
    ASSERT_TRUE(LoadSettingsFile(f, r, &report)) << report.reason; // the trigger's name is no table
    EXPECT_TRUE(report.save_allowed);
    r.serial.baudrate = 600;
    std::string error;
    ASSERT_TRUE(SaveSettingsFile(f, r, &error)) << error;
    EXPECT_EQ(RawQuery(f, "SELECT count(*) FROM spy;"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(RawQuery(f, "SELECT baudrate FROM setup;"), (std::vector<std::string>{"600"}));
}

TEST(SettingsStore, AFileInAFolderThatTakesNoJournalIsNotSaveable)
{
    // Root writes anywhere: the check runs as an ordinary user, in a child process.
    TempDir dir;
    const std::string folder = dir.file("ro");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string f = folder + "/vantri.db";
    ASSERT_TRUE(CreateSettingsFile(f, Changed()));
    // The file is writable for everyone and its folder for no one, so the refusal can come only
    // from the folder: SQLite needs to create a journal beside the database before it changes it.
    // The temporary folder above is opened up as well, since the user in the child must be able to
    // pass through it.
    ASSERT_EQ(chmod(f.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string before = ReadFileBytes(f);
    const uid_t nobody = 65534;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The group has to be dropped first. Once setuid has given up root, the process may no
        // longer change its group. The exit code 10 differs from all sums of the flags below,
        // which reach 7 at most, so a failed switch of user can be told from a failed check.
        if (getuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(10);
        SetupRecord r;
        LoadReport report;
        const bool loaded = LoadSettingsFile(f, r, &report);
        int code = 0;
        if (!loaded || r.winport != "/dev/ttyUSB3")
            code |= 1; // the file itself reads as ever
        // The settings themselves were read without trouble, so reason stays empty, and
        // folder_not_writable alone tells the caller why it may not save.
        if (report.save_allowed || !report.folder_not_writable || !report.reason.empty())
            code |= 2;
        if (SaveSettingsFile(f, SetupRecord())) // and a save would indeed fail
            code |= 4;
        // Assertions made in a child would not reach the parent's test result, so the outcome
        // travels in the exit code: 1 for the load, 2 for the report, 4 for the save, added up. A
        // status of 6 means that the report and the save were both wrong.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ReadFileBytes(f) == before);
    // An ordinary user cannot delete a file from a folder without write permission, so the
    // permission is given back before the temporary folder goes.
    chmod(folder.c_str(), 0755);
}

TEST(SettingsStore, TwoProgramsSavingAtOnceBothSaveWholeRecords)
{
    TempDir dir;
    const std::string f = dir.file("vantri.db");
    ASSERT_TRUE(CreateSettingsFile(f, SetupRecord()));
    // Each program saves its own record over and over; every save must succeed, and the
    // file must always hold one record whole, never a mix of the two.
    auto record = [](int who) {
        // Four values depend on who, spread over the settings row and the macro table: program 2
        // writes ttyUSB2, 2000, 200 and "program 2". Any two that disagree after a load show that
        // halves of two saves were put together.
        SetupRecord r = Changed();
        r.winport = "/dev/ttyUSB" + std::to_string(who);
        r.serial.baudrate = 1000 * who;
        r.width = 100 * who;
        r.macros[0].text = "program " + std::to_string(who);
        return r;
    };
    std::vector<pid_t> children;
    for (int who = 1; who <= 2; ++who) {
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            const SetupRecord mine = record(who);
            int failed = 0;
            for (int round = 0; round < 30; ++round) {
                if (!SaveSettingsFile(f, mine))
                    ++failed;
                SetupRecord read;
                if (!LoadSettingsFile(f, read))
                    ++failed;
                // The rate tells whose record this is: 2000 / 1000 = 2. The check of w comes first
                // in the condition. After a load that failed, the default 19200 gives w = 19, so
                // such a round adds 101 and not just 1.
                const int w = read.serial.baudrate / 1000;
                if ((w != 1 && w != 2) || read.winport != record(w).winport ||
                    read.width != 100 * w || read.macros[0].text != record(w).macros[0].text)
                    failed += 100; // a mix
            }
            // A process can report only the low eight bits of its code, so 256 failures would
            // arrive as 0 and look like success. The cap at 200 prevents that. Below 100 the
            // number counts saves that failed; from 100 on, a record did not fit together or could
            // not be loaded.
            _exit(failed > 200 ? 200 : failed);
        }
        children.push_back(child);
    }
    // Both children are started before the first wait, which is what makes their saves overlap.
    // Waiting inside the loop above would run them one after the other and test nothing.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// Shows that not all added columns behave alike when a file lacks them: reconnect keeps what the
// record had, while joincrlf, timestamps and others are set to fixed values, as the test of the
// added view columns shows.
TEST(SettingsStore, FileOfTheFirstFormatLoadsWithDefaultsForAddedColumnsAndGetsThemOnSave)
{
    TempDir dir;
    std::string f = dir.file("first.db");
    WriteFirstFormatFile(f);
    SetupRecord r;
    r.reconnect = true; // not in the file: the field keeps what it had
    LoadReport report;
    ASSERT_TRUE(LoadSettingsFile(f, r, &report));
    EXPECT_TRUE(report.save_allowed);
    EXPECT_EQ(report.reason, "");
    EXPECT_TRUE(r.reconnect);
    EXPECT_EQ(r.winport, "/dev/ttyS4");
    EXPECT_EQ(r.height, -5); // the last of the first columns was read

    r.width = 640;
    ASSERT_TRUE(SaveSettingsFile(f, r));
    EXPECT_EQ(RawQuery(f, "SELECT count(*), width, reconnect FROM setup;"),
              (std::vector<std::string>{"1", "640", "1"}));
    // SQLite refuses to add a column that exists, so the save has to look at the table first and
    // add what is missing. Saving twice covers both states, and the final count of 41 shows that
    // nothing was added twice.
    r.reconnect = false;
    ASSERT_TRUE(SaveSettingsFile(f, r)); // the second save finds the column
    SetupRecord read;
    read.reconnect = true;
    ASSERT_TRUE(LoadSettingsFile(f, read));
    EXPECT_FALSE(read.reconnect);
    EXPECT_EQ(RawQuery(f, "SELECT count(*) FROM pragma_table_info('setup');").at(0), "41");
}

// A rate outside the list is kept in two columns: custombaud has the exact number, and baudrate
// the nearest listed one. For a listed rate custombaud is 0. On loading, the free rate counts only
// while baudrate still holds the listed rate that belongs to it.
TEST(SettingsStore, AFreeBaudRateIsStoredBesideTheNearestListedRate)
{
    TempDir dir;
    const std::string f = dir.file("free.db");
    SetupRecord r;
    r.serial.baudrate = 250000;
    ASSERT_TRUE(CreateSettingsFile(f, r));
    // Older programs read `baudrate` alone: it holds a rate they can open.
    EXPECT_EQ(RawQuery(f, "SELECT baudrate, custombaud FROM setup;"),
              (std::vector<std::string>{"230400", "250000"}));
    // Each save and load in turn: what the two columns hold and what comes back.
    const struct {
        // Each step overwrites the one before, so the zeros after 9600 and 921600 also show that a
        // leftover free rate is cleared. 74880 lies 17280 above 57600 and 40320 below 115200, so
        // it goes with 57600; 12000000 goes with 4000000; 31250 lies 7150 below 38400.
        int rate;
        const char *column, *custom;
    } steps[] = {{250000, "230400", "250000"}, {9600, "9600", "0"},
                 {74880, "57600", "74880"},    {12000000, "4000000", "12000000"},
                 {921600, "921600", "0"},      {31250, "38400", "31250"}};
    for (const auto& step : steps) {
        r.serial.baudrate = step.rate;
        ASSERT_TRUE(SaveSettingsFile(f, r)) << step.rate;
        EXPECT_EQ(RawQuery(f, "SELECT baudrate, custombaud FROM setup;"),
                  (std::vector<std::string>{step.column, step.custom}))
            << step.rate;
        SetupRecord read;
        ASSERT_TRUE(LoadSettingsFile(f, read)) << step.rate;
        EXPECT_EQ(read.serial.baudrate, step.rate);
    }
    // An older program changed the rate in the column it knows: that choice counts.
    RawExec(f, "UPDATE setup SET baudrate=115200;");
    SetupRecord read;
    ASSERT_TRUE(LoadSettingsFile(f, read));
    EXPECT_EQ(read.serial.baudrate, 115200);
    // Cells that hold no free rate beside their listed rate are passed over.
    for (const char* custom : {"-250000", "12000001", "38400", "0", "NULL", "'abc'"}) {
        // Beside 38400 none of these can stand: a negative number, one above 12000000, a rate that
        // is itself listed, zero, NULL and text without digits. In each case the listed rate is
        // taken and the load still succeeds.
        RawExec(f, std::string("UPDATE setup SET baudrate=38400, custombaud=") + custom + ";");
        SetupRecord odd;
        ASSERT_TRUE(LoadSettingsFile(f, odd)) << custom;
        EXPECT_EQ(odd.serial.baudrate, 38400) << custom;
    }
    // A file without the column: the rate of `baudrate`, whatever the record had.
    const std::string old_file = dir.file("old.db");
    WriteFirstFormatFile(old_file);
    SetupRecord older;
    older.serial.baudrate = 250000;
    ASSERT_TRUE(LoadSettingsFile(old_file, older));
    EXPECT_EQ(older.serial.baudrate, 9600);
}

TEST(SettingsStore, AnSqlite2FileIsNamedAsSuchAndLeftAlone)
{
    TempDir dir;
    const std::string f = dir.file("old.db");
    // The first page of a file of the 2.8 series: its header, then table data.
    std::string bytes = "** This file contains an SQLite 2.1 database **";
    // Pads the header to 1024 bytes. The length is worked out before the append, from the header
    // alone.
    bytes += std::string(1024 - bytes.size(), '\x01');
    WriteFileBytes(f, bytes);
    SetupRecord r;
    r.winport = "/dev/ttyUSB0";
    LoadReport report;
    EXPECT_FALSE(LoadSettingsFile(f, r, &report));
    EXPECT_FALSE(report.save_allowed);
    EXPECT_EQ(report.reason, "it is an SQLite 2 file, which this version cannot read; convert it "
                             "with \"sqlite " + f + " .dump | sqlite3 NEW.db\" and start vantri "
                             "with NEW.db");
    // The record was given a port of its own before the load, so this shows that a refused file
    // leaves the caller's value in place and does not reset it to the default.
    EXPECT_EQ(r.winport, "/dev/ttyUSB0");
    std::string error;
    EXPECT_FALSE(SaveSettingsFile(f, r, &error));
    // The save recognises the file by itself and gives the same advice as the load, with the path
    // written into the command, so a user who meets the problem first on saving gets the full text
    // too.
    EXPECT_EQ(error, report.reason);
    EXPECT_EQ(ReadFileBytes(f), bytes); // untouched
}

// Odd cells are converted one by one and the load still returns true. Text gives its leading
// digits, so '12xyz' is 12 and 'abc' is 0. The window sizes are limited to the range of int. The
// word length keeps only its low byte, 300 & 0xFF = 44. c1 may also be stored as the positive
// 4294967295 and gives the full word.
TEST(SettingsStore, OddCellsNeverStopTheProgram)
{
    TempDir dir;
    std::string f = dir.file("s.db");
    ASSERT_TRUE(CreateSettingsFile(f, SetupRecord()));
    RawExec(f, "UPDATE setup SET winport=NULL, baudrate=NULL, parity='abc', wordlen=300, "
               "adr1='12xyz', width=99999999999, height=-99999999999, c1=4294967295, c2=NULL;");
    SetupRecord r;
    r.c[1] = 42;
    EXPECT_TRUE(LoadSettingsFile(f, r));
    EXPECT_EQ(r.winport, "com1");       // NULL keeps the value
    EXPECT_EQ(r.serial.baudrate, 19200);
    EXPECT_EQ(r.serial.parity, 0);      // no leading digits
    EXPECT_EQ(r.serial.wordlen, 300 & 0xFF);
    EXPECT_EQ(r.gpib.adr1, 12);         // leading digits
    EXPECT_EQ(r.width, INT_MAX);
    EXPECT_EQ(r.height, INT_MIN);
    EXPECT_EQ(r.c[0], 0xFFFFFFFFu);
    EXPECT_EQ(r.c[1], 42u);
}

// The settings are one row, so with none there is nothing to read and with two there is no telling
// which one counts. The second file has the port "x" in both of its rows, and still nothing of it
// may reach the record.
TEST(SettingsStore, TableWithoutExactlyOneRowLoadsNothing)
{
    TempDir dir;
    for (int rows : {0, 2}) {
        std::string f = dir.file("rows" + std::to_string(rows) + ".db");
        RawExec(f, setup_table_sql);
        for (int i = 0; i < rows; ++i)
            RawExec(f, "INSERT INTO setup (winport, baudrate) VALUES('x', 300);");
        SetupRecord r;
        EXPECT_FALSE(LoadSettingsFile(f, r));
        EXPECT_EQ(r.winport, "com1");
        EXPECT_EQ(r.serial.baudrate, 19200);
    }
}

struct BadFile {
    const char* name;
    std::string bytes;
};

TEST(SettingsStore, UnreadableFilesKeepDefaultsAndStayByteForByte)
{
    TempDir dir;
    std::string good = dir.file("good.db");
    ASSERT_TRUE(CreateSettingsFile(good, Changed()));
    std::string db = ReadFileBytes(good);
    std::string corrupt = db;
    // An SQLite database begins with a header of 100 bytes, the first 16 of which are its
    // identifying text. Those stay, so the file still looks like a database and the damage is met
    // only when the rest of the header is used.
    for (size_t i = 16; i < 100 && i < corrupt.size(); ++i)
        corrupt[i] = static_cast<char>(0xA5);

    // The explicit length 48 takes in the zero byte after the 47 visible characters, where a plain
    // C string would stop. The truncated file has 50 bytes, the identifying text but half of the
    // header; the text file has no such header at all.
    std::vector<BadFile> files = {
        {"sqlite2.db", std::string("** This file contains an SQLite 2.1 database **\0", 48) +
                           std::string(1000, '\x01')},
        {"text.db", "winport=com1\nbaudrate=9600\n"},
        {"truncated.db", db.substr(0, 50)},
        {"corrupt.db", corrupt},
    };
    for (const auto& bad : files) {
        std::string f = dir.file(bad.name);
        WriteFileBytes(f, bad.bytes);
        SetupRecord r;
        EXPECT_FALSE(LoadSettingsFile(f, r)) << bad.name;
        ExpectStoredFieldsEqual(r, SetupRecord());
        EXPECT_FALSE(SaveSettingsFile(f, Changed())) << bad.name;
        EXPECT_EQ(ReadFileBytes(f), bad.bytes) << bad.name;
        // A save that got as far as starting a transaction could leave a journal beside the file.
        // Its absence shows that the refusal came before that or was tidied up.
        struct stat st;
        EXPECT_NE(stat((f + "-journal").c_str(), &st), 0) << bad.name;
    }
}

TEST(SettingsStore, ReadOnlyFileLoadsAndSaveLeavesItUnchanged)
{
    TempDir dir;
    std::string f = dir.file("ro.db");
    ASSERT_TRUE(CreateSettingsFile(f, Changed()));
    ASSERT_EQ(chmod(f.c_str(), 0444), 0);
    std::string before = ReadFileBytes(f);
    SetupRecord r;
    EXPECT_TRUE(LoadSettingsFile(f, r));
    ExpectStoredFieldsEqual(r, Changed());
    // The record offered differs from the stored one, so any byte that got through would show in
    // the comparison. Saving the same values again could hide a write.
    EXPECT_FALSE(SaveSettingsFile(f, SetupRecord()));
    EXPECT_EQ(ReadFileBytes(f), before);
}

TEST(SettingsStore, FileLockedByAnotherConnectionFailsInsteadOfHanging)
{
    TempDir dir;
    std::string f = dir.file("locked.db");
    ASSERT_TRUE(CreateSettingsFile(f, Changed()));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(f.c_str(), &holder), SQLITE_OK);
    // The lock is held by this very thread, so it cannot go away while the calls below run. They
    // have to give up by themselves; a store that waited without limit would stop the whole test
    // program here.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    SetupRecord r;
    EXPECT_FALSE(LoadSettingsFile(f, r));
    ExpectStoredFieldsEqual(r, SetupRecord());
    EXPECT_FALSE(SaveSettingsFile(f, SetupRecord()));
    sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // With the lock gone the same record loads in full, which shows that the two failures above
    // left neither the file nor later loads impaired.
    ASSERT_TRUE(LoadSettingsFile(f, r));
    ExpectStoredFieldsEqual(r, Changed());
}

TEST(SettingsStore, MissingFolderOrEmptyNameFails)
{
    SetupRecord r;
    // The folders on the way to the file are not created; the call just fails. An empty name has
    // to be refused explicitly, since SQLite takes it as a request for a temporary database and
    // would open it without complaint.
    EXPECT_FALSE(CreateSettingsFile("/nonexistent-dir/x/vantri.db", r));
    EXPECT_FALSE(CreateSettingsFile("", r));
    EXPECT_FALSE(LoadSettingsFile("", r));
}

/// A file the load cannot read for a reason that may pass or that a save cannot mend.
struct UnsaveableCase {
    const char* name;
    /// Spoils the good file; may return what holds it until the window closes.
    std::function<std::unique_ptr<Hold>(const std::string& file)> spoil;
    // What the load returns, which is not the same as whether saving is allowed: the read-only
    // file loads completely and is still not to be saved. All the other cases fail to load.
    bool loads;
    const char* reason;
};

// Walks through one session per case: a good file is spoiled, loaded, set free and then closed
// under the condition save_allowed. The guard matters most for the two locks, because by the time
// of closing they are gone and a save would succeed, writing the defaults over the stored
// settings.
TEST(SettingsStore, CloseSavesNothingOverAFileTheLoadCouldNotTrust)
{
    const UnsaveableCase cases[] = {
        {"two rows",
         [](const std::string& f) {
             // Copies the single row, which gives two identical ones. Even then the store does not
             // pick one of them.
             RawExec(f, "INSERT INTO setup SELECT * FROM setup;");
             return std::unique_ptr<Hold>();
         },
         false, "the table has 2 rows"},
        {"no row",
         [](const std::string& f) {
             RawExec(f, "DELETE FROM setup;");
             return std::unique_ptr<Hold>();
         },
         false, "the table has no row"},
        {"no table",
         [](const std::string& f) {
             RawExec(f, "DROP TABLE setup;");
             return std::unique_ptr<Hold>();
         },
         false, "the file has no settings table"},
        {"locked by another connection",
         [](const std::string& f) { return std::unique_ptr<Hold>(new ConnectionLock(f)); }, false,
         "the file is locked by another program"},
        {"locked by another process",
         [](const std::string& f) { return std::unique_ptr<Hold>(new ProcessLock(f)); }, false,
         "the file is locked by another program"},
        {"not a database",
         [](const std::string& f) {
             WriteFileBytes(f, std::string("winport=/dev/ttyUSB7\nbaudrate=115200\n"));
             return std::unique_ptr<Hold>();
         },
         false, "file is not a database"},
        {"read-only",
         [](const std::string& f) {
             EXPECT_EQ(chmod(f.c_str(), 0444), 0);
             return std::unique_ptr<Hold>();
         },
         true, "the file is read-only"},
    };
    for (const UnsaveableCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string f = dir.file("vantri.db");
        ASSERT_TRUE(CreateSettingsFile(f, Changed()));
        // The holder has to live across the load and go before the close, so the case hands it
        // back instead of keeping it in the lambda. Cases that hold nothing return an empty
        // pointer, for which the reset below does nothing.
        std::unique_ptr<Hold> hold = c.spoil(f);
        const std::string before = ReadFileBytes(f);

        // Start: load what can be loaded.
        SetupRecord r;
        LoadReport report;
        EXPECT_EQ(LoadSettingsFile(f, r, &report), c.loads);
        // No case allows a save, not even the one that loads. The reason is compared word for
        // word, since it is the text that tells a user why the settings will not be kept.
        EXPECT_FALSE(report.save_allowed);
        EXPECT_EQ(report.reason, c.reason);

        // The other program lets go while the window is open; then the window closes.
        hold.reset();
        if (report.save_allowed)
            SaveSettingsFile(f, r);
        EXPECT_TRUE(ReadFileBytes(f) == before) << "the file was written";
    }
}

// Plays the same story from the user's side: the file says /dev/ttyUSB7 at 115200, a locked start
// leaves com1 at 19200 in the record, and closing must not put those defaults into the file.
TEST(SettingsStore, FileLockedAtStartKeepsItsValuesAfterTheLockGoes)
{
    TempDir dir;
    std::string f = dir.file("vantri.db");
    SetupRecord stored;
    stored.winport = "/dev/ttyUSB7";
    stored.serial.baudrate = 115200;
    ASSERT_TRUE(CreateSettingsFile(f, stored));
    LoadReport report;
    SetupRecord r;
    {
        // The block ends the child process and its lock before the lines below, so the later save
        // would be possible if the report allowed it.
        ProcessLock lock(f);
        EXPECT_FALSE(LoadSettingsFile(f, r, &report));
    }
    EXPECT_EQ(r.winport, "com1"); // the defaults stay in force for the session
    if (report.save_allowed)
        SaveSettingsFile(f, r);
    SetupRecord after;
    ASSERT_TRUE(LoadSettingsFile(f, after));
    EXPECT_EQ(after.winport, "/dev/ttyUSB7");
    EXPECT_EQ(after.serial.baudrate, 115200);
}

TEST(SettingsStore, VanishedFileIsNeverMadeAgain)
{
    TempDir dir;
    std::string f = dir.file("vantri.db");
    ASSERT_TRUE(CreateSettingsFile(f, Changed()));
    SetupRecord r;
    ASSERT_TRUE(LoadSettingsFile(f, r));
    ASSERT_EQ(unlink(f.c_str()), 0);

    std::string error;
    // sqlite3_open creates a missing file by default, so both the save and the load must open in a
    // way that does not. Otherwise a file deleted during the session would come back, and a
    // mistyped path would become an empty database.
    EXPECT_FALSE(SaveSettingsFile(f, r, &error));
    EXPECT_EQ(error, "the file does not exist");
    EXPECT_FALSE(Exists(f));

    LoadReport report;
    EXPECT_FALSE(LoadSettingsFile(f, r, &report));
    EXPECT_FALSE(report.save_allowed);
    EXPECT_EQ(report.reason, "the file does not exist");
    EXPECT_FALSE(Exists(f));
    EXPECT_FALSE(Exists(f + "-journal"));
}

// An UPDATE that matches no row is a success for SQLite. The store has to find out that nothing
// was stored, or the user would be told that settings were saved when they were not. The count at
// the end shows that the missing row was not inserted instead.
TEST(SettingsStore, SaveThatChangesNoRowFails)
{
    TempDir dir;
    std::string f = dir.file("empty-table.db");
    RawExec(f, setup_table_sql);
    std::string error;
    EXPECT_FALSE(SaveSettingsFile(f, Changed(), &error));
    EXPECT_EQ(error, "the table has no row");
    EXPECT_EQ(RawQuery(f, "SELECT count(*) FROM setup;"), (std::vector<std::string>{"0"}));
}

TEST(SettingsStore, CreateOverASettingsFileChangesNothing)
{
    TempDir dir;
    std::string f = dir.file("vantri.db");
    ASSERT_TRUE(CreateSettingsFile(f, Changed()));
    const std::string before = ReadFileBytes(f);
    std::string error;
    // The record offered is the default one, so writing over the file would lose the stored
    // settings and change the bytes compared below.
    EXPECT_FALSE(CreateSettingsFile(f, SetupRecord(), &error));
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(f), before);
}

/// Database files on this "disk" cannot grow past a size, as when the disk is full.
/// The layer over SQLite's own file system is the default while the object lives.
class FullDisk {
public:
    explicit FullDisk(sqlite3_int64 room)
    {
        // SQLite calls the methods below through plain function pointers that carry no object, so
        // the limit, the real file system and the method table are static. They are shared by all
        // objects of this class, and therefore only one FullDisk may live at a time.
        limit = room;
        real = sqlite3_vfs_find(nullptr);
        // Starts from a copy, so that deleting files, checking whether they exist, making full
        // paths and the rest go straight to the real functions. Only the name, the size of a file
        // object and the opening are replaced.
        vfs = *real;
        vfs.zName = "vantri-full-disk";
        // SQLite allocates this many bytes for each open file and passes them to xOpen. They must
        // hold our File and the real object behind it; with the real size alone the real file
        // system would write past the end.
        vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
        vfs.xOpen = &Open;
        methods = {};
        // Version 1 of the method table ends before the calls for shared memory and mapped files.
        // SQLite does not ask for those then, and they can stay null.
        methods.iVersion = 1;
        methods.xClose = [](sqlite3_file* f) {
            int rc = Real(f)->pMethods->xClose(Real(f));
            return rc;
        };
        methods.xRead = [](sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
            return Real(f)->pMethods->xRead(Real(f), buf, n, at);
        };
        // Limits the database file alone; journals are written without limit. A write may end
        // exactly at the limit: with room for 8192 bytes, 4096 bytes at 4096 pass and anything at
        // 8192 is refused. The refused write stores nothing, so the file does not grow.
        methods.xWrite = [](sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
            if (reinterpret_cast<File*>(f)->main_db && at + n > limit)
                return SQLITE_FULL;
            return Real(f)->pMethods->xWrite(Real(f), buf, n, at);
        };
        methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return Real(f)->pMethods->xTruncate(Real(f), size);
        };
        methods.xSync = [](sqlite3_file* f, int flags) {
            return Real(f)->pMethods->xSync(Real(f), flags);
        };
        methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return Real(f)->pMethods->xFileSize(Real(f), size);
        };
        methods.xLock = [](sqlite3_file* f, int level) {
            return Real(f)->pMethods->xLock(Real(f), level);
        };
        methods.xUnlock = [](sqlite3_file* f, int level) {
            return Real(f)->pMethods->xUnlock(Real(f), level);
        };
        methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
        };
        methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return Real(f)->pMethods->xFileControl(Real(f), op, arg);
        };
        methods.xSectorSize = [](sqlite3_file* f) {
            return Real(f)->pMethods->xSectorSize(Real(f));
        };
        methods.xDeviceCharacteristics = [](sqlite3_file* f) {
            return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
        };
        // The 1 makes this the default file system, so the store uses it without knowing: it opens
        // its files as usual. SQLite keeps the pointer to vfs, so the object must stay where it is
        // until it is unregistered.
        EXPECT_EQ(sqlite3_vfs_register(&vfs, 1), SQLITE_OK);
    }
    // With this layer removed, the real file system becomes the default again. Connections opened
    // through it must be closed before that, since their files still use the static method table.
    ~FullDisk() { sqlite3_vfs_unregister(&vfs); }

private:
    struct File {
        // Has to be the first member: SQLite knows the object as a sqlite3_file, and the casts to
        // File rely on both starting at the same address.
        sqlite3_file base;
        bool main_db;
    };
    /// The real file lives right behind ours.
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<File*>(f) + 1); }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags)
    {
        auto* file = reinterpret_cast<File*>(f);
        // SQLite calls xClose after a failed open if pMethods is set. It is therefore cleared
        // first and filled in only once the real file is open, so that our xClose does not run on
        // a file that was not opened.
        file->base.pMethods = nullptr;
        file->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
        // The real function gets its own vfs object and its own part of the memory, not ours. The
        // flags tell the main database from journals and temporary files, and that has been noted
        // in main_db above for the write limit.
        int rc = real->xOpen(real, name, Real(f), flags, out_flags);
        if (rc != SQLITE_OK) {
            // The same rule applies one level down: if the real open failed but left its methods
            // set, its file wants closing. SQLite cannot do that, as it sees only our empty
            // pMethods.
            if (Real(f)->pMethods)
                Real(f)->pMethods->xClose(Real(f));
            return rc;
        }
        file->base.pMethods = &methods;
        return SQLITE_OK;
    }

    static sqlite3_vfs* real;
    static sqlite3_int64 limit;
    static sqlite3_io_methods methods;
    sqlite3_vfs vfs;
};
sqlite3_vfs* FullDisk::real = nullptr;
sqlite3_int64 FullDisk::limit = 0;
sqlite3_io_methods FullDisk::methods;

TEST(SettingsStore, CreateThatFailsHalfWayLeavesNoTableWithoutItsRow)
{
    TempDir dir;
    // Room for the empty table, not for a row that needs a page of its own.
    const std::string probe = dir.file("probe.db");
    RawExec(probe, setup_table_sql);
    // The size of a database with the empty table is the limit. A port name three times as long
    // cannot fit into that, so creating the table succeeds and inserting the row fails, which is
    // the half-way point wanted here. Measuring it keeps the test independent of the page size.
    const auto room = static_cast<sqlite3_int64>(ReadFileBytes(probe).size());
    ASSERT_GT(room, 0);
    SetupRecord r;
    r.winport = std::string(3 * room, 'p');

    const std::string fresh = dir.file("fresh.db");
    const std::string empty = dir.file("empty.db"); // left behind empty by an older version
    WriteFileBytes(empty, "");
    {
        // The block limits the full disk to the two calls. The first makes its file itself and has
        // to remove it again; the second finds an empty file and may not delete it, as it was
        // there before.
        FullDisk disk(room);
        std::string error;
        EXPECT_FALSE(CreateSettingsFile(fresh, r, &error));
        EXPECT_EQ(error, "database or disk is full");
        EXPECT_FALSE(CreateSettingsFile(empty, r, &error));
    }
    // The file this call made is gone; the file that was there is as it was.
    EXPECT_FALSE(Exists(fresh));
    EXPECT_FALSE(Exists(fresh + "-journal"));
    EXPECT_EQ(ReadFileBytes(empty).size(), 0u);
    // A file without any bytes is a valid empty database for SQLite, so it can be queried; no
    // entry in its schema means that the table was rolled back along with the row.
    EXPECT_EQ(RawQuery(empty, "SELECT count(*) FROM sqlite_master;"),
              (std::vector<std::string>{"0"}));
    EXPECT_FALSE(Exists(empty + "-journal"));

    // With room on the disk the same record is stored whole.
    ASSERT_TRUE(CreateSettingsFile(empty, r));
    SetupRecord read;
    ASSERT_TRUE(LoadSettingsFile(empty, read));
    EXPECT_EQ(read.winport, r.winport);
}

/// A settings file exactly as the program wrote it before it had macros.
std::string FileWithoutMacros()
{
    // Finds the data folder beside this source file. The path is the one given to the compiler, so
    // the source tree has to be reachable under it when the test runs; a relative path depends on
    // the working folder.
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/data/settings_without_macros.db";
}

TEST(MacroStore, FileWithoutTheTableLoadsAndGetsItOnSave)
{
    TempDir dir;
    const std::string f = dir.file("vantri.db");
    // Works on a copy, because the test saves into the file and the stored sample has to stay in
    // its old format for the next run. The assertion below checks that it really has no macro
    // table.
    WriteFileBytes(f, ReadFileBytes(FileWithoutMacros()));
    ASSERT_EQ(RawQuery(f, "SELECT count(*) FROM sqlite_master WHERE name='macros';"),
              (std::vector<std::string>{"0"}));
    const std::vector<std::string> setup_before = RawQuery(f, "SELECT * FROM setup;");

    SetupRecord r;
    r.macros[2] = {"kept", "as it was"}; // a file without macros changes none
    LoadReport report;
    ASSERT_TRUE(LoadSettingsFile(f, r, &report));
    EXPECT_TRUE(report.save_allowed);
    EXPECT_EQ(report.reason, "");
    EXPECT_EQ(r.height, 600);
    EXPECT_EQ(r.macros[2].text, "as it was");

    // Saved once: the table is there with the used slots, the old table as it was.
    SetupRecord saved = r;
    saved.macros[0] = {"Reset", "*RST"};
    ASSERT_TRUE(SaveSettingsFile(f, saved));
    // The old columns as they were; the columns added since follow them.
    const std::vector<std::string> setup_after = RawQuery(f, "SELECT * FROM setup;");
    // The old file has thirty columns in one row, and a save adds the eleven newer ones: 41 cells.
    // The comparison of the first thirty shows that their values and places were kept.
    ASSERT_EQ(setup_after.size(), setup_before.size() + 11);
    EXPECT_EQ(std::vector<std::string>(setup_after.begin(),
                                       setup_after.begin() + setup_before.size()),
              setup_before);
    EXPECT_EQ(RawQuery(f, "SELECT reconnect, joincrlf, timestamps, connpage FROM setup;"),
              (std::vector<std::string>{"0", "0", "0", "0"}));
    // Slots 0 and 2 of the record appear as 1 and 3. The seven unused slots get no rows, so the
    // table holds used macros and not a fixed nine.
    EXPECT_EQ(RawQuery(f, "SELECT slot, name, command FROM macros ORDER BY slot;"),
              (std::vector<std::string>{"1", "Reset", "*RST", "3", "kept", "as it was"}));
    SetupRecord read;
    ASSERT_TRUE(LoadSettingsFile(f, read));
    ExpectStoredFieldsEqual(read, saved);
}

TEST(MacroStore, OddContentsAreStoredByteForByte)
{
    // One entry for each slot, with quotes, line breaks, dollar escapes, printf-like marks, UTF-8,
    // backslashes and long text. The escapes must be stored as typed, since they are decoded when
    // a macro is sent. A macro with a name and no text counts as used, so eight of the nine go
    // into the table.
    const Macro odd[kMacroCount] = {
        {"quote ' and \"double\"", "it's'; DROP TABLE setup; --"},
        {"two\nlines", "first\r\nsecond\n"},
        {"", "$FF$00$$ at the end $"},
        {"no text", ""},
        {"%s %d %Q", "%n%n%n"},
        {"\xC2\xB5 \xC3\xBF \xE2\x82\xAC", "\xC3\xBF as a character"},
        {"back\\slash", "\\"},
        {std::string(300, 'n'), std::string(5000, 't')},
        {"", ""}, // unused
    };
    TempDir dir;
    const std::string created = dir.file("created.db");
    const std::string saved = dir.file("saved.db");
    SetupRecord r;
    std::copy(std::begin(odd), std::end(odd), r.macros);
    ASSERT_TRUE(CreateSettingsFile(created, r));
    ASSERT_TRUE(CreateSettingsFile(saved, SetupRecord()));
    // The record takes two ways into a file, through creating and through saving over defaults.
    // Both files then go through the same checks, as the two ways could treat text differently.
    ASSERT_TRUE(SaveSettingsFile(saved, r));
    for (const std::string& f : {created, saved}) {
        SCOPED_TRACE(f);
        SetupRecord read;
        ASSERT_TRUE(LoadSettingsFile(f, read));
        ExpectMacrosEqual(read, r);
        EXPECT_EQ(RawQuery(f, "SELECT count(*), typeof(command) FROM macros WHERE slot=1;"),
                  (std::vector<std::string>{"1", "text"}));
        EXPECT_EQ(RawQuery(f, "SELECT count(*) FROM macros;"), (std::vector<std::string>{"8"}));
        EXPECT_EQ(RawQuery(f, "SELECT count(*) FROM setup;"), (std::vector<std::string>{"1"}));
    }
}

TEST(MacroStore, ClearedSlotLeavesTheFile)
{
    TempDir dir;
    const std::string f = dir.file("vantri.db");
    SetupRecord r = Changed();
    ASSERT_TRUE(CreateSettingsFile(f, r));
    // Clearing a slot has to delete its row. Of the rows 1, 5 and 9 made from Changed() the last
    // two remain; a save that only wrote the used slots would leave the old macro 1 in the file.
    r.macros[0] = Macro();
    ASSERT_TRUE(SaveSettingsFile(f, r));
    EXPECT_EQ(RawQuery(f, "SELECT slot FROM macros ORDER BY slot;"),
              (std::vector<std::string>{"5", "9"}));
    SetupRecord read;
    // Here the table exists, so a slot without a row means an unused macro and the stale entry is
    // wiped. This differs from a file without any macro table, which leaves the macros of the
    // record alone.
    read.macros[0] = {"stale", "stale"};
    ASSERT_TRUE(LoadSettingsFile(f, read));
    EXPECT_FALSE(read.macros[0].IsUsed());

    // With every slot cleared the table is empty, and that is no fault.
    ASSERT_TRUE(SaveSettingsFile(f, SetupRecord()));
    EXPECT_EQ(RawQuery(f, "SELECT count(*) FROM macros;"), (std::vector<std::string>{"0"}));
    read.macros[8] = {"stale", "stale"};
    LoadReport report;
    ASSERT_TRUE(LoadSettingsFile(f, read, &report));
    EXPECT_EQ(report.reason, "");
    EXPECT_FALSE(read.macros[8].IsUsed());
}

// Slots outside 1 to 9 are passed over and must not be used as an index. In slot 2 the NULL name
// becomes empty and the number 42 the text "42". Slot 5, with both cells NULL, counts as unused.
TEST(MacroStore, OddTablesNeitherStopTheLoadNorLoseTheRest)
{
    TempDir dir;
    const std::string f = dir.file("vantri.db");
    ASSERT_TRUE(CreateSettingsFile(f, Changed()));
    // Rows outside the slots, NULLs and numbers, as another tool might leave them.
    RawExec(f, "INSERT INTO macros VALUES (0, 'zero', 'x', 1); INSERT INTO macros VALUES (10, 'ten', 'x', 1);"
               "INSERT INTO macros VALUES (-3, 'neg', 'x', 1); INSERT INTO macros VALUES (2, NULL, 42, NULL);"
               "UPDATE macros SET name=NULL, command=NULL WHERE slot=5;");
    SetupRecord read;
    ASSERT_TRUE(LoadSettingsFile(f, read));
    EXPECT_EQ(read.macros[0].name, "Identify");
    EXPECT_EQ(read.macros[1].name, "");
    EXPECT_EQ(read.macros[1].text, "42");
    EXPECT_FALSE(read.macros[4].IsUsed());
    EXPECT_EQ(read.macros[8].text, "line one\nline two");

    // A table of the same name that is not ours: the record keeps its macros, the load
    // says so, and a save leaves that table alone.
    RawExec(f, "DROP TABLE macros; CREATE TABLE macros (id integer, payload blob);"
               "INSERT INTO macros VALUES (1, x'00FF');");
    SetupRecord other;
    other.macros[3] = {"mine", "mine"};
    LoadReport report;
    // The load succeeds and allows saving, yet reason is not empty: it serves here as a warning
    // about one part. Reading the reason as a sign of failure would be wrong; save_allowed
    // decides.
    EXPECT_TRUE(LoadSettingsFile(f, other, &report));
    EXPECT_TRUE(report.save_allowed);
    EXPECT_NE(report.reason.find("the macros cannot be read"), std::string::npos) << report.reason;
    EXPECT_EQ(other.macros[3].text, "mine");
    std::string error;
    EXPECT_FALSE(SaveSettingsFile(f, other, &error));
    EXPECT_NE(error.find("macros"), std::string::npos) << error;
    EXPECT_EQ(RawQuery(f, "SELECT id, hex(payload) FROM macros;"),
              (std::vector<std::string>{"1", "00FF"}));
}

TEST(MacroStore, PollingIntervalsRoundTripAndOddCellsAreKeptInRange)
{
    TempDir dir;
    const std::string f = dir.file("vantri.db");
    SetupRecord r;
    r.macros[0] = {"Volts", "MEAS?", 500};
    r.macros[1] = {"", "*IDN?", 0};
    // The largest interval the store keeps; it appears in the file as 86400000. The round trip
    // shows that the upper limit itself is still accepted.
    r.macros[8] = {"", "READ?", kMacroEveryMax};
    ASSERT_TRUE(CreateSettingsFile(f, r));
    EXPECT_EQ(RawQuery(f, "SELECT slot, every FROM macros ORDER BY slot;"),
              (std::vector<std::string>{"1", "500", "2", "0", "9", "86400000"}));
    SetupRecord read;
    ASSERT_TRUE(LoadSettingsFile(f, read));
    ExpectMacrosEqual(read, r);

    // What another tool might leave in the column.
    const struct {
        const char* cell;
        int every;
    } cells[] = {
        {"NULL", 0}, {"-20", 0}, {"'250'", 250}, {"'abc'", 0}, {"99999999999", kMacroEveryMax},
    };
    for (const auto& c : cells) {
        // The update touches slot 1 alone. Text with digits is read as a number, negative and
        // missing values mean 0, and 99999999999 is held to kMacroEveryMax. The command is checked
        // each time too, so an odd interval does not cost the macro.
        RawExec(f, std::string("UPDATE macros SET every=") + c.cell + " WHERE slot=1;");
        SetupRecord odd;
        ASSERT_TRUE(LoadSettingsFile(f, odd)) << c.cell;
        EXPECT_EQ(odd.macros[0].every, c.every) << c.cell;
        EXPECT_EQ(odd.macros[0].text, "MEAS?") << c.cell;
    }
}

TEST(MacroStore, MacrosOfAnOlderVersionPollNotAndGetTheIntervalColumnOnSave)
{
    TempDir dir;
    const std::string f = dir.file("vantri.db");
    ASSERT_TRUE(CreateSettingsFile(f, SetupRecord()));
    // The macro table as the version before intervals made it.
    RawExec(f, "DROP TABLE macros; CREATE TABLE macros (slot integer PRIMARY KEY, name text, "
               "command text); INSERT INTO macros VALUES (1, 'Volts', 'MEAS?');");
    SetupRecord r;
    // With a macro table that lacks the column, the interval becomes 0 and does not keep the 700
    // from the record. Otherwise a macro from the file could be sent over and over at an interval
    // that belonged to another one.
    r.macros[0].every = 700; // whatever the record held: the file's macros are sent once
    ASSERT_TRUE(LoadSettingsFile(f, r));
    EXPECT_EQ(r.macros[0].text, "MEAS?");
    EXPECT_EQ(r.macros[0].every, 0);

    r.macros[0].every = 250;
    ASSERT_TRUE(SaveSettingsFile(f, r));
    // The new column goes to the end, so the three older ones keep their positions for a program
    // that reads them by number.
    EXPECT_EQ(RawQuery(f, "SELECT name FROM pragma_table_info('macros');"),
              (std::vector<std::string>{"slot", "name", "command", "every"}));
    // An older version reads its three columns as before, and what it writes (without the
    // interval) reads back as sent once.
    EXPECT_EQ(RawQuery(f, "SELECT slot, name, command FROM macros;"),
              (std::vector<std::string>{"1", "Volts", "MEAS?"}));
    // An INSERT that names three columns leaves the interval to its default. Whatever that cell
    // then holds, the load has to come out at 0.
    RawExec(f, "DELETE FROM macros; INSERT INTO macros (slot, name, command) "
               "VALUES (2, 'Old', 'READ?');");
    SetupRecord read;
    ASSERT_TRUE(LoadSettingsFile(f, read));
    EXPECT_EQ(read.macros[1].text, "READ?");
    EXPECT_EQ(read.macros[1].every, 0);
    EXPECT_FALSE(read.macros[0].IsUsed());
}

/// A further tab's record: the first with its own port, line and connection.
SetupRecord Tab(const SetupRecord& first, const std::string& port, int baudrate, bool connect)
{
    // Copies the whole first record, its macros and input lines included. A test that wants a tab
    // to have its own history must set or clear it afterwards.
    SetupRecord tab = first;
    tab.winport = port;
    tab.serial.baudrate = baudrate;
    tab.connect = connect;
    return tab;
}

TEST(TabStore, AnOlderFileIsOneTabAndStaysAsOlderProgramsMadeIt)
{
    TempDir dir;
    const std::string f = dir.file("vantri.db");
    ASSERT_TRUE(CreateSettingsFile(f, Changed()));
    // The list starts with one entry, so the empty result shows that the load clears it. A file
    // without a tab table is a success with no further tabs, not an error.
    std::vector<SetupRecord> tabs{Changed()};
    std::string why;
    EXPECT_TRUE(LoadTabSettings(f, Changed(), tabs, &why)) << why;
    EXPECT_TRUE(tabs.empty());

    // Saves without further tabs make no table: the file stays one of one tab.
    ASSERT_TRUE(SaveSettingsFile(f, Changed()));
    // Both forms of the save are covered, the one without a list of tabs and the one with an empty
    // list. Neither may create the table.
    ASSERT_TRUE(SaveSettingsFile(f, Changed(), std::vector<SetupRecord>()));
    EXPECT_EQ(RawQuery(f, "SELECT count(*) FROM sqlite_master WHERE name = 'tabs';"),
              std::vector<std::string>{"0"});
}

TEST(TabStore, FurtherTabsRoundTripInTheirOrderBesideTheFirst)
{
    TempDir dir;
    const std::string f = dir.file("vantri.db");
    const SetupRecord first = Changed();
    ASSERT_TRUE(CreateSettingsFile(f, first));
    SetupRecord gpib = Tab(first, "/dev/ttyS0", 9600, false);
    gpib.connpage = 1;
    gpib.gpib.adr1 = 22;
    gpib.gpib.adapterPort = "socket://it's:1234";
    // Further tabs get the positions 2, 3 and 4, because the first tab is the settings row and
    // counts as 1. The three differ in port, rate and connection, so a swap of two rows would be
    // noticed.
    const std::vector<SetupRecord> saved = {Tab(first, "/dev/ttyUSB1", 19200, true), gpib,
                                            Tab(first, "rfc2217://host:2000", 115200, true)};
    std::string error;
    ASSERT_TRUE(SaveSettingsFile(f, first, saved, &error)) << error;

    // The first tab is the settings row, as older programs read it.
    SetupRecord loaded;
    ASSERT_TRUE(LoadSettingsFile(f, loaded));
    ExpectStoredFieldsEqual(loaded, first);
    EXPECT_EQ(RawQuery(f, "SELECT position, winport, baudrate FROM tabs ORDER BY position;"),
              (std::vector<std::string>{"2", "/dev/ttyUSB1", "19200", "3", "/dev/ttyS0", "9600",
                                        "4", "rfc2217://host:2000", "115200"}));

    std::vector<SetupRecord> tabs;
    ASSERT_TRUE(LoadTabSettings(f, loaded, tabs, &error)) << error;
    ASSERT_EQ(tabs.size(), saved.size());
    for (size_t i = 0; i < tabs.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectStoredFieldsEqual(tabs[i], saved[i]);
    }
    EXPECT_EQ(tabs[1].connpage, 1);
    // What all tabs share (the macros) comes from the first.
    SetupRecord shared = loaded;
    // The macro is changed in the record passed in and not in the file. It still appears in each
    // tab, which shows that the load starts a tab from that record and then fills in the row. The
    // unchanged size shows that the list is replaced and not added to.
    shared.macros[2] = {"shared", "*RST"};
    ASSERT_TRUE(LoadTabSettings(f, shared, tabs, &error)) << error;
    ASSERT_EQ(tabs.size(), saved.size());
    for (const SetupRecord& tab : tabs)
        EXPECT_EQ(tab.macros[2].text, "*RST");
    EXPECT_EQ(tabs[1].gpib.adapterPort, "socket://it's:1234");

    // Fewer tabs at the next close: the table holds those only.
    ASSERT_TRUE(SaveSettingsFile(f, first, {saved[2]}, &error)) << error;
    ASSERT_TRUE(LoadTabSettings(f, first, tabs, &error)) << error;
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].winport, "rfc2217://host:2000");
}

TEST(TabStore, RowsAreReadInTheOrderOfTheirPositionsAndMissingColumnsKeepTheFirstTabs)
{
    TempDir dir;
    const std::string f = dir.file("vantri.db");
    const SetupRecord first = Changed();
    ASSERT_TRUE(CreateSettingsFile(f, first));
    // As another program (or a hand) may have written it: a few columns, out of order.
    RawExec(f, "CREATE TABLE tabs (position integer, winport text, connect integer);"
               "INSERT INTO tabs VALUES (4, '/dev/four', 1);"
               "INSERT INTO tabs VALUES (2, '/dev/two', 0);"
               "INSERT INTO tabs VALUES (3, NULL, 'x');");
    // The rows were inserted as 4, 2, 3 and have to come out as 2, 3, 4. Row 3 has no port and
    // takes the first tab's, and its 'x' for connect reads as 0. The baud rate has no column here
    // at all, so the three tabs share the first tab's.
    std::vector<SetupRecord> tabs;
    std::string why;
    ASSERT_TRUE(LoadTabSettings(f, first, tabs, &why)) << why;
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0].winport, "/dev/two");
    EXPECT_EQ(tabs[1].winport, first.winport); // NULL keeps the first tab's
    EXPECT_EQ(tabs[2].winport, "/dev/four");
    EXPECT_FALSE(tabs[0].connect);
    EXPECT_FALSE(tabs[1].connect); // no number
    EXPECT_TRUE(tabs[2].connect);
    EXPECT_EQ(tabs[2].serial.baudrate, first.serial.baudrate);

    // A save gives the table the columns it lacks.
    std::string error;
    // The table had three columns, so the save has to add the others before it can write the rows.
    // The values inherited from the first tab are now stored in each row.
    ASSERT_TRUE(SaveSettingsFile(f, first, tabs, &error)) << error;
    EXPECT_EQ(RawQuery(f, "SELECT winport, baudrate FROM tabs ORDER BY position;"),
              (std::vector<std::string>{"/dev/two", std::to_string(first.serial.baudrate),
                                        first.winport, std::to_string(first.serial.baudrate),
                                        "/dev/four", std::to_string(first.serial.baudrate)}));
}

TEST(TabStore, ATabTableThatCannotBeReadKeepsTheRestAndIsLeftAlone)
{
    struct Case {
        const char* what;
        const char* sql;
        const char* kept; ///< a query on what the file holds after a save
        std::vector<std::string> expected;
    } const cases[] = {
        {"a view", "CREATE VIEW tabs AS SELECT 2 AS position, '/dev/evil' AS winport;",
         "SELECT type FROM sqlite_master WHERE name = 'tabs';", {"view"}},
        {"no position", "CREATE TABLE tabs (winport text); INSERT INTO tabs VALUES ('/dev/x');",
         "SELECT winport FROM tabs;", {"/dev/x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string f = dir.file("vantri.db");
        const SetupRecord first = Changed();
        ASSERT_TRUE(CreateSettingsFile(f, first));
        RawExec(f, c.sql);

        std::vector<SetupRecord> tabs{first};
        std::string why;
        // The two tables fail for different reasons, one being a view and the other lacking the
        // column that gives the order. Both must empty the list, so that the caller does not go on
        // with tabs left from before.
        EXPECT_FALSE(LoadTabSettings(f, first, tabs, &why));
        EXPECT_TRUE(tabs.empty());
        EXPECT_NE(why.find("the tabs cannot be read"), std::string::npos) << why;
        // The rest of the file loads and may be saved.
        SetupRecord loaded;
        LoadReport report;
        ASSERT_TRUE(LoadSettingsFile(f, loaded, &report)) << report.reason;
        EXPECT_TRUE(report.save_allowed);
        ExpectStoredFieldsEqual(loaded, first);

        // A save with tabs writes the rest and leaves that table as it was.
        SetupRecord changed = loaded;
        changed.serial.baudrate = 600;
        std::string error;
        // The call returns false because the tabs had no place to go, but the rest has been
        // written: the rate 600 is in the file afterwards. False from a save with tabs therefore
        // does not mean that nothing was saved.
        EXPECT_FALSE(SaveSettingsFile(f, changed, {Tab(first, "/dev/new", 1200, true)}, &error));
        EXPECT_NE(error.find("the tabs were not saved"), std::string::npos) << error;
        EXPECT_EQ(RawQuery(f, c.kept), c.expected);
        ASSERT_TRUE(LoadSettingsFile(f, loaded));
        EXPECT_EQ(loaded.serial.baudrate, 600);
    }
}

/// Two MiB of text: more than the store reads of one value.
const char* const oversize_text = "hex(zeroblob(1048576))";

/// Every row of a table and how it is made, as they are on disk.
std::vector<std::string> TableOnDisk(const std::string& file, const std::string& table)
{
    // Puts the CREATE statement first and all cells after it, in rowid order. Comparing two such
    // lists shows changed rows as well as added columns. The table must be an ordinary one, as a
    // view has no rowid to sort by.
    std::vector<std::string> cells =
        RawQuery(file, "SELECT sql FROM sqlite_master WHERE name = '" + table + "';");
    for (const std::string& cell : RawQuery(file, "SELECT * FROM " + table + " ORDER BY rowid;"))
        cells.push_back(cell);
    return cells;
}

/// A file with the first tab, two further tabs, macros and the input lines of each tab.
void StoreThreeTabs(const std::string& f)
{
    SetupRecord first = Changed();
    ASSERT_TRUE(CreateSettingsFile(f, first));
    // The file is created first and the input lines are added for the save, which stores them
    // under tab 1, 2 and 3. The tests that spoil single lines look for 'MEAS?' in tab 1 and '*RST'
    // in tab 3.
    first.history = {"*IDN?", "MEAS?"};
    SetupRecord second = Tab(first, "/dev/ttyUSB1", 19200, true);
    second.history = {"READ?"};
    SetupRecord third = Tab(first, "/dev/ttyUSB2", 4800, false);
    third.history = {"SYST:ERR?", "*RST"};
    std::string error;
    ASSERT_TRUE(SaveSettingsFile(f, first, {second, third}, &error)) << error;
}

/// Loads as the window's start does, changes every part, saves as its close does.
struct Session {
    // The calls go in the order Load, Change, save. The same report passes through both loads and
    // then to the save in report.kept, which tells the save which parts of the file it must not
    // touch.
    SetupRecord first;
    std::vector<SetupRecord> tabs;
    LoadReport report;
    bool tabs_read = false;
    std::string why;

    void Load(const std::string& f)
    {
        ASSERT_TRUE(LoadSettingsFile(f, first, &report)) << report.reason;
        ASSERT_TRUE(report.save_allowed);
        // A load of the first tab alone leaves kept.tabs set. Passing the report on here lets a
        // successful read of the tabs clear it, after which the save may rewrite them.
        tabs_read = LoadTabSettings(f, first, tabs, &why, &report);
    }
    void Change()
    {
        first.serial.baudrate = 600;
        first.macros[1] = {"new", "NEW?"};
        first.history.push_back("new line");
        // If the tabs could not be read the list is empty and this loop changes nothing; the
        // checks after the save allow for that.
        for (SetupRecord& tab : tabs) {
            tab.winport = "/dev/changed";
            tab.history.push_back("new line");
        }
    }
};

TEST(KeptParts, APartThatCannotBeReadIsKeptAsItIsAndTheRestIsSaved)
{
    const std::string big = oversize_text;
    struct Case {
        const char* what;
        std::string sql;
        const char* table; ///< the table kept
        // The three flags stand for tabs, macros and history, in this order, so {false, true,
        // false} expects the macros to be kept.
        KeptParts kept;
    } const cases[] = {
        {"an oversize port name in a tab row",
         "UPDATE tabs SET winport = " + big + " WHERE position = 3;", "tabs", {true, false, false}},
        {"a tab table without positions",
         "ALTER TABLE tabs DROP COLUMN position;", "tabs", {true, false, false}},
        {"an oversize macro command", "UPDATE macros SET command = " + big + " WHERE slot = 5;",
         "macros", {false, true, false}},
        {"a macro table of another program",
         "DROP TABLE macros; CREATE TABLE macros (id integer, payload blob);"
         "INSERT INTO macros VALUES (1, x'00FF');",
         "macros", {false, true, false}},
        {"an oversize input line of the first tab",
         "UPDATE history SET line = " + big + " WHERE tab = 1 AND line = 'MEAS?';", "history",
         {false, false, true}},
        {"an oversize input line of a further tab",
         "UPDATE history SET line = " + big + " WHERE tab = 3 AND line = '*RST';", "history",
         {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string f = dir.file("vantri.db");
        StoreThreeTabs(f);
        RawExec(f, c.sql);
        // Taken after the spoiling and before the load, so it holds the unreadable part in the
        // state in which it must be found again.
        const std::vector<std::string> before = TableOnDisk(f, c.table);

        Session session;
        session.Load(f);
        EXPECT_EQ(session.report.kept.tabs, c.kept.tabs);
        EXPECT_EQ(session.report.kept.macros, c.kept.macros);
        EXPECT_EQ(session.report.kept.history, c.kept.history);
        // Tabs that cannot be read are reported through the return value and why of the second
        // load. Macros and input lines are reported by the first load, in the reason of the
        // report, while the load still counts as a success.
        EXPECT_EQ(session.tabs_read, !c.kept.tabs);
        if (c.kept.tabs) {
            EXPECT_NE(session.why.find("the tabs cannot be read"), std::string::npos) << session.why;
        } else {
            ASSERT_EQ(session.tabs.size(), 2u);
            EXPECT_NE(session.report.reason.find("cannot be read"), std::string::npos);
            EXPECT_NE(session.report.reason.find("they are kept in the file as they are"),
                      std::string::npos)
                << session.report.reason;
        }
        session.Change();
        std::string error;
        // With kept passed in, leaving a part alone is what was asked for, so the save returns
        // true. Without it, the same unreadable macro table makes a save return false, as the test
        // of odd macro tables shows.
        EXPECT_TRUE(SaveSettingsFile(f, session.first, session.tabs, &error, session.report.kept))
            << error;

        // The part that could not be read is still there byte for byte ...
        EXPECT_TRUE(TableOnDisk(f, c.table) == before) << "the " << c.table << " were written";
        // ... and every other part was saved.
        EXPECT_EQ(RawQuery(f, "SELECT baudrate FROM setup;"), std::vector<std::string>{"600"});
        if (!c.kept.macros) {
            EXPECT_EQ(RawQuery(f, "SELECT command FROM macros WHERE slot = 2;"),
                      std::vector<std::string>{"NEW?"});
        }
        if (!c.kept.tabs) {
            EXPECT_EQ(RawQuery(f, "SELECT DISTINCT winport FROM tabs;"),
                      std::vector<std::string>{"/dev/changed"});
        }
        if (!c.kept.history) {
            // The new line is looked for in each tab that was loaded. When the tabs are kept the
            // session has just the first one, and the list of tabs with the line is 1; otherwise
            // it is 1, 2, 3.
            EXPECT_EQ(RawQuery(f, "SELECT tab FROM history WHERE line = 'new line' ORDER BY tab;"),
                      (c.kept.tabs ? std::vector<std::string>{"1"}
                                   : std::vector<std::string>{"1", "2", "3"}));
        }
        // A second start reads what was saved, and still keeps what it cannot read.
        Session again;
        // The report of the second start has the same flags as the first. The protection is worked
        // out from the file on each load and is not something the save had to remember.
        again.Load(f);
        EXPECT_EQ(again.first.serial.baudrate, 600);
        EXPECT_EQ(again.report.kept.tabs, c.kept.tabs);
        EXPECT_EQ(again.report.kept.macros, c.kept.macros);
        EXPECT_EQ(again.report.kept.history, c.kept.history);
    }
}

TEST(KeptParts, TabsThatWereNotReadAreNeitherDeletedNorWrittenOver)
{
    TempDir dir;
    const std::string f = dir.file("vantri.db");
    StoreThreeTabs(f);
    const std::vector<std::string> before = TableOnDisk(f, "tabs");
    const std::vector<std::string> lines_before =
        RawQuery(f, "SELECT tab, line FROM history WHERE tab > 1 ORDER BY rowid;");

    // Locked by another program between the two reads of the start.
    Session session;
    ASSERT_TRUE(LoadSettingsFile(f, session.first, &session.report));
    {
        // The lock sits between the two reads, so the first tab is known and the others are not.
        // After the block it is gone, and nothing but the kept flag stands between the save and
        // rows it has not seen.
        ConnectionLock lock(f);
        EXPECT_FALSE(LoadTabSettings(f, session.first, session.tabs, &session.why,
                                     &session.report));
    }
    EXPECT_NE(session.why.find("the file is locked by another program"), std::string::npos)
        << session.why;
    EXPECT_TRUE(session.report.kept.tabs);
    session.Change();
    std::string error;
    // The list of tabs is empty, which would normally mean that the further tabs were closed. The
    // flag gives it another meaning: unknown, so leave the rows and also the input lines of the
    // tabs above 1.
    EXPECT_TRUE(SaveSettingsFile(f, session.first, session.tabs, &error, session.report.kept))
        << error;
    EXPECT_TRUE(TableOnDisk(f, "tabs") == before);
    EXPECT_EQ(RawQuery(f, "SELECT tab, line FROM history WHERE tab > 1 ORDER BY rowid;"),
              lines_before);
    EXPECT_EQ(RawQuery(f, "SELECT baudrate FROM setup;"), std::vector<std::string>{"600"});

    // Tabs opened in that session have no place to go: the save says so, the rest is saved.
    SetupRecord opened = Tab(session.first, "/dev/ttyUSB9", 9600, false);
    session.first.serial.baudrate = 1200;
    EXPECT_FALSE(SaveSettingsFile(f, session.first, {opened}, &error, session.report.kept));
    EXPECT_NE(error.find("the tabs opened since the start were not saved"), std::string::npos)
        << error;
    EXPECT_TRUE(TableOnDisk(f, "tabs") == before);
    EXPECT_EQ(RawQuery(f, "SELECT baudrate FROM setup;"), std::vector<std::string>{"1200"});

    // A start that never asked for the tabs keeps them too.
    LoadReport unread;
    SetupRecord r;
    LoadSettingsFile(f, r, &unread);
    // The flag is set by loading the first tab and cleared by reading the others. A caller that
    // skips the second step therefore cannot delete tabs by saving an empty list.
    EXPECT_TRUE(unread.kept.tabs);
    EXPECT_TRUE(SaveSettingsFile(f, r, {}, &error, unread.kept)) << error;
    EXPECT_TRUE(TableOnDisk(f, "tabs") == before);
}

TEST(KeptParts, APartTheFileRefusesCostsOnlyThatPart)
{
    // Builds the names of the 31 columns in setup_table_sql. The table made by the store has 41,
    // so the copy in the last case must name the ones it wants; the other ten are added again by a
    // save.
    std::string setup_columns;
    for (const std::string& name : first_columns)
        setup_columns += name + ", ";
    setup_columns += "reconnect";
    std::string checked_setup = setup_table_sql;
    // Swaps the closing ");" for a constraint and a new end. rfind takes the last one, so a
    // bracket inside the column list is not hit. The stored rate 115200 passes the constraint when
    // the row is copied over, and the new rate 600 breaks it.
    checked_setup.replace(checked_setup.rfind(");"), 2, ", CHECK (baudrate <> 600));");
    struct Case {
        const char* what;
        std::string sql;
        const char* table;   ///< the table refused: it stays as it was
        const char* refused; ///< what the error says
    } const cases[] = {
        {"a tab table that takes no rows",
         "DROP TABLE tabs; CREATE TABLE tabs (position integer, winport varchar(64), CHECK (0));",
         "tabs", "the tabs were refused (CHECK constraint failed"},
        {"a tab row that rolls the whole transaction back",
         "DROP TABLE tabs; CREATE TABLE tabs (position integer, winport varchar(64), "
         "baudrate integer UNIQUE ON CONFLICT ROLLBACK);",
         "tabs", "the tabs were refused (UNIQUE constraint failed"},
        {"a macro table that refuses commands",
         "DROP TABLE macros; CREATE TABLE macros (slot integer PRIMARY KEY, name text, "
         "command text CHECK (command NOT LIKE 'NEW%'), every integer);"
         "INSERT INTO macros VALUES (1, 'Identify', '*IDN?', 0);",
         "macros", "the macros were refused (CHECK constraint failed"},
        {"an input line table that takes no rows",
         "DROP TABLE history; CREATE TABLE history (tab integer, line text, CHECK (tab < 0));",
         "history", "the input lines were refused (CHECK constraint failed"},
        {"a settings table that refuses the new rate",
         "ALTER TABLE setup RENAME TO old_setup; " + checked_setup + " INSERT INTO setup SELECT " +
             setup_columns + " FROM old_setup; DROP TABLE old_setup;",
         "setup", "the first tab's settings were refused (CHECK constraint failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string f = dir.file("vantri.db");
        StoreThreeTabs(f);
        RawExec(f, c.sql);
        // The list starts with the CREATE statement, and some of these tables lack columns that a
        // save would add. An equal list afterwards means that such additions were undone as well,
        // not just the rows.
        const std::vector<std::string> before = TableOnDisk(f, c.table);

        SetupRecord first;
        ASSERT_TRUE(LoadSettingsFile(f, first));
        first.serial.baudrate = 600;
        first.winport = "/dev/saved";
        first.macros[1] = {"new", "NEW?"};
        first.history = {"new line"};
        // Two tabs alike: the second row breaks a UNIQUE constraint.
        std::vector<SetupRecord> tabs{Tab(first, "/dev/changed", 1200, false),
                                      Tab(first, "/dev/changed", 1200, false)};
        std::string error;
        // No kept flags are passed, since the load found nothing it could not read. The refusal
        // comes from SQLite during the save. The hardest case is ON CONFLICT ROLLBACK: the second
        // row with the rate 1200 ends the whole transaction, and with it the parts already
        // written, yet those must be in the file in the end.
        EXPECT_FALSE(SaveSettingsFile(f, first, tabs, &error));
        EXPECT_NE(error.find(c.refused), std::string::npos) << error;
        EXPECT_TRUE(TableOnDisk(f, c.table) == before) << "the " << c.table << " were written";

        // Every other part is saved.
        const std::string table = c.table;
        // Each part is checked unless it is the one refused. For the input lines only the first
        // tab is looked at, as the lines of further tabs depend on whether the tabs themselves
        // could be stored.
        if (table != "setup") {
            EXPECT_EQ(RawQuery(f, "SELECT winport, baudrate FROM setup;"),
                      (std::vector<std::string>{"/dev/saved", "600"}));
        }
        if (table != "macros") {
            EXPECT_EQ(RawQuery(f, "SELECT command FROM macros WHERE slot = 2;"),
                      std::vector<std::string>{"NEW?"});
        }
        if (table != "tabs") {
            EXPECT_EQ(RawQuery(f, "SELECT winport FROM tabs ORDER BY position;"),
                      (std::vector<std::string>{"/dev/changed", "/dev/changed"}));
        }
        if (table != "history") {
            EXPECT_EQ(RawQuery(f, "SELECT count(*) FROM history WHERE tab = 1 AND line = 'new line';"),
                      std::vector<std::string>{"1"});
        }
    }
}

} // namespace

TEST(HistoryStore, EachTabKeepsItsNewestInputLinesAndAForeignTableIsLeftAlone)
{
    TempDir dir;
    const std::string f = dir.file("vantri.db");
    SetupRecord first = Changed();
    ASSERT_TRUE(CreateSettingsFile(f, first));
    // 105 lines go in and the newest 100 are kept, so the first five, 0 to 4, fall away: the front
    // is "MEAS? 5" and the back "MEAS? 104".
    for (int i = 0; i < 105; ++i)
        first.history.push_back("MEAS? " + std::to_string(i));
    SetupRecord second = Tab(first, "/dev/ttyUSB1", 19200, false);
    second.history = {"*IDN?", "it's; DROP TABLE setup; --", "caf\xC3\xA9"};
    SetupRecord third = Tab(first, "/dev/ttyUSB2", 9600, false);
    // Tab() has copied the 105 lines of the first tab. They are cleared to have a tab without
    // lines, which must load as empty and not fall back to the first tab's.
    third.history.clear();
    std::string error;
    ASSERT_TRUE(SaveSettingsFile(f, first, {second, third}, &error)) << error;

    SetupRecord loaded;
    ASSERT_TRUE(LoadSettingsFile(f, loaded));
    ASSERT_EQ(loaded.history.size(), 100u);
    EXPECT_EQ(loaded.history.front(), "MEAS? 5");
    EXPECT_EQ(loaded.history.back(), "MEAS? 104");
    std::vector<SetupRecord> tabs;
    ASSERT_TRUE(LoadTabSettings(f, loaded, tabs, &error)) << error;
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].history, second.history);
    EXPECT_TRUE(tabs[1].history.empty()); // not the first tab's

    // One tab fewer: the gone tab's lines go too; a save of the first alone keeps the others'.
    ASSERT_TRUE(SaveSettingsFile(f, first, {third}, &error)) << error;
    EXPECT_EQ(RawQuery(f, "SELECT count(*) FROM history WHERE tab > 1;"),
              std::vector<std::string>{"0"});
    ASSERT_TRUE(SaveSettingsFile(f, first, {second}, &error)) << error;
    first.history = {"only"};
    // This form takes no list of tabs and so says nothing about them. It replaces the lines of the
    // first tab and leaves the others' rows and lines, whereas a list with fewer tabs removes
    // them.
    ASSERT_TRUE(SaveSettingsFile(f, first, &error)) << error;
    ASSERT_TRUE(LoadTabSettings(f, loaded, tabs, &error)) << error;
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].history, second.history);

    // Another program's table of that name is neither read nor written.
    const std::string g = dir.file("foreign.db");
    ASSERT_TRUE(CreateSettingsFile(g, Changed()));
    // RawQuery serves to run the statement here: the single step creates the view and returns no
    // row, so the result is empty and can be dropped.
    RawQuery(g, "CREATE VIEW history AS SELECT 1 AS tab, 'x' AS line;");
    SetupRecord other;
    ASSERT_TRUE(LoadSettingsFile(g, other));
    EXPECT_TRUE(other.history.empty());
    other.history = {"mine"};
    // The save returns true although the line "mine" is not stored. This differs from a foreign
    // macro or tab table, which makes the save return false.
    ASSERT_TRUE(SaveSettingsFile(g, other, &error)) << error;
    EXPECT_EQ(RawQuery(g, "SELECT type FROM sqlite_master WHERE name = 'history';"),
              std::vector<std::string>{"view"});
}
