#pragma once
/// Reads and writes the settings record as the one row of the settings database.

#include <string>

#include "model/setup.h"

/// The statement that creates the settings table: the 30 columns of the first files, then
/// the ones added since (at the end, so that older programs still find theirs).
extern const char* const setup_table_sql;

/// The statement that creates the macro table, when the file has none.
extern const char* const macros_table_sql;

/// What a load learnt about the file beyond success: whether a save may write over it, and why not.
struct LoadReport {
    bool save_allowed = true; ///< false: the file must not be written at close (busy, locked, no or several rows, unreadable, read-only)
    std::string reason;       ///< why the load failed or the save is not allowed, in a few plain words (e.g. "the file is locked by another program", "the table has 2 rows", "file is not a database", "the file is read-only")
};

/// Reads every column into the record; stops at the first column that cannot be read.
/// Then the macro slots, from their own table; a file without it keeps the record's macros.
/// Opens an existing file only. The report says whether the close may save over the file.
bool LoadSettingsFile(const std::string& file, SetupRecord& record, LoadReport* report = nullptr);
/// Makes the file with the table and one row of the record's values (`connect` as 0), and the
/// macro table with the record's macros, all or
/// nothing: a failure leaves no table without its row, and no file when this call made it.
bool CreateSettingsFile(const std::string& file, const SetupRecord& record, std::string* error = nullptr);
/// Writes every column from the record into an existing file; stops at the first statement
/// that fails or changes no row. Once every column is written, replaces the macro table's
/// rows with the record's macros (making the table when the file has none) in one transaction.
bool SaveSettingsFile(const std::string& file, const SetupRecord& record, std::string* error = nullptr);
