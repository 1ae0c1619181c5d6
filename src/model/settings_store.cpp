#include "model/settings_store.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/sql_database.h"
#include "model/sql_statement.h"
#include "model/sql_table.h"

const char* const setup_table_sql =
    "CREATE TABLE setup (gnuport varchar(64),winport varchar(64), baudrate integer, "
    "wordlen integer, stopbits integer, parity integer, rtscts integer, xonxoff integer, "
    "adr1 integer, adr2 integer, timeout integer, eot integer, eosChar integer, "
    "eosMode integer, connect integer, viewas integer, refresh integer, eos integer, "
    "term integer, tbtext integer, sashpos integer, c1 integer, c2 integer, c3 integer, "
    "c4 integer, c5 integer, xpos integer, ypos integer, width integer, height integer, "
    "reconnect integer);";

const char* const macros_table_sql =
    "CREATE TABLE IF NOT EXISTS macros (slot integer PRIMARY KEY, name text, command text);";

namespace {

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

/// A column added after the first thirty, at the end of the table (older programs read
/// the file as before), and the value an older file without it gives.
struct AddedColumn {
    Column column;
    long long missing; ///< kKeepField: the field keeps the value it had
};
constexpr long long kKeepField = -1;
const AddedColumn added_columns[] = {
    {FLAG_COLUMN("reconnect", reconnect), kKeepField},
    {FLAG_COLUMN("joincrlf", joincrlf), 0}, // older files keep CR LF as two rows
    {FLAG_COLUMN("timestamps", timestamps), 0},
    {INT_COLUMN("connpage", connpage), 0}, // older files reopened the serial port
    {INT_COLUMN("gpibctl", gpib.controller), 0}, // older files used the GPIB library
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
    return table.Query("SELECT %s FROM setup;", column) && table.Cells() == 1;
}

bool FileExists(const std::string& file)
{
    struct stat st;
    return stat(file.c_str(), &st) == 0;
}

bool IsLockCode(int code)
{
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

const char* const locked_reason = "the file is locked by another program";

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

/// Why a file could not be opened, in plain words.
std::string OpenFailure(const std::string& file, const SqlDatabase& db)
{
    if (IsLockCode(db.last_code))
        return locked_reason;
    if (db.last_code == SQLITE_CANTOPEN && !file.empty() && !FileExists(file))
        return "the file does not exist";
    return db.last_error;
}

/// Why a column query did not give exactly one cell.
struct ColumnFault {
    bool only_column_missing = false; ///< the table and its one row are fine, the column is not there
    std::string reason;
};

/// Looks into the file to tell a missing column from a table that must not be saved over.
ColumnFault ExplainColumnFault(SqlTable& table, const char* column)
{
    ColumnFault fault;
    const int code = table.Code();
    fault.reason = table.Error();
    long long n = 0;
    if (code == SQLITE_OK) { // the query ran: the table has no row or several
        if (table.Query("SELECT count(*) FROM setup;") && table.Cells() == 1 &&
            CellNumber(table.Cell(0, 0), n))
            fault.reason = n == 0   ? std::string("the table has no row")
                           : n == 1 ? std::string("the table changed while it was read")
                                    : "the table has " + std::to_string(n) + " rows";
        else
            fault.reason = "the table does not have exactly one row";
    } else if (IsLockCode(code)) {
        fault.reason = locked_reason;
    } else if (code == SQLITE_ERROR) {
        // A plain SQL error: no such table, no such column, or something else.
        if (table.Query("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='setup';") &&
            table.Cells() == 1 && CellNumber(table.Cell(0, 0), n) && n == 0) {
            fault.reason = "the file has no settings table";
        } else if (table.Query("SELECT count(*) FROM pragma_table_info('setup') WHERE name=%Q;",
                               column) &&
                   table.Cells() == 1 && CellNumber(table.Cell(0, 0), n) && n == 0) {
            fault.only_column_missing = true;
            fault.reason = std::string("the table has no column ") + column;
        }
    }
    return fault;
}

/// Notes in the report why a column could not be read. A missing column is the reason the
/// load ended (when it ends there) but leaves the save allowed; anything else forbids the save.
void NoteColumnFault(SqlTable& table, const char* column, bool ends_load, LoadReport& report)
{
    ColumnFault fault = ExplainColumnFault(table, column);
    if (fault.only_column_missing && !ends_load)
        return;
    if (!fault.only_column_missing)
        report.save_allowed = false;
    report.reason = fault.reason;
}

/// Reads one column group in order; stops at the first column that cannot be read.
bool LoadColumns(SqlTable& table, SetupRecord& record, const Column* begin, const Column* end,
                 LoadReport& report)
{
    for (const Column* c = begin; c != end; ++c) {
        if (!QuerySingle(table, c->name)) {
            NoteColumnFault(table, c->name, true, report);
            return false;
        }
        long long v;
        if (CellNumber(table.Cell(0, 0), v)) // a NULL cell keeps the value
            c->set(record, v);
    }
    return true;
}

/// Reads the added columns; a file from before a column gives its `missing` value.
void LoadAddedColumns(SqlTable& table, SetupRecord& record, LoadReport& report)
{
    for (const AddedColumn& a : added_columns) {
        long long v;
        if (QuerySingle(table, a.column.name)) {
            if (CellNumber(table.Cell(0, 0), v))
                a.column.set(record, v);
            continue;
        }
        ColumnFault fault = ExplainColumnFault(table, a.column.name);
        if (fault.only_column_missing) {
            if (a.missing != kKeepField)
                a.column.set(record, a.missing);
        } else {
            report.save_allowed = false;
            report.reason = fault.reason;
        }
    }
    // The one text column added at the end: the GPIB adapter's port.
    if (QuerySingle(table, "gpibport")) {
        if (const char* port = table.Cell(0, 0))
            record.gpib.adapterPort = port;
    } else {
        ColumnFault fault = ExplainColumnFault(table, "gpibport");
        if (!fault.only_column_missing) {
            report.save_allowed = false;
            report.reason = fault.reason;
        }
    }
}

/// Formats with SQLite's printf (so %Q quotes text safely) and runs the statement.
bool VExec(SqlStatement& statement, std::string& error, const char* format, va_list args)
{
    char* sql = sqlite3_vmprintf(format, args);
    if (!sql) {
        error = "out of memory";
        return false;
    }
    const bool ok = statement.Execute(sql);
    sqlite3_free(sql);
    if (!ok)
        error = statement.Error();
    return ok;
}

bool Exec(SqlStatement& statement, std::string& error, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool ok = VExec(statement, error, format, args);
    va_end(args);
    return ok;
}

/// Runs a statement that must change at least one row (an UPDATE on a row-less table fails).
bool Change(SqlStatement& statement, std::string& error, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = VExec(statement, error, format, args);
    va_end(args);
    if (ok && statement.Changes() == 0) {
        error = "the table has no row";
        ok = false;
    }
    return ok;
}

bool SaveColumns(SqlStatement& statement, const SetupRecord& record, const Column* begin,
                 const Column* end, std::string& error)
{
    for (const Column* c = begin; c != end; ++c) {
        if (!Change(statement, error,
                    c->quoted ? "UPDATE setup SET %s='%lld';" : "UPDATE setup SET %s=%lld;",
                    c->name, c->get(record)))
            return false;
    }
    return true;
}

/// Writes the record's used macro slots (numbered 1 to 9) over whatever the table held.
bool WriteMacros(SqlStatement& statement, const SetupRecord& r, std::string& error)
{
    if (!Exec(statement, error, "%s", macros_table_sql) ||
        !Exec(statement, error, "DELETE FROM macros;"))
        return false;
    for (int i = 0; i < kMacroCount; ++i) {
        const Macro& m = r.macros[i];
        if (!m.IsUsed())
            continue;
        if (!statement.Execute("INSERT INTO macros (slot, name, command) VALUES (?1, ?2, ?3);",
                               {i + 1, m.name, m.text})) {
            error = statement.Error();
            return false;
        }
    }
    return true;
}

/// Writes the added columns, adding those an older file lacks.
bool SaveAddedColumns(SqlStatement& statement, SqlTable& table, const SetupRecord& record,
                      std::string& error)
{
    for (const AddedColumn& a : added_columns) {
        long long present = 1;
        if (!table.Query("SELECT count(*) FROM pragma_table_info('setup') WHERE name=%Q;",
                         a.column.name) ||
            table.Cells() != 1 || !CellNumber(table.Cell(0, 0), present)) {
            error = table.Error();
            return false;
        }
        if (present == 0 &&
            !Exec(statement, error, "ALTER TABLE setup ADD COLUMN %s integer;", a.column.name))
            return false;
        if (!Change(statement, error, "UPDATE setup SET %s=%lld;", a.column.name,
                    a.column.get(record)))
            return false;
    }
    long long present = 1;
    if (!table.Query("SELECT count(*) FROM pragma_table_info('setup') WHERE name='gpibport';") ||
        table.Cells() != 1 || !CellNumber(table.Cell(0, 0), present)) {
        error = table.Error();
        return false;
    }
    if (present == 0 &&
        !Exec(statement, error, "ALTER TABLE setup ADD COLUMN gpibport varchar(256);"))
        return false;
    if (!statement.Execute("UPDATE setup SET gpibport=?1;", {record.gpib.adapterPort})) {
        error = statement.Error();
        return false;
    }
    return true;
}

/// Runs `steps` inside one transaction: committed when it succeeds, rolled back otherwise.
template <typename Steps>
bool InTransaction(SqlStatement& statement, std::string& error, Steps steps)
{
    if (!Exec(statement, error, "BEGIN;"))
        return false;
    bool ok = steps() && Exec(statement, error, "COMMIT;");
    if (!ok) {
        std::string ignored; // the rollback may find the transaction already ended
        Exec(statement, ignored, "ROLLBACK;");
    }
    return ok;
}

/// Reads the macro table when the file has one; unused slots are empty, rows outside 1..9
/// are ignored. A table that cannot be read leaves the record's macros as they were.
void LoadMacros(SqlTable& table, SetupRecord& record, LoadReport& report)
{
    long long n = 0;
    if (!table.Query("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='macros';") ||
        table.Cells() != 1 || !CellNumber(table.Cell(0, 0), n) || n == 0)
        return; // a file of an older version: no macros yet
    // A result without rows has no columns either.
    if (!table.Query("SELECT slot, name, command FROM macros;") ||
        (table.Rows() > 0 && table.Columns() != 3)) {
        const std::string why = "the macros cannot be read (" + table.Error() + ")";
        report.reason = report.reason.empty() ? why : report.reason + "; " + why;
        return;
    }
    for (Macro& m : record.macros)
        m = Macro();
    for (int row = 0; row < table.Rows(); ++row) {
        long long slot = 0;
        if (!CellNumber(table.Cell(row, 0), slot) || slot < 1 || slot > kMacroCount)
            continue;
        Macro& m = record.macros[slot - 1];
        const char* name = table.Cell(row, 1);
        const char* text = table.Cell(row, 2);
        m.name = name ? name : "";
        m.text = text ? text : "";
    }
}

/// The table and its row in one transaction; rolled back when any step fails.
bool CreateTableAndRow(const std::string& file, const SetupRecord& r, std::string& error)
{
    SqlDatabase db;
    if (!db.Open(file)) {
        error = db.last_error;
        return false;
    }
    SqlStatement statement(db);
    SqlTable table(db);
    return InTransaction(statement, error, [&] {
        return Exec(statement, error, "%s", setup_table_sql) &&
               Change(statement, error,
                      "INSERT INTO setup VALUES(%Q,%Q,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,"
                      "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d);",
                      "/dev/cua0", r.winport.c_str(), r.serial.baudrate, r.serial.wordlen,
                      r.serial.stopbits, r.serial.parity, r.serial.rtscts ? 1 : 0,
                      r.serial.xonxoff ? 1 : 0, r.gpib.adr1, r.gpib.adr2, r.gpib.timeout,
                      r.gpib.eot ? 1 : 0, r.gpib.eosChar, r.gpib.eosMode, 0, r.viewas ? 1 : 0,
                      r.refresh ? 1 : 0, r.eos, r.term, r.tbtext ? 1 : 0, r.sashpos,
                      static_cast<int>(r.c[0]), static_cast<int>(r.c[1]), static_cast<int>(r.c[2]),
                      static_cast<int>(r.c[3]), static_cast<int>(r.c[4]), r.xpos, r.ypos, r.width,
                      r.height, r.reconnect ? 1 : 0) &&
               WriteMacros(statement, r, error) && SaveAddedColumns(statement, table, r, error);
    });
}

void SetError(std::string* out, const std::string& error)
{
    if (out)
        *out = error;
}

} // namespace

bool CreateSettingsFile(const std::string& file, const SetupRecord& record, std::string* error)
{
    if (file.empty()) {
        SetError(error, "no file name");
        return false;
    }
    // Make the file here, so that it is known whether a failure leaves a file of ours behind.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool made_here = fd >= 0;
    if (made_here) {
        ::close(fd);
    } else if (errno != EEXIST) {
        SetError(error, std::strerror(errno));
        return false;
    }
    std::string why;
    if (CreateTableAndRow(file, record, why))
        return true;
    if (made_here) {
        ::unlink(file.c_str());
        ::unlink((file + "-journal").c_str());
    }
    SetError(error, why);
    return false;
}

bool LoadSettingsFile(const std::string& file, SetupRecord& record, LoadReport* report)
{
    LoadReport local;
    LoadReport& out = report ? *report : local;
    out = LoadReport();

    if (IsSqlite2File(file)) {
        out.save_allowed = false;
        out.reason = Sqlite2Reason(file);
        return false;
    }
    SqlDatabase db;
    if (!db.Open(file)) {
        out.save_allowed = false;
        out.reason = OpenFailure(file, db);
        return false;
    }
    SqlTable table(db);

    bool loaded = false;
    if (QuerySingle(table, "winport")) {
        if (const char* port = table.Cell(0, 0)) // a NULL cell keeps the value
            record.winport = port;
        loaded = LoadColumns(table, record, std::begin(line_columns), std::end(line_columns), out);
    } else {
        NoteColumnFault(table, "winport", true, out);
    }

    if (loaded) {
        for (int i = 1; i <= 5; ++i) { // a colour that cannot be read keeps its value
            const std::string column = "c" + std::to_string(i);
            long long v;
            if (!QuerySingle(table, column.c_str()))
                NoteColumnFault(table, column.c_str(), false, out);
            else if (CellNumber(table.Cell(0, 0), v))
                record.c[i - 1] = static_cast<ColourRule>(static_cast<unsigned long long>(v));
        }
        loaded = LoadColumns(table, record, std::begin(geometry_columns),
                             std::end(geometry_columns), out);
    }
    if (loaded)
        LoadAddedColumns(table, record, out);
    LoadMacros(table, record, out);

    if (db.IsReadOnly()) {
        out.save_allowed = false;
        out.reason = out.reason.empty() ? "the file is read-only"
                                        : out.reason + "; the file is read-only";
    }
    return loaded;
}

bool SaveSettingsFile(const std::string& file, const SetupRecord& record, std::string* error)
{
    if (IsSqlite2File(file)) {
        SetError(error, Sqlite2Reason(file));
        return false;
    }
    SqlDatabase db;
    if (!db.Open(file)) {
        SetError(error, OpenFailure(file, db));
        return false;
    }
    SqlStatement statement(db);
    std::string why;

    if (!Change(statement, why, "UPDATE setup SET winport=%Q;", record.winport.c_str()) ||
        !SaveColumns(statement, record, std::begin(line_columns), std::end(line_columns), why)) {
        SetError(error, why);
        return false;
    }
    for (int i = 1; i <= 5; ++i) { // a failure ends the colour updates only
        std::string ignored;
        if (!Change(statement, ignored, "UPDATE setup SET c%d=%d;", i,
                    static_cast<int>(record.c[i - 1])))
            break;
    }
    SqlTable table(db);
    if (!SaveColumns(statement, record, std::begin(geometry_columns), std::end(geometry_columns),
                     why) ||
        !SaveAddedColumns(statement, table, record, why) ||
        !InTransaction(statement, why, [&] { return WriteMacros(statement, record, why); })) {
        SetError(error, why);
        return false;
    }
    return true;
}
