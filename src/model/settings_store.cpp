#include "model/settings_store.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "model/settings_file_checks.h"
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

const char* const tabs_table_sql = "CREATE TABLE tabs (position integer);";

const char* const macros_table_sql =
    "CREATE TABLE IF NOT EXISTS macros (slot integer PRIMARY KEY, name text, command text, "
    "every integer);";

namespace {

/// The lines sent from each tab's input line, for Up and Down: tab 1 is the `setup` row's,
/// 2 and on the tab table's rows in their order.
const char* const history_table_sql =
    "CREATE TABLE IF NOT EXISTS history (tab integer, line text);";
/// Lines kept for each tab.
constexpr int kHistoryLines = 100;

int ClampInt(long long v)
{
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

/// Decimal value of a cell's leading digits (0 when none); false for an SQL NULL.
bool CellNumber(const char* text, long long& value)
{
    if (!text)
        return false;
    value = std::strtoll(text, nullptr, 10);
    return true;
}

/// True for a rate outside the usual list that a user may type.
bool IsFreeBaudrate(long long rate)
{
    return rate >= kMinBaudrate && rate <= kMaxBaudrate && !IsStandardBaudrate(int(rate));
}

/// The `baudrate` column: a free rate is stored there as the nearest rate of the list, which
/// every version can open; the free rate itself goes into `custombaud`.
long long StoredBaudrate(const SetupRecord& r)
{
    return IsFreeBaudrate(r.serial.baudrate) ? NearestStandardBaudrate(r.serial.baudrate)
                                             : r.serial.baudrate;
}

/// Reads `custombaud` after `baudrate`: it counts only while `baudrate` still holds its
/// nearest listed rate (a version without the column may have changed the rate since).
void LoadFreeBaudrate(SetupRecord& r, long long v)
{
    if (IsFreeBaudrate(v) && NearestStandardBaudrate(int(v)) == r.serial.baudrate)
        r.serial.baudrate = int(v);
}

/// How a column's value is stored.
enum class Type {
    number, ///< an integer
    quoted, ///< an integer written as a quoted value (the integer column still stores a number)
    text,
};

/// What a file without the column gives.
enum class Missing {
    fails, ///< a column of the first files: the load fails (the field keeps its value)
    keeps, ///< the field keeps its value
    zero,  ///< the field is read as from a 0
};

/// One stored setting: its column and how its field is written into and read from a cell.
struct Column {
    const char* name;
    Type type;
    Missing missing;
    SqlValue (*save)(const SetupRecord&);
    void (*load)(SetupRecord&, const char* cell); ///< never given a NULL cell
};

/// A number as it is written into a column of the type.
SqlValue Stored(Type type, long long v)
{
    return type == Type::quoted ? SqlValue(std::to_string(v)) : SqlValue(v);
}

/// The cell's number: its leading decimal digits, 0 when none.
long long Number(const char* cell)
{
    long long v = 0;
    CellNumber(cell, v);
    return v;
}

// A numeric column: `get` is the value written from record `r`, `set` stores the cell's
// number `v` into `r`. Ints take the value (clamped to int), bytes their low 8 bits, flags 1
// for any non-zero value, choices are kept within their range; texts are taken as they are.
#define NUMBER_COLUMN(col, type, missing, get, set)                                      \
    { col, type, missing, [](const SetupRecord& r) { return Stored(type, (get)); },      \
      [](SetupRecord& r, const char* cell) { const long long v = Number(cell); set; } }
#define INT_COLUMN(col, field, missing) \
    NUMBER_COLUMN(col, Type::number, missing, r.field, r.field = ClampInt(v))
#define CHOICE_COLUMN(col, field, last, type) \
    NUMBER_COLUMN(col, type, Missing::fails, static_cast<long long>(r.field),  \
                  r.field = static_cast<decltype(r.field)>(v < 0 ? 0 : v > last ? last : int(v)))
#define BYTE_COLUMN(col, field) \
    NUMBER_COLUMN(col, Type::number, Missing::fails, r.field, \
                  r.field = static_cast<uint8_t>(v & 0xFF))
#define FLAG_COLUMN(col, field, missing) \
    NUMBER_COLUMN(col, Type::number, missing, r.field ? 1 : 0, r.field = v != 0)
#define COLOUR_COLUMN(col, i) \
    NUMBER_COLUMN(col, Type::number, Missing::fails, static_cast<int32_t>(r.c[i]), \
                  r.c[i] = static_cast<ColourRule>(static_cast<unsigned long long>(v)))
#define TEXT_COLUMN(col, field, missing)                                                 \
    { col, Type::text, missing, [](const SetupRecord& r) { return SqlValue(r.field); },  \
      [](SetupRecord& r, const char* cell) { r.field = cell; } }

/// Every stored setting in the order of the settings table, after the unused first column
/// `gnuport`: the thirty columns of the first files (the line and view settings, the colour
/// rules and the window rectangle), then those added since, at the end of the table, so that
/// older programs read the file as before. A new setting is a new line at the end.
const Column columns[] = {
    TEXT_COLUMN("winport", winport, Missing::fails),
    NUMBER_COLUMN("baudrate", Type::number, Missing::fails, StoredBaudrate(r),
                  r.serial.baudrate = ClampInt(v)),
    BYTE_COLUMN("wordlen", serial.wordlen),
    BYTE_COLUMN("stopbits", serial.stopbits),
    INT_COLUMN("parity", serial.parity, Missing::fails),
    FLAG_COLUMN("rtscts", serial.rtscts, Missing::fails),
    FLAG_COLUMN("xonxoff", serial.xonxoff, Missing::fails),
    INT_COLUMN("adr1", gpib.adr1, Missing::fails),
    INT_COLUMN("adr2", gpib.adr2, Missing::fails),
    INT_COLUMN("timeout", gpib.timeout, Missing::fails),
    FLAG_COLUMN("eot", gpib.eot, Missing::fails),
    BYTE_COLUMN("eosChar", gpib.eosChar),
    BYTE_COLUMN("eosMode", gpib.eosMode),
    FLAG_COLUMN("connect", connect, Missing::fails),
    FLAG_COLUMN("viewas", viewas, Missing::fails),
    FLAG_COLUMN("refresh", refresh, Missing::fails),
    CHOICE_COLUMN("eos", eos, 4, Type::quoted),  // <lf>, <cr>, <crlf>, <lfcr>, <none>
    CHOICE_COLUMN("term", term, 2, Type::number), // cooked, cooked hex, raw
    FLAG_COLUMN("tbtext", tbtext, Missing::fails),
    INT_COLUMN("sashpos", sashpos, Missing::fails),
    COLOUR_COLUMN("c1", 0),
    COLOUR_COLUMN("c2", 1),
    COLOUR_COLUMN("c3", 2),
    COLOUR_COLUMN("c4", 3),
    COLOUR_COLUMN("c5", 4),
    INT_COLUMN("xpos", xpos, Missing::fails),
    INT_COLUMN("ypos", ypos, Missing::fails),
    INT_COLUMN("width", width, Missing::fails),
    INT_COLUMN("height", height, Missing::fails),
    // Added since; the first files' table is made with `reconnect` already.
    FLAG_COLUMN("reconnect", reconnect, Missing::keeps),
    FLAG_COLUMN("joincrlf", joincrlf, Missing::zero), // older files keep CR LF as two rows
    FLAG_COLUMN("timestamps", timestamps, Missing::zero),
    INT_COLUMN("connpage", connpage, Missing::zero), // older files reopened the serial port
    INT_COLUMN("gpibctl", gpib.controller, Missing::zero), // older files used the GPIB library
    TEXT_COLUMN("gpibport", gpib.adapterPort, Missing::keeps),
    FLAG_COLUMN("chart", chart, Missing::zero), // older files show no chart
    // A typed rate outside the list, 0 for a listed one; older files have listed rates only.
    NUMBER_COLUMN("custombaud", Type::number, Missing::keeps,
                  IsFreeBaudrate(r.serial.baudrate) ? r.serial.baudrate : 0,
                  LoadFreeBaudrate(r, v)),
    FLAG_COLUMN("chartall", chartall, Missing::zero), // older files charted every line
    FLAG_COLUMN("showsent", showsent, Missing::zero),
    // Older files keep 256 MiB in memory.
    NUMBER_COLUMN("keepmib", Type::number, Missing::keeps, r.keepmib,
                  r.keepmib = v < kMinKeepMib ? kMinKeepMib : v > kMaxKeepMib ? kMaxKeepMib : int(v)),
};

#undef NUMBER_COLUMN
#undef INT_COLUMN
#undef CHOICE_COLUMN
#undef BYTE_COLUMN
#undef FLAG_COLUMN
#undef COLOUR_COLUMN
#undef TEXT_COLUMN

/// The type a column added to a table is made with.
const char* SqlType(const Column& c)
{
    return c.type == Type::text ? "varchar(256)" : "integer";
}

/// Why a query failed, in plain words.
std::string QueryFailure(const SqlTable& table)
{
    return SqlFailure(table.Code(), table.Error());
}

/// Why a statement failed, in plain words.
std::string StatementFailure(const SqlStatement& statement)
{
    return SqlFailure(statement.Code(), statement.Error());
}

/// What the file holds under the two names the settings use.
struct Layout {
    bool ok = false;            ///< the file could be looked at and its layout is usable
    std::string reason;         ///< why not
    bool has_setup = false;
    bool has_macros = false;
    bool macros_ours = false;   ///< the macro table has the columns this program writes
    bool macros_every = false;  ///< the macro table has the polling interval (newer files)
    std::vector<std::string> setup_columns;
    bool has_history = false;   ///< the file has the input lines' table
    bool history_ours = false;  ///< ... a plain table with the columns this program writes
};

bool Has(const std::vector<std::string>& names, const char* name)
{
    for (const std::string& n : names)
        if (sqlite3_stricmp(n.c_str(), name) == 0)
            return true;
    return false;
}

/// What the file holds under a table name that only this program writes.
enum class NamedTable {
    absent,   ///< nothing of that name
    plain,    ///< a plain table (its columns in `columns`)
    other,    ///< a view, a virtual table or anything else: never read or written
    unknown,  ///< the file could not be asked (`reason` says why)
};

/// Looks at the table `name`: a plain table's columns are listed in `columns`.
NamedTable LookAtTable(SqlTable& table, const char* name, std::vector<std::string>& columns,
                       std::string& reason)
{
    columns.clear();
    if (!table.Query("SELECT type, sql FROM sqlite_master WHERE type IN ('table', 'view') AND "
                     "name COLLATE NOCASE = %Q LIMIT 2;", name)) {
        reason = QueryFailure(table);
        return NamedTable::unknown;
    }
    if (table.Rows() == 0)
        return NamedTable::absent;
    const char* type = table.Cell(0, 0);
    const char* sql = table.Cell(0, 1);
    if (table.Rows() != 1 || !type || std::strcmp(type, "table") != 0 || !sql ||
        sqlite3_strnicmp(sql, "CREATE TABLE", 12) != 0)
        return NamedTable::other;
    if (!table.Query("SELECT name FROM pragma_table_info(%Q) LIMIT 1000;", name)) {
        reason = QueryFailure(table);
        return NamedTable::unknown;
    }
    for (int row = 0; row < table.Rows(); ++row)
        if (const char* column = table.Cell(row, 0))
            columns.push_back(column);
    return NamedTable::plain;
}

/// Looks at what `history` is: absent, a plain table of ours, or something else, which is
/// neither read nor written. False only when the file cannot be asked.
bool ReadHistoryLayout(SqlTable& table, Layout& layout)
{
    std::vector<std::string> names;
    const NamedTable found = LookAtTable(table, "history", names, layout.reason);
    layout.has_history = found == NamedTable::plain || found == NamedTable::other;
    layout.history_ours = found == NamedTable::plain && Has(names, "tab") && Has(names, "line");
    return found != NamedTable::unknown;
}

/// Reads tab `tab`'s newest lines, oldest first; a table that is not ours gives none. False
/// (none, and `why` set) when the table cannot be read.
bool LoadHistory(SqlTable& table, const Layout& layout, int tab, std::vector<std::string>& lines,
                 std::string& why)
{
    lines.clear();
    if (!layout.history_ours)
        return true;
    if (!table.Query("SELECT line FROM (SELECT rowid AS r, line FROM history WHERE tab = %d "
                     "AND typeof(line) = 'text' ORDER BY rowid DESC LIMIT %d) ORDER BY r;",
                     tab, kHistoryLines) ||
        (table.Rows() > 0 && table.Columns() != 1)) {
        why = table.Error().empty() ? "the table changed while it was read" : QueryFailure(table);
        return false;
    }
    for (int row = 0; row < table.Rows(); ++row)
        if (const char* line = table.Cell(row, 0))
            lines.push_back(line);
    return true;
}

/// What the load says of a part it could not read, which the save then keeps.
const char* const kKeptInFile = "; they are kept in the file as they are";

/// Adds one more reason to what the report says.
void AddReason(LoadReport& report, const std::string& why)
{
    report.reason = report.reason.empty() ? why : report.reason + "; " + why;
}

/// Marks the input lines kept, saying why they could not be read (once).
void KeepHistory(LoadReport& report, const std::string& why)
{
    if (report.kept.history)
        return;
    report.kept.history = true;
    AddReason(report, "the input lines cannot be read (" + why + ")" + kKeptInFile);
}

/// Looks at what `setup` and `macros` are: both must be plain tables (a view or a virtual
/// table could run anything when read). A missing `setup` is for the caller to judge.
Layout ReadLayout(SqlTable& table)
{
    Layout layout;
    // Tables, views and indexes share their names; triggers have names of their own.
    if (!table.Query("SELECT name, type, sql FROM sqlite_master WHERE type IN ('table', 'view') "
                     "AND name COLLATE NOCASE IN ('setup', 'macros') LIMIT 10;")) {
        layout.reason = QueryFailure(table);
        return layout;
    }
    for (int row = 0; row < table.Rows(); ++row) {
        const char* name = table.Cell(row, 0);
        const char* type = table.Cell(row, 1);
        const char* sql = table.Cell(row, 2);
        const bool setup = name && sqlite3_stricmp(name, "setup") == 0;
        const bool plain = type && std::strcmp(type, "table") == 0 && sql &&
                           sqlite3_strnicmp(sql, "CREATE TABLE", 12) == 0;
        if (!plain) {
            layout.reason = std::string(setup ? "the settings" : "the macros") +
                            " in the file are not a plain table";
            return layout;
        }
        (setup ? layout.has_setup : layout.has_macros) = true;
    }
    if (layout.has_setup) {
        if (!table.Query("SELECT name FROM pragma_table_info('setup') LIMIT 1000;")) {
            layout.reason = QueryFailure(table);
            return layout;
        }
        for (int row = 0; row < table.Rows(); ++row)
            if (const char* name = table.Cell(row, 0))
                layout.setup_columns.push_back(name);
    }
    if (layout.has_macros) {
        if (!table.Query("SELECT name FROM pragma_table_info('macros') LIMIT 1000;")) {
            layout.reason = QueryFailure(table);
            return layout;
        }
        std::vector<std::string> names;
        for (int row = 0; row < table.Rows(); ++row)
            if (const char* name = table.Cell(row, 0))
                names.push_back(name);
        layout.macros_ours = Has(names, "slot") && Has(names, "name") && Has(names, "command");
        layout.macros_every = Has(names, "every");
    }
    if (!ReadHistoryLayout(table, layout))
        return layout;
    layout.ok = true;
    return layout;
}

/// The settings table must hold exactly one row; empty when it does, else why not.
std::string CheckOneRow(SqlTable& table)
{
    long long n = 0;
    if (!table.Query("SELECT count(*) FROM setup;") || table.Cells() != 1 ||
        !CellNumber(table.Cell(0, 0), n))
        return table.Error().empty() ? "the table does not have exactly one row"
                                     : QueryFailure(table);
    if (n == 1)
        return std::string();
    return n == 0 ? std::string("the table has no row") : "the table has " + std::to_string(n) + " rows";
}

/// Reads one column of the one row: false (the reason in `why`) when the query fails.
/// A NULL cell leaves `text` null.
bool ReadCell(SqlTable& table, const char* column, const char*& text, std::string& why)
{
    // Two rows at most: enough to tell that there is not exactly one.
    if (!table.Query("SELECT \"%w\" FROM setup LIMIT 2;", column) || table.Cells() != 1) {
        why = table.Error().empty() ? "the table changed while it was read" : QueryFailure(table);
        return false;
    }
    text = table.Cell(0, 0);
    return true;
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
        error = StatementFailure(statement);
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

/// Replaces the history of the tabs written: the first (tab 1), and when `tabs` is given the
/// further ones, whose older rows beyond the last tab go. A table that is not ours is left.
bool WriteHistory(SqlStatement& statement, const Layout& layout, const SetupRecord& first,
                  const std::vector<SetupRecord>* tabs, std::string& error)
{
    if (layout.has_history && !layout.history_ours)
        return true;
    if (!Exec(statement, error, "%s", history_table_sql))
        return false;
    auto write = [&](long long tab, const std::vector<std::string>& lines) {
        if (!statement.Execute("DELETE FROM history WHERE tab = ?1;", {tab})) {
            error = statement.Error();
            return false;
        }
        const size_t from = lines.size() > size_t(kHistoryLines) ? lines.size() - kHistoryLines : 0;
        for (size_t i = from; i < lines.size(); ++i)
            if (!statement.Execute("INSERT INTO history (tab, line) VALUES (?1, ?2);",
                                   {tab, lines[i]})) {
                error = statement.Error();
                return false;
            }
        return true;
    };
    if (!write(1, first.history))
        return false;
    if (!tabs)
        return true;
    for (size_t i = 0; i < tabs->size(); ++i)
        if (!write(static_cast<long long>(i + 2), (*tabs)[i].history))
            return false;
    if (!statement.Execute("DELETE FROM history WHERE tab > ?1 OR tab < 1;",
                           {static_cast<long long>(tabs->size() + 1)})) {
        error = statement.Error();
        return false;
    }
    return true;
}

/// Writes the record's used macro slots (numbered 1 to 9) over whatever the table held; a
/// table of an older version gets the interval column at its end first.
bool WriteMacros(SqlStatement& statement, const SetupRecord& r, bool has_every, std::string& error)
{
    if (!Exec(statement, error, "%s", macros_table_sql) ||
        (!has_every && !Exec(statement, error, "ALTER TABLE macros ADD COLUMN every integer;")) ||
        !Exec(statement, error, "DELETE FROM macros;"))
        return false;
    for (int i = 0; i < kMacroCount; ++i) {
        const Macro& m = r.macros[i];
        if (!m.IsUsed())
            continue;
        if (!statement.Execute(
                "INSERT INTO macros (slot, name, command, every) VALUES (?1, ?2, ?3, ?4);",
                {i + 1, m.name, m.text, static_cast<long long>(m.every)})) {
            error = statement.Error();
            return false;
        }
    }
    return true;
}

/// The two tables that hold the stored settings: the first tab's one row, the further tabs' rows.
enum class Target { setup, tabs };

/// Adds the columns the table lacks (`present`: those it has, which the added ones join), at
/// its end in the order of the list. The settings table gets those added since the first
/// files only: one that lacks a column of the first files is never repaired.
bool AddMissingColumns(SqlStatement& statement, Target target, std::vector<std::string>& present,
                       std::string& error)
{
    for (const Column& c : columns) {
        if (Has(present, c.name) || (target == Target::setup && c.missing == Missing::fails))
            continue;
        // The settings table names its columns bare, as the first files did.
        const bool added =
            target == Target::setup
                ? Exec(statement, error, "ALTER TABLE setup ADD COLUMN %s %s;", c.name, SqlType(c))
                : Exec(statement, error, "ALTER TABLE tabs ADD COLUMN \"%w\" %s;", c.name,
                       SqlType(c));
        if (!added)
            return false;
        present.push_back(c.name);
    }
    return true;
}

/// Writes the record into the settings table's one row in one statement with bound values:
/// every column of the list the table has (`present`); the row must change.
bool WriteColumns(SqlStatement& statement, const SetupRecord& record,
                  const std::vector<std::string>& present, std::string& error)
{
    std::string sql = "UPDATE setup SET ";
    std::vector<SqlValue> values;
    for (const Column& c : columns) {
        if (!Has(present, c.name))
            continue;
        if (!values.empty())
            sql += ", ";
        values.push_back(c.save(record));
        sql += std::string(c.name) + "=?" + std::to_string(values.size());
    }
    sql += ";";
    if (!statement.Execute(sql, values)) {
        error = StatementFailure(statement);
        return false;
    }
    if (statement.Changes() == 0) {
        error = "the table has no row";
        return false;
    }
    return true;
}

/// Writes the record into the settings table's row, giving the table the columns added
/// since the first files first (`present`: the columns it has).
bool WriteRow(SqlStatement& statement, std::vector<std::string> present,
              const SetupRecord& record, std::string& error)
{
    return AddMissingColumns(statement, Target::setup, present, error) &&
           WriteColumns(statement, record, present, error);
}

/// Runs `steps` inside one transaction: committed when it succeeds, rolled back otherwise.
template <typename Steps>
bool InTransaction(SqlStatement& statement, std::string& error, const char* begin, Steps steps)
{
    if (!Exec(statement, error, "%s", begin))
        return false;
    bool ok = steps() && Exec(statement, error, "COMMIT;");
    if (!ok) {
        std::string ignored; // the rollback may find the transaction already ended
        Exec(statement, ignored, "ROLLBACK;");
    }
    return ok;
}

/// Reads the macro table when the file has one; unused slots are empty, rows outside 1..9
/// are ignored. A table that cannot be read leaves the record's macros as they were, and is
/// kept in the file.
void LoadMacros(SqlTable& table, const Layout& layout, SetupRecord& record, LoadReport& report)
{
    if (!layout.has_macros)
        return; // a file of an older version: no macros yet
    // A table of an older version has no intervals: its macros are sent once.
    if (!table.Query(layout.macros_every
                         ? "SELECT slot, name, command, every FROM macros WHERE slot BETWEEN 1 "
                           "AND %d ORDER BY rowid LIMIT 100;"
                         : "SELECT slot, name, command, 0 FROM macros WHERE slot BETWEEN 1 "
                           "AND %d ORDER BY rowid LIMIT 100;",
                     kMacroCount) ||
        (table.Rows() > 0 && table.Columns() != 4)) { // a result without rows has no columns
        report.kept.macros = true;
        AddReason(report, "the macros cannot be read (" + QueryFailure(table) + ")" + kKeptInFile);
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
        long long every = 0;
        m.every = CellNumber(table.Cell(row, 3), every) ? ClampMacroEvery(every) : 0;
    }
}

/// Reads the one row into `record`: every column the table has; a column it lacks keeps the
/// field's value or gives what an older file stands for. False when a column of the first
/// files is missing or anything fails; a failure forbids the save.
bool LoadRow(SqlTable& table, const Layout& layout, SetupRecord& record, LoadReport& report)
{
    std::vector<std::string> missing;
    for (const Column& c : columns) {
        if (!Has(layout.setup_columns, c.name)) {
            if (c.missing == Missing::fails)
                missing.push_back(c.name);
            else if (c.missing == Missing::zero)
                c.load(record, "0");
            continue;
        }
        const char* cell = nullptr;
        std::string why;
        if (!ReadCell(table, c.name, cell, why)) {
            report.save_allowed = false;
            report.reason = why;
            return false;
        }
        if (cell) // a NULL cell keeps the value
            c.load(record, cell);
    }
    if (missing.empty())
        return true;
    report.reason = missing.size() == 1 ? "the table has no column " + missing[0]
                                        : "the table has no columns " + missing[0];
    for (size_t i = 1; i < missing.size(); ++i)
        report.reason += ", " + missing[i];
    return false;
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
    SetupRecord unconnected = r; // a new file never opens the connection at start
    unconnected.connect = false;
    return InTransaction(statement, error, "BEGIN IMMEDIATE;", [&] {
        // The table as the first files had it, whose first column no version reads.
        if (!Exec(statement, error, "%s", setup_table_sql) ||
            !Exec(statement, error, "INSERT INTO setup (gnuport) VALUES ('/dev/cua0');") ||
            !WriteMacros(statement, r, true, error))
            return false;
        std::vector<std::string> made;
        if (LookAtTable(table, "setup", made, error) != NamedTable::plain) {
            if (error.empty())
                error = "the settings table could not be made";
            return false;
        }
        return WriteRow(statement, made, unconnected, error);
    });
}

void SetError(std::string* out, const std::string& error)
{
    if (out)
        *out = error;
}

/// The most further tabs a file gives (more rows are not read).
constexpr int kMaxTabs = 64;

/// What the file holds under the name of the tab table.
struct TabLayout {
    bool ok = false;          ///< the file could be looked at and the table (if any) is usable
    std::string reason;       ///< why not
    bool present = false;
    std::vector<std::string> columns;
};

/// Looks at `tabs`: it must be a plain table with a position column, like `setup`.
TabLayout ReadTabLayout(SqlTable& table)
{
    TabLayout layout;
    switch (LookAtTable(table, "tabs", layout.columns, layout.reason)) {
    case NamedTable::unknown: return layout;
    case NamedTable::absent: layout.ok = true; return layout;
    case NamedTable::other:
        layout.reason = "the tabs in the file are not a plain table";
        return layout;
    case NamedTable::plain: break;
    }
    layout.present = true;
    if (!Has(layout.columns, "position")) {
        layout.reason = "the tabs table has no column position";
        return layout;
    }
    layout.ok = true;
    return layout;
}

/// Reads the further tabs' rows in the order of their positions; false (`why` set) when
/// any query fails.
bool LoadTabRows(SqlTable& table, const TabLayout& layout, const SetupRecord& first,
                 std::vector<SetupRecord>& tabs, std::string& why)
{
    if (!table.Query("SELECT count(*) FROM (SELECT 1 FROM tabs LIMIT %d);", kMaxTabs) ||
        table.Cells() != 1) {
        why = QueryFailure(table);
        return false;
    }
    long long rows = 0;
    CellNumber(table.Cell(0, 0), rows);
    std::vector<SetupRecord> read(static_cast<size_t>(rows), first);
    for (const Column& c : columns) {
        if (!Has(layout.columns, c.name))
            continue;
        // One read transaction and a total order: every column lists the rows alike.
        if (!table.Query("SELECT \"%w\" FROM tabs ORDER BY position, rowid LIMIT %d;", c.name,
                         kMaxTabs) ||
            table.Rows() != static_cast<int>(rows)) {
            why = table.Error().empty() ? "the table changed while it was read"
                                        : QueryFailure(table);
            return false;
        }
        for (int row = 0; row < table.Rows(); ++row)
            if (const char* cell = table.Cell(row, 0)) // a NULL cell keeps the first tab's
                c.load(read[row], cell);
    }
    tabs = std::move(read);
    return true;
}

/// Replaces the tab table's rows with `tabs` (positions from 2 on), making the table or
/// adding the columns it lacks first.
bool WriteTabs(SqlStatement& statement, const TabLayout& layout,
               const std::vector<SetupRecord>& tabs, std::string& error)
{
    if (!layout.present && tabs.empty())
        return true; // a file of one tab stays as older programs made it
    if (!layout.present && !Exec(statement, error, "%s", tabs_table_sql))
        return false;
    std::vector<std::string> present =
        layout.present ? layout.columns : std::vector<std::string>{"position"};
    if (!AddMissingColumns(statement, Target::tabs, present, error) ||
        !Exec(statement, error, "DELETE FROM tabs;"))
        return false;
    for (size_t i = 0; i < tabs.size(); ++i) {
        std::string names = "position";
        std::string marks = "?1";
        std::vector<SqlValue> values{static_cast<long long>(i + 2)};
        for (const Column& c : columns) {
            values.push_back(c.save(tabs[i]));
            names += std::string(", \"") + c.name + "\"";
            marks += ", ?" + std::to_string(values.size());
        }
        if (!statement.Execute("INSERT INTO tabs (" + names + ") VALUES (" + marks + ");",
                               values)) {
            error = StatementFailure(statement);
            return false;
        }
    }
    return true;
}

/// The parts a save writes each under its own savepoint, in the order it writes them.
enum class Part { settings, macros, tabs, history };

/// How the error names a part.
const char* PartName(Part part)
{
    switch (part) {
    case Part::settings: return "the first tab's settings";
    case Part::macros: return "the macros";
    case Part::tabs: return "the tabs";
    case Part::history: return "the input lines";
    }
    return "";
}

/// What one save learnt of its parts: those the file refused are left as they were.
struct PartsSaved {
    bool refused[4] = {};
    std::string said;   ///< the refused parts and why, for the error
    bool again = false; ///< a refusal took the whole transaction with it: start over without that part

    bool Refused(Part part) const { return refused[static_cast<int>(part)]; }
    void Refuse(Part part, bool constraint, const std::string& why)
    {
        refused[static_cast<int>(part)] = true;
        const std::string text = std::string(PartName(part)) +
                                 (constraint ? " were refused (" : " were not saved (") + why + ")";
        said = said.empty() ? text : said + "; " + text;
    }
};

/// Writes one part under its own savepoint: when `steps` fails (`why` set), that part alone is
/// undone and named in `parts`, and the save goes on. False when the transaction is lost
/// (then `error` is set; after a refusal `parts.again` says to start over without the part).
template <typename Steps>
bool SavePart(SqlStatement& statement, Part part, PartsSaved& parts, std::string& error,
              Steps steps)
{
    if (parts.Refused(part))
        return true;
    if (!Exec(statement, error, "SAVEPOINT part;"))
        return false;
    std::string why;
    if (steps(why))
        return Exec(statement, error, "RELEASE part;");
    // A constraint of the file's making (CHECK, NOT NULL, UNIQUE) refuses our rows.
    const bool constraint = (statement.Code() & 0xFF) == SQLITE_CONSTRAINT;
    std::string ignored;
    if (Exec(statement, ignored, "ROLLBACK TO part;") && Exec(statement, ignored, "RELEASE part;")) {
        parts.Refuse(part, constraint, why);
        return true;
    }
    // The savepoint went with the transaction: a constraint that rolls back (ON CONFLICT
    // ROLLBACK), or a failure of the whole (time out, disk).
    if (constraint) {
        parts.Refuse(part, constraint, why);
        parts.again = true;
    }
    error = why;
    return false;
}

/// Saves the record, and the further tabs when `tabs` is given, in one transaction, leaving
/// the parts in `kept` as they are.
bool SaveFile(const std::string& file, const SetupRecord& record,
              const std::vector<SetupRecord>* tabs, const KeptParts& kept, std::string* error);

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
    out.kept.tabs = true; // until LoadTabSettings has read them

    SqlDatabase db;
    if (!OpenSettingsFile(file, db, out.reason)) {
        out.save_allowed = false;
        return false;
    }
    SqlTable table(db);
    // One read transaction: a save by another program meanwhile is seen whole or not at all.
    if (!table.Query("BEGIN;")) {
        out.save_allowed = false;
        out.reason = QueryFailure(table);
        return false;
    }
    bool loaded = false;
    const Layout layout = ReadLayout(table);
    std::string why;
    if (!layout.ok) {
        out.save_allowed = false;
        out.reason = layout.reason;
    } else if (!layout.has_setup) {
        out.save_allowed = false;
        out.reason = "the file has no settings table";
    } else if (!(why = CheckOneRow(table)).empty()) {
        out.save_allowed = false;
        out.reason = why;
    } else {
        // Read into a copy: a file that fails half-way gives nothing.
        SetupRecord read = record;
        loaded = LoadRow(table, layout, read, out);
        if (out.save_allowed)
            LoadMacros(table, layout, read, out);
        if (out.save_allowed && !LoadHistory(table, layout, 1, read.history, why))
            KeepHistory(out, why);
        if (out.save_allowed && !db.TimedOut())
            record = read;
    }
    table.Query("COMMIT;");
    if (db.TimedOut()) {
        out.save_allowed = false;
        out.reason = sql_timeout_message;
        return false;
    }
    if (!out.save_allowed)
        return false;

    if (db.IsReadOnly()) {
        out.save_allowed = false;
        out.reason = out.reason.empty() ? std::string(read_only_reason)
                                        : out.reason + "; " + read_only_reason;
    } else if (!FolderTakesJournal(file)) {
        out.save_allowed = false;
        out.folder_not_writable = true;
    }
    return loaded;
}

bool SaveSettingsFile(const std::string& file, const SetupRecord& record, std::string* error,
                      const KeptParts& kept)
{
    return SaveFile(file, record, nullptr, kept, error);
}

bool SaveSettingsFile(const std::string& file, const SetupRecord& record,
                      const std::vector<SetupRecord>& tabs, std::string* error,
                      const KeptParts& kept)
{
    return SaveFile(file, record, &tabs, kept, error);
}

bool LoadTabSettings(const std::string& file, const SetupRecord& first,
                     std::vector<SetupRecord>& tabs, std::string* why, LoadReport* report)
{
    tabs.clear();
    SqlDatabase db;
    std::string open_failure;
    if (!OpenSettingsFile(file, db, open_failure)) {
        SetError(why, open_failure);
        return false;
    }
    SqlTable table(db);
    // One read transaction: a save by another program meanwhile is seen whole or not at all.
    if (!table.Query("BEGIN;")) {
        SetError(why, QueryFailure(table));
        return false;
    }
    const TabLayout layout = ReadTabLayout(table);
    std::string reason = layout.reason;
    bool ok = layout.ok && (!layout.present || LoadTabRows(table, layout, first, tabs, reason));
    // Each further tab's input lines (the rows read copied the first tab's); lines that
    // cannot be read are kept in the file, all tabs' alike.
    Layout history;
    std::string history_failure;
    bool history_known = ok;
    if (history_known && !ReadHistoryLayout(table, history)) {
        history_known = false;
        history_failure = history.reason;
    }
    for (size_t i = 0; ok && i < tabs.size(); ++i) {
        if (!history_known ||
            !LoadHistory(table, history, static_cast<int>(i + 2), tabs[i].history,
                         history_failure)) {
            history_known = false;
            tabs[i].history.clear();
        }
    }
    table.Query("COMMIT;");
    if (db.TimedOut()) {
        ok = false;
        reason = sql_timeout_message;
    }
    if (!ok) {
        tabs.clear();
        SetError(why, "the tabs cannot be read (" + reason + ")");
        return false;
    }
    if (report) {
        report->kept.tabs = false;
        if (!history_failure.empty())
            KeepHistory(*report, history_failure);
    }
    return true;
}

namespace {
bool SaveFile(const std::string& file, const SetupRecord& record,
              const std::vector<SetupRecord>* tabs, const KeptParts& kept, std::string* error)
{
    SqlDatabase db;
    std::string why;
    if (!OpenSettingsFile(file, db, why)) {
        SetError(error, why);
        return false;
    }
    if (db.IsReadOnly()) {
        SetError(error, read_only_reason);
        return false;
    }
    SqlStatement statement(db);
    SqlTable table(db);
    std::string partial_failure;
    auto add_failure = [&](const std::string& failure) {
        partial_failure = partial_failure.empty() ? failure : partial_failure + "; " + failure;
    };
    PartsSaved parts;
    // One transaction, begun with the write lock: two programs saving at once take turns,
    // and a save that is cut off leaves the file as it was. Each part under its own
    // savepoint, so that a part the file refuses costs only that part.
    auto save = [&] {
        const Layout layout = ReadLayout(table);
        if (!layout.ok) {
            why = layout.reason;
            return false;
        }
        if (!layout.has_setup) {
            why = "the file has no settings table";
            return false;
        }
        why = CheckOneRow(table);
        if (!why.empty())
            return false;
        if (!SavePart(statement, Part::settings, parts, why, [&](std::string& failure) {
                return WriteRow(statement, layout.setup_columns, record, failure);
            }))
            return false;
        if (kept.macros) {
            // Not read at the start: left as they are, as the start said.
        } else if (layout.has_macros && !layout.macros_ours) {
            // Another program's table of that name: left as it is.
            add_failure("the macros were not saved: the file's macros table is not vantri's");
        } else if (!SavePart(statement, Part::macros, parts, why, [&](std::string& failure) {
                       return WriteMacros(statement, record,
                                          !layout.has_macros || layout.macros_every, failure);
                   })) {
            return false;
        }
        // The further tabs' input lines are written only beside their rows.
        const std::vector<SetupRecord>* tabs_written = nullptr;
        if (tabs && kept.tabs) {
            if (!tabs->empty())
                add_failure("the tabs opened since the start were not saved (the file's tabs "
                            "could not be read and are kept as they are)");
        } else if (tabs) {
            const TabLayout tab_layout = ReadTabLayout(table);
            if (!tab_layout.ok) {
                // A table of that name that is not ours to read is not ours to write either.
                add_failure("the tabs were not saved (" + tab_layout.reason + ")");
            } else {
                if (!SavePart(statement, Part::tabs, parts, why, [&](std::string& failure) {
                        return WriteTabs(statement, tab_layout, *tabs, failure);
                    }))
                    return false;
                if (!parts.Refused(Part::tabs))
                    tabs_written = tabs;
            }
        }
        if (kept.history)
            return true;
        return SavePart(statement, Part::history, parts, why, [&](std::string& failure) {
            return WriteHistory(statement, layout, record, tabs_written, failure);
        });
    };
    // A refusal that rolls the whole transaction back is tried again without that part
    // (each part at most once).
    bool ok = false;
    for (int attempt = 0; attempt <= 4; ++attempt) {
        partial_failure.clear();
        parts.again = false;
        ok = InTransaction(statement, why, "BEGIN IMMEDIATE;", save);
        if (ok || !parts.again)
            break;
    }
    if (!ok) {
        SetError(error, db.TimedOut() ? std::string(sql_timeout_message) : why);
        return false;
    }
    if (!parts.said.empty())
        add_failure(parts.said);
    SetError(error, partial_failure);
    return partial_failure.empty();
}
} // namespace
