/*
 * Checks how a SetupRecord travels to and from an SQLite file, and what is left in the record and
 * in the file when that fails. Files are made by the store's own create function, by raw SQL or
 * byte by byte, then read back through the loader and, where the stored form matters, through a
 * separate SQLite connection, so that a mistake shared by writer and loader still shows. A file
 * that cannot be read or is locked leaves the record at its defaults, while a missing column keeps
 * what was read before it.
 */
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "app/settings_store.h"
#include "app/setup.h"
#include "support/test_helpers.h"

namespace {

/// Runs SQL on a file directly through SQLite (independent of the code under test).
void RawExec(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    // SQLite allocates the message on an error and leaves err null otherwise; sqlite3_free accepts
    // both.
    sqlite3_free(err);
    sqlite3_close(db);
}

/// Every cell of a query as text ("NULL" for a NULL), row after row.
std::vector<std::string> RawQuery(const std::string& file, const std::string& sql)
{
    std::vector<std::string> cells;
    sqlite3* db = nullptr;
    // EXPECT instead of ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    // A query that does not compile leaves st null, and the result is then empty. Callers that
    // take at(0) get an exception instead of reading past the end.
    while (st && sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // Numbers come converted to text, so 19200 is compared as "19200". The pointer holds
            // only until the next step, hence the copy into a string.
            auto* t = sqlite3_column_text(st, i);
            cells.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
        }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return cells;
}

/// A record with every stored field away from its default.
SetupRecord Changed()
{
    SetupRecord r;
    r.winport = "/dev/ttyUSB3";
    r.serial = {115200, 2, 7, 2, 1, 1};
    r.eos = 3;
    r.term = 2;
    r.gpib = {5, 96, 13, 0, 10, 0x14};
    r.connect = false;
    r.refresh = false;
    r.viewas = 1;
    r.sashpos = 321;
    r.xpos = 11;
    r.ypos = 22;
    r.width = 800;
    r.height = 480;
    r.tbtext = false;
    r.c[0] = 0x01004130;
    r.c[1] = 0x01013A30;
    r.c[2] = 0;
    r.c[3] = 0x80FF0000; // bit 31 set: stored as a negative number
    r.c[4] = 0xFF00;
    return r;
}

// Compares field by field, so a failure names the field and the rest are still checked. A field
// newly stored in the setup row has to be added here, or the round trips will not notice its loss.
// The log file name and the macros are not compared.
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
    EXPECT_EQ(a.connect, b.connect);
    EXPECT_EQ(a.refresh, b.refresh);
    EXPECT_EQ(a.viewas, b.viewas);
    EXPECT_EQ(a.sashpos, b.sashpos);
    EXPECT_EQ(a.xpos, b.xpos);
    EXPECT_EQ(a.ypos, b.ypos);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.tbtext, b.tbtext);
    // The columns count from 1 and the array from 0: c[3] is column c4.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a.c[i], b.c[i]) << "c" << i + 1;
}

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
    // The OR is zero only if all four are.
    EXPECT_EQ(r.c[0] | r.c[1] | r.c[2] | r.c[3], 0u);
}

TEST(SettingsStore, CreateWritesOneRowOfThirtyColumnsWithConnectZero)
{
    TempDir dir;
    std::string f = dir.file("vantri.db");
    SetupRecord r;
    // Set to true on purpose: the new row must hold 0 for it all the same.
    r.connect = true;
    ASSERT_TRUE(CreateSettingsFile(f, r));
    // The cells come in the table's column order. Exactly 30 of them also proves a single row, as
    // two rows would give 60.
    auto cells = RawQuery(f, "SELECT * FROM setup;");
    ASSERT_EQ(cells.size(), 30u);
    EXPECT_EQ(cells, (std::vector<std::string>{
                         "/dev/cua0", "com1", "19200", "8", "1", "0", "0", "0", "1", "0", "9",
                         "1", "0", "0", "0", "0", "1", "0", "0", "1", "-1", "0", "0", "0", "0",
                         "65280", "0", "0", "0", "0"}));
    // SQLite keeps the text of the CREATE statement without its closing semicolon, so one is added
    // before comparing.
    EXPECT_EQ(RawQuery(f, "SELECT sql FROM sqlite_master WHERE name='setup';").at(0) + ";",
              setup_table_sql);
}

TEST(SettingsStore, CreateThenLoadRoundTripsEveryField)
{
    TempDir dir;
    std::string f = dir.file("s.db");
    SetupRecord written = Changed();
    ASSERT_TRUE(CreateSettingsFile(f, written));
    // Starts from the defaults, so a field the loader skips shows up as a difference.
    SetupRecord read;
    ASSERT_TRUE(LoadSettingsFile(f, read));
    ExpectStoredFieldsEqual(read, written);
    // The cell holds the same 32 bits read as signed: 0x80FF0000 is 2,164,195,328, less 2^32 gives
    // -2,130,771,968. Loading must turn it back into the unsigned value.
    EXPECT_EQ(RawQuery(f, "SELECT c4 FROM setup;").at(0), std::to_string(int32_t(0x80FF0000)));
}

