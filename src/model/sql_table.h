#pragma once
/// Runs one query and keeps its whole result table.

#include <string>

class SqlDatabase;

class SqlTable {
public:
    explicit SqlTable(SqlDatabase& database);
    ~SqlTable();
    SqlTable(const SqlTable&) = delete;
    SqlTable& operator=(const SqlTable&) = delete;

    /// Runs a query; `format` may use SQLite's printf escapes (%Q, %q, %d).
    bool Query(const char* format, ...);
    /// Text of a cell; nullptr for an SQL NULL or a cell outside the table.
    const char* Cell(int row, int column) const;
    int Rows() const { return rows; }
    int Columns() const { return columns; }
    int Cells() const { return rows * columns; }
    const std::string& Error() const { return error; }
    /// SQLite result code of the last query (0 when it succeeded).
    int Code() const { return code; }

private:
    void Free();

    SqlDatabase& database;
    char** result = nullptr;
    int rows = 0;
    int columns = 0;
    std::string error;
    int code = 0;
};
