/*
 * Keeps a SetupRecord as the single row of the SQLite table `setup`. Two arrays of column
 * descriptors pair a column's name with a getter and a setter, and LoadColumns and SaveColumns
 * walk them with one SELECT or UPDATE per column; winport and the colour rules are handled apart
 * from them. CreateSettingsFile has to come first for a new file, because loading needs the row
 * and saving just updates it.
 */
#include "app/settings_store.h"

#include <climits>
#include <cstdlib>

#include <sqlite3.h>

#include "app/sql_database.h"
#include "app/sql_statement.h"
#include "app/sql_table.h"

// The INSERT in CreateSettingsFile gives its values by position, so a column added or moved here
// has to be matched there.
const char* const setup_table_sql =
    "CREATE TABLE setup (gnuport varchar(64),winport varchar(64), baudrate integer, "
    "wordlen integer, stopbits integer, parity integer, rtscts integer, xonxoff integer, "
    "adr1 integer, adr2 integer, timeout integer, eot integer, eosChar integer, "
    "eosMode integer, connect integer, viewas integer, refresh integer, eos integer, "
    "term integer, tbtext integer, sashpos integer, c1 integer, c2 integer, c3 integer, "
    "c4 integer, c5 integer, xpos integer, ypos integer, width integer, height integer);";