TEST(SettingsStore, SaveThenLoadRoundTripsEveryField)
{
    TempDir dir;
    std::string f = dir.file("s.db");
    // The file starts with defaults, so the changed values found later can only come from the
    // save.
    ASSERT_TRUE(CreateSettingsFile(f, SetupRecord()));
    SetupRecord written = Changed();
    // Creating a file writes 0 here, so the 1 read below shows that a save, unlike a create,
    // stores the flag as it is.
    written.connect = true;
    ASSERT_TRUE(SaveSettingsFile(f, written));
    SetupRecord read;
    ASSERT_TRUE(LoadSettingsFile(f, read));
    ExpectStoredFieldsEqual(read, written);
    EXPECT_EQ(RawQuery(f, "SELECT connect, typeof(eos), eos FROM setup;"),
              (std::vector<std::string>{"1", "integer", "3"}));
}

TEST(SettingsStore, PortNameWithSqlInItIsStoredUnchanged)
{
    TempDir dir;
    std::string f = dir.file("s.db");
    // The quote after "it" would end an SQL literal, and the statement behind it would set the
    // baud rate to 1. A rate still at 19200 after loading shows that the name was stored as data.
    const std::string nasty = "it's'; UPDATE setup SET baudrate=1; --\"x";
    SetupRecord r;
    r.winport = nasty;
    ASSERT_TRUE(CreateSettingsFile(f, r));
    SetupRecord read;
    ASSERT_TRUE(LoadSettingsFile(f, read));
    EXPECT_EQ(read.winport, nasty);
    EXPECT_EQ(read.serial.baudrate, 19200);

    // The same check for the save, which goes its own way to the file.
    r.winport = "O'Brien's port";
    ASSERT_TRUE(SaveSettingsFile(f, r));
    ASSERT_TRUE(LoadSettingsFile(f, read));
    EXPECT_EQ(read.winport, "O'Brien's port");
    // Still one row: a save changes the row in place and adds none.
    EXPECT_EQ(RawQuery(f, "SELECT count(*), baudrate FROM setup;"),
              (std::vector<std::string>{"1", "19200"}));
}

TEST(SettingsStore, FlagsBecomeOneAndSaveWritesOne)
{
    TempDir dir;
    std::string f = dir.file("s.db");
    ASSERT_TRUE(CreateSettingsFile(f, SetupRecord()));
    // Raw values that the store itself does not write: 5, 7 and -2 must load as 1, and 0 as false.
    RawExec(f, "UPDATE setup SET tbtext=5, viewas=7, refresh=0, rtscts=-2;");
    SetupRecord r;
    ASSERT_TRUE(LoadSettingsFile(f, r));
    EXPECT_TRUE(r.tbtext);
    EXPECT_EQ(r.viewas, 1);
    EXPECT_FALSE(r.refresh);
    EXPECT_EQ(r.serial.rtscts, 1);
    // The load has already turned 5 and 7 into 1, so saving the record unchanged also tidies the
    // cells in the file.
    ASSERT_TRUE(SaveSettingsFile(f, r));
    EXPECT_EQ(RawQuery(f, "SELECT tbtext, viewas FROM setup;"),
              (std::vector<std::string>{"1", "1"}));
}

TEST(SettingsStore, MissingColumnEndsLoadAndSaveThere)
{
    TempDir dir;
    std::string f = dir.file("old.db");
    // The full table without sashpos.
    std::string sql = setup_table_sql;
    // 17 is the length of the text searched for, with its leading space and comma. Were the column
    // spelled differently in the table's SQL, replace would throw instead of leaving the table
    // whole.
    sql.replace(sql.find(" sashpos integer,"), 17, "");
    RawExec(f, sql);
    // 29 values, one for each column left. The 20th, 0, is tbtext; the next, 55, is c1, which
    // directly follows the gap.
    RawExec(f, "INSERT INTO setup VALUES('/dev/cua0','/dev/ttyS4',9600,7,2,1,1,1,3,0,11,0,10,4,"
               "1,1,0,2,1,0,55,66,77,88,99,11,22,33,44);");
    SetupRecord r;
    // False does not mean that the record is untouched: the fields before the gap now hold the
    // file's values.
    EXPECT_FALSE(LoadSettingsFile(f, r));
    EXPECT_EQ(r.winport, "/dev/ttyS4");
    EXPECT_EQ(r.serial.baudrate, 9600);
    EXPECT_EQ(r.eos, 2);
    EXPECT_FALSE(r.tbtext); // the last column before sashpos was read
    // From here on the defaults remain, although the file has values for the columns after the
    // gap, such as 55 for c1 and 33 for width.
    EXPECT_EQ(r.sashpos, -1);
    EXPECT_EQ(r.c[0], 0u);
    EXPECT_EQ(r.c[4], 0xFF00u);
    EXPECT_EQ(r.width, 0);

    r.tbtext = true;
    r.c[0] = 5;
    r.width = 999;
    // The save stops at the same place and does not undo what it wrote: tbtext becomes 1, while c1
    // and width keep 55 and 33.
    EXPECT_FALSE(SaveSettingsFile(f, r));
    EXPECT_EQ(RawQuery(f, "SELECT tbtext, c1, width FROM setup;"),
              (std::vector<std::string>{"1", "55", "33"}));
}

