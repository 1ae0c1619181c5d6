#pragma once
/// Reads and writes the settings record as the one row of the settings database.

#include <string>

#include "app/setup.h"

/// The statement that creates the settings table (30 columns).
extern const char* const setup_table_sql;

/// Creates the table and inserts one row of the record's values (`connect` as 0).
bool CreateSettingsFile(const std::string& file, const SetupRecord& record);
/// Reads every column into the record; stops at the first column that cannot be read.
bool LoadSettingsFile(const std::string& file, SetupRecord& record);
/// Writes every column from the record; stops at the first statement that fails.
bool SaveSettingsFile(const std::string& file, const SetupRecord& record);
