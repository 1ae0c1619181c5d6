#pragma once
/// The checks a settings file passes before it is opened or written: an SQLite 2 file is
/// named as such and left alone, a failed open says why in plain words, and a file that is
/// read-only, or whose folder cannot take the journal, is not saved over.

#include <string>

class SqlDatabase;

/// Why a file is not saved over when the open found it read-only.
extern const char* const read_only_reason;

/// Why an SQLite call failed, in plain words: a lock another program holds is named as such,
/// anything else is SQLite's own message.
std::string SqlFailure(int code, const std::string& error);

/// Opens an existing settings file into `db`; false (with `why`) when it is an SQLite 2 file,
/// which is not touched, or cannot be opened.
bool OpenSettingsFile(const std::string& file, SqlDatabase& db, std::string& why);

/// True when the file's folder can take the journal SQLite writes beside the file during a
/// save: without it nothing can be saved.
bool FolderTakesJournal(const std::string& file);
