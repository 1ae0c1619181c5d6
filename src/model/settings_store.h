#pragma once
/// Reads and writes the settings record as the one row of the settings database.

#include <string>
#include <vector>

#include "model/setup.h"

/// The statement that creates the settings table: the 30 columns of the first files, then
/// the ones added since (at the end, so that older programs still find theirs).
extern const char* const setup_table_sql;

/// The statement that creates the table of the tabs after the first, when a save has some:
/// their position (2, 3, ...), then the settings table's columns, added as for `setup`.
extern const char* const tabs_table_sql;

/// The statement that creates the macro table, when the file has none.
extern const char* const macros_table_sql;

/// The parts of a settings file that are read and written on their own, beside the `setup`
/// row. A part a load could not read is kept: the next save leaves it in the file as it is.
struct KeptParts {
    bool tabs = false;    ///< the tab table (the further tabs), and so their input lines
    bool macros = false;  ///< the macro table
    bool history = false; ///< the input lines of every tab
};

/// What a load learnt about the file beyond success: whether a save may write over it, and why not.
struct LoadReport {
    bool save_allowed = true; ///< false: the file must not be written at close (busy, locked, no or several rows, unreadable, read-only)
    std::string reason;       ///< why the load failed or the save is not allowed, in a few plain words (e.g. "the file is locked by another program", "the table has 2 rows", "file is not a database", "the file is read-only")
    bool folder_not_writable = false; ///< the file is fine, but its folder cannot take the journal a save needs
    /// The parts the save must leave as they are: those that could not be read (each also
    /// said in `reason`), and the tabs until LoadTabSettings has read them.
    KeptParts kept;
};

/// Reads every column the table has into the record (a column it lacks keeps the field's
/// value); a file that cannot be read changes nothing. Then the macro slots, from their own
/// table; a file without it keeps the record's macros. False when a column of the first files
/// is missing or the file cannot be read. Opens an existing file only; the file is untrusted
/// (`setup` and `macros` must be plain tables, every query is bounded in time). The report
/// says whether the close may save over the file, and which parts it must keep: macros or
/// input lines that cannot be read keep the record's and are kept in the file.
bool LoadSettingsFile(const std::string& file, SetupRecord& record, LoadReport* report = nullptr);
/// Makes the file with the table and one row of the record's values (`connect` as 0), and the
/// macro table with the record's macros, all or
/// nothing: a failure leaves no table without its row, and no file when this call made it.
bool CreateSettingsFile(const std::string& file, const SetupRecord& record, std::string* error = nullptr);
/// Writes every column the table has from the record into an existing file, adding the
/// columns added since, and replaces the macro table's rows with the record's macros (making
/// the table when the file has none): all in one transaction, which waits a few seconds for
/// a lock another program holds. False (and nothing written) when any step fails; false also
/// when the file's macro table belongs to another program (then only the settings are written).
bool SaveSettingsFile(const std::string& file, const SetupRecord& record, std::string* error = nullptr,
                      const KeptParts& kept = KeptParts());
/// As above, and replaces the rows of the tab table with the tabs after the first (`tabs`,
/// positions 2, 3, ... in order; the table is made when there are some). A tab table that is
/// not a plain table of ours is left as it is: the rest is saved, the result is false and
/// `error` says why. The parts in `kept` (what the load could not read) are left as they
/// are; tabs given while the tab table is kept are not saved (false, and `error` says so).
/// Each part (the settings row, macros, tabs, input lines) is written under its own
/// savepoint: one the file refuses (a constraint of the file's) is left as it was and named
/// in `error`, and the others are saved.
bool SaveSettingsFile(const std::string& file, const SetupRecord& record,
                      const std::vector<SetupRecord>& tabs, std::string* error = nullptr,
                      const KeptParts& kept = KeptParts());
/// Reads the settings of the tabs after the first, in the order of their positions: each
/// starts as `first` (what every tab shares: macros, view, window) with the table's columns
/// on top. A file without the table (one tab, or an older file) gives none. False (with
/// `why`) when the table cannot be read: then `tabs` is empty, and the rest of the file,
/// read by LoadSettingsFile, is not concerned. With `report` (LoadSettingsFile's): the tab
/// table is marked read when it was, and the input lines are marked kept (and said in its
/// `reason`) when a further tab's lines cannot be read.
bool LoadTabSettings(const std::string& file, const SetupRecord& first,
                     std::vector<SetupRecord>& tabs, std::string* why = nullptr,
                     LoadReport* report = nullptr);
