#pragma once
/// Texts the main window says in its message line, status bar and title.

#include <string>

#include <wx/string.h>

struct LoadReport;
struct SetupRecord;

/// Longest name (port, file) the message line shows whole, in characters.
constexpr size_t message_name_length = 60;

/// A name as the message line shows it: a longer one keeps its start and its end around an
/// ellipsis, so that the line never grows wider than the screen. Bytes that are not UTF-8
/// are shown as the characters of their values.
wxString ShortName(const std::string& name);

/// What the start says about the settings file after a load; empty when all is well.
wxString SettingsProblemText(const std::string& file, bool loaded, const LoadReport& report);

/// A byte count with thousands separated by commas ("12,345").
wxString ByteCount(long long bytes);

/// The text of status field 1: line settings and port, or GPIB address and timeout.
wxString DescribeConnection(const SetupRecord& settings);

/// The window title: the program's name and what it is connected to ("vantri 0.5.8 —
/// /dev/ttyUSB0 115200 8N1", "... — GPIB 0, address 7"), or "... — not connected".
wxString WindowTitle(const wxString& name, const SetupRecord& settings, bool connected);
