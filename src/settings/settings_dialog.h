#pragma once
/// The settings dialog: the serial, GPIB, logging and colour pages of the settings record.

class wxWindow;
struct SetupRecord;

/// Bar labels of the four pages, in page order; each is also its bar item's name.
extern const char* const kSettingsPageLabels[4];

/// Shows the settings dialog modally over parent with the record's values. The serial page
/// is enabled when enableSerial (no connection open), the GPIB page when that and
/// gpibPresent both hold. On "OK" every page writes back into the record and the result is
/// true; otherwise the record is left untouched and the result is false.
bool ShowSettingsDialog(wxWindow* parent, SetupRecord* settings, bool enableSerial,
                        bool gpibPresent);