namespace {

// Limits instead of wrapping: with a 32-bit int, 3000000000 from the file becomes 2147483647.
int ClampInt(long long v)
{
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

/// A numeric column: how to read it from and write it into the record.
struct Column {
    const char* name;
    long long (*get)(const SetupRecord&);
    void (*set)(SetupRecord&, long long);
    bool quoted; ///< written as a quoted value (the integer column still stores a number)
};

// Ints take the value (clamped to int), bytes their low 8 bits, flags 1 for any non-zero value.
#define INT_COLUMN(col, field)                                              \
    { col, [](const SetupRecord& r) -> long long { return r.field; },      \
      [](SetupRecord& r, long long v) { r.field = ClampInt(v); }, false }
#define QUOTED_INT_COLUMN(col, field)                                       \
    { col, [](const SetupRecord& r) -> long long { return r.field; },      \
      [](SetupRecord& r, long long v) { r.field = ClampInt(v); }, true }
// The mask turns 300 into 44 and -1 into 255.
#define BYTE_COLUMN(col, field)                                             \
    { col, [](const SetupRecord& r) -> long long { return r.field; },      \
      [](SetupRecord& r, long long v) { r.field = static_cast<uint8_t>(v & 0xFF); }, false }
#define FLAG_COLUMN(col, field)                                             \
    { col, [](const SetupRecord& r) -> long long { return r.field ? 1 : 0; }, \
      [](SetupRecord& r, long long v) { r.field = v != 0; }, false }

/// The columns between `winport` and the colour rules, in file order.
const Column line_columns[] = {
    INT_COLUMN("baudrate", serial.baudrate),
    BYTE_COLUMN("wordlen", serial.wordlen),
    BYTE_COLUMN("stopbits", serial.stopbits),
    INT_COLUMN("parity", serial.parity),
    FLAG_COLUMN("rtscts", serial.rtscts),
    FLAG_COLUMN("xonxoff", serial.xonxoff),
    INT_COLUMN("adr1", gpib.adr1),
    INT_COLUMN("adr2", gpib.adr2),
    INT_COLUMN("timeout", gpib.timeout),
    FLAG_COLUMN("eot", gpib.eot),
    BYTE_COLUMN("eosChar", gpib.eosChar),
    BYTE_COLUMN("eosMode", gpib.eosMode),
    FLAG_COLUMN("connect", connect),
    FLAG_COLUMN("viewas", viewas),
    FLAG_COLUMN("refresh", refresh),
    QUOTED_INT_COLUMN("eos", eos),
    INT_COLUMN("term", term),
    FLAG_COLUMN("tbtext", tbtext),
    INT_COLUMN("sashpos", sashpos),
};

/// The window rectangle, after the colour rules.
const Column geometry_columns[] = {
    INT_COLUMN("xpos", xpos),
    INT_COLUMN("ypos", ypos),
    INT_COLUMN("width", width),
    INT_COLUMN("height", height),
};

#undef INT_COLUMN
#undef QUOTED_INT_COLUMN
#undef BYTE_COLUMN
#undef FLAG_COLUMN

/// Decimal value of a cell's leading digits (0 when none); false for an SQL NULL.
bool CellNumber(const char* text, long long& value)
{
    if (!text)
        return false;
    value = std::strtoll(text, nullptr, 10);
    return true;
}

/// Runs a query that must give exactly one cell; false when it does not.
bool QuerySingle(SqlTable& table, const char* column)
{
    // A table with no row, or with two, does not give one cell, so the load fails instead of
    // picking a row.
    return table.Query("SELECT %s FROM setup;", column) && table.Cells() == 1;
}

// Columns set before a failing query stay changed, so after false the record can hold a mix of old
// and new values.
bool LoadColumns(SqlTable& table, SetupRecord& record, const Column* begin, const Column* end)
{
    for (const Column* c = begin; c != end; ++c) {
        if (!QuerySingle(table, c->name))
            return false;
        long long v;
        if (CellNumber(table.Cell(0, 0), v)) // a NULL cell keeps the value
            c->set(record, v);
    }
    return true;
}

/// Formats with SQLite's printf (so %Q quotes text safely) and runs the statement.
bool Exec(SqlStatement& statement, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // SQLite allocates this text: null means it could not, and otherwise sqlite3_free has to
    // release it whether or not the statement succeeds.
    char* sql = sqlite3_vmprintf(format, args);
    va_end(args);
    if (!sql)
        return false;
    bool ok = statement.Execute(sql);
    sqlite3_free(sql);
    return ok;
}

// The updates have no WHERE clause and so rely on the table having a single row. A baudrate of
// 9600 gives "UPDATE setup SET baudrate=9600;", while the quoted column eos with the value 1 gives
// "UPDATE setup SET eos='1';".
bool SaveColumns(SqlStatement& statement, const SetupRecord& record, const Column* begin,
                 const Column* end)
{
    for (const Column* c = begin; c != end; ++c) {
        if (!Exec(statement, c->quoted ? "UPDATE setup SET %s='%lld';" : "UPDATE setup SET %s=%lld;",
                  c->name, c->get(record)))
            return false;
    }
    return true;
}

} // namespace

// Makes the table, then its row. The CREATE TABLE has no IF NOT EXISTS, so a file that already has
// a setup table gives false and keeps the row it had.
bool CreateSettingsFile(const std::string& file, const SetupRecord& record)
{
    SqlDatabase db;
    if (!db.Open(file))
        return false;
    SqlStatement statement(db);
    if (!statement.Execute(setup_table_sql))
        return false;
    const SetupRecord& r = record;
    // Thirty values in the column order of setup_table_sql. gnuport gets a fixed path and connect
    // starts at 0 whatever the record holds. %Q adds the quotes and doubles those inside the text,
    // so it's becomes 'it''s'.
    return Exec(statement,
                "INSERT INTO setup VALUES(%Q,%Q,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,"
                "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d);",
                "/dev/cua0", r.winport.c_str(), r.serial.baudrate, r.serial.wordlen,
                r.serial.stopbits, r.serial.parity, r.serial.rtscts ? 1 : 0,
                r.serial.xonxoff ? 1 : 0, r.gpib.adr1, r.gpib.adr2, r.gpib.timeout,
                r.gpib.eot ? 1 : 0, r.gpib.eosChar, r.gpib.eosMode, 0, r.viewas ? 1 : 0,
                r.refresh ? 1 : 0, r.eos, r.term, r.tbtext ? 1 : 0, r.sashpos,
                static_cast<int>(r.c[0]), static_cast<int>(r.c[1]), static_cast<int>(r.c[2]),
                static_cast<int>(r.c[3]), static_cast<int>(r.c[4]), r.xpos, r.ypos, r.width,
                r.height);
}

// A missing row, line column or geometry column gives false, while a NULL cell leaves its field as
// it was. The caller should therefore pass a record that already holds usable defaults.
bool LoadSettingsFile(const std::string& file, SetupRecord& record)
{
    SqlDatabase db;
    if (!db.Open(file))
        return false;
    SqlTable table(db);

    if (!QuerySingle(table, "winport"))
        return false;
    // A std::string must not be assigned a null pointer, so a NULL cell has to be skipped here.
    if (const char* port = table.Cell(0, 0))
        record.winport = port;

    if (!LoadColumns(table, record, std::begin(line_columns), std::end(line_columns)))
        return false;

    for (int i = 1; i <= 5; ++i) { // a colour that cannot be read keeps its value
        long long v;
        if (table.Query("SELECT c%d FROM setup;", i) && table.Cells() == 1 &&
            CellNumber(table.Cell(0, 0), v))
            record.c[i - 1] = static_cast<ColourRule>(static_cast<unsigned long long>(v));
    }

    return LoadColumns(table, record, std::begin(geometry_columns), std::end(geometry_columns));
}

// Needs a file whose setup row exists, since an UPDATE on an empty table succeeds in SQL but
// stores nothing. gnuport is not written here.
bool SaveSettingsFile(const std::string& file, const SetupRecord& record)
{
    SqlDatabase db;
    if (!db.Open(file))
        return false;
    SqlStatement statement(db);

    if (!Exec(statement, "UPDATE setup SET winport=%Q;", record.winport.c_str()))
        return false;
    if (!SaveColumns(statement, record, std::begin(line_columns), std::end(line_columns)))
        return false;
    for (int i = 1; i <= 5; ++i) {
        if (!Exec(statement, "UPDATE setup SET c%d=%d;", i, static_cast<int>(record.c[i - 1])))
            break;
    }
    return SaveColumns(statement, record, std::begin(geometry_columns),
                       std::end(geometry_columns));
}
