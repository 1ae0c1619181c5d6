#pragma once
/// The settings dialog: the serial, GPIB, logging, colour and macro pages of the settings record.

class wxWindow;
struct SetupRecord;

/// Number of pages of the settings dialog.
constexpr int kSettingsPageCount = 5;
/// Index of the macros page.
constexpr int kMacrosPage = 4;
/// Bar labels of the pages, in page order; each is also its bar item's name.
extern const char* const kSettingsPageLabels[kSettingsPageCount];

/// Shows the settings dialog modally over parent with the record's values. The serial page
/// is enabled when enableSerial (no connection open), the GPIB page when that and
/// gpibPresent both hold. On "OK" every page writes back into the record and the result is
/// true; otherwise the record is left untouched and the result is false. The dialog opens on
/// the page `firstPage`.
bool ShowSettingsDialog(wxWindow* parent, SetupRecord* settings, bool enableSerial,
                        bool gpibPresent, int firstPage = 0);