TEST(SettingsStore, OddCellsNeverStopTheProgram)
{
    TempDir dir;
    std::string f = dir.file("s.db");
    ASSERT_TRUE(CreateSettingsFile(f, SetupRecord()));
    RawExec(f, "UPDATE setup SET winport=NULL, baudrate=NULL, parity='abc', wordlen=300, "
               "adr1='12xyz', width=99999999999, height=-99999999999, c1=4294967295, c2=NULL;");
    SetupRecord r;
    // Moved off its default so that keeping the value on a NULL can be told from resetting it to
    // 0.
    r.c[1] = 42;
    // Odd cells count as a successful load; only the values are adapted.
    EXPECT_TRUE(LoadSettingsFile(f, r));
    EXPECT_EQ(r.winport, "com1");       // NULL keeps the value
    EXPECT_EQ(r.serial.baudrate, 19200);
    EXPECT_EQ(r.serial.parity, 0);      // no leading digits
    // Only the low byte is kept: 300 - 256 = 44.
    EXPECT_EQ(r.serial.wordlen, 300 & 0xFF);
    EXPECT_EQ(r.gpib.adr1, 12);         // leading digits
    // A number too large for an int is held at the nearest end of the range, not wrapped.
    EXPECT_EQ(r.width, INT_MAX);
    EXPECT_EQ(r.height, INT_MIN);
    // 4294967295 is 2^32 - 1, which fits the unsigned 32-bit field, so it is taken whole and not
    // cut to INT_MAX as a width would be.
    EXPECT_EQ(r.c[0], 0xFFFFFFFFu);
    EXPECT_EQ(r.c[1], 42u);
}

TEST(SettingsStore, TableWithoutExactlyOneRowLoadsNothing)
{
    TempDir dir;
    for (int rows : {0, 2}) {
        std::string f = dir.file("rows" + std::to_string(rows) + ".db");
        RawExec(f, setup_table_sql);
        // Both values differ from the defaults, so a row that was read in spite of the wrong count
        // would show below.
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
    // An SQLite file starts with a 100-byte header whose first 16 bytes identify the format. Those
    // are kept and the rest is overwritten, so the file looks like SQLite at first and fails only
    // when the header is used.
    for (size_t i = 16; i < 100 && i < corrupt.size(); ++i)
        corrupt[i] = static_cast<char>(0xA5);

    // The explicit length 48 keeps the zero byte at the end of the first text, which a plain C
    // string would lose. The truncated file, at 50 bytes, stops inside the header.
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
        // The record to save differs from the defaults and the bytes are compared afterwards, so
        // even a partial write would be seen.
        EXPECT_FALSE(SaveSettingsFile(f, Changed())) << bad.name;
        EXPECT_EQ(ReadFileBytes(f), bad.bytes) << bad.name;
        // SQLite keeps its rollback journal beside the database under this name; stat failing
        // means that none was left behind.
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
    // Saves defaults over a changed record, so a write that got through would alter the bytes.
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
    // An exclusive lock shuts out readers as well, so the load below fails too and not just the
    // save.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    SetupRecord r;
    EXPECT_FALSE(LoadSettingsFile(f, r));
    ExpectStoredFieldsEqual(r, SetupRecord());
    EXPECT_FALSE(SaveSettingsFile(f, SetupRecord()));
    sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // With the lock gone the same file loads in full: the failed calls neither changed it nor kept
    // a lock of their own.
    ASSERT_TRUE(LoadSettingsFile(f, r));
    ExpectStoredFieldsEqual(r, Changed());
}

TEST(SettingsStore, MissingFolderOrEmptyNameFails)
{
    SetupRecord r;
    // SQLite can create a missing file but not the folders above it.
    EXPECT_FALSE(CreateSettingsFile("/nonexistent-dir/x/vantri.db", r));
    // SQLite takes an empty name as a temporary database that vanishes when closed. Without a
    // refusal the create would seem to work and the settings would be lost.
    EXPECT_FALSE(CreateSettingsFile("", r));
    EXPECT_FALSE(LoadSettingsFile("", r));
}

} // namespace
