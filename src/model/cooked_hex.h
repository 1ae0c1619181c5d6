#pragma once
/// Decoding of '$' hex escapes in a cooked-hex line.

#include <string>

#include <wx/string.h>

/// Turns "$XX" escapes (two hex digits) into bytes and "$$" into '$'; any other '$' is kept
/// as it was typed, with what follows it. `kept_dollar`, when given, is set when a '$' was
/// kept that way (the user may not know the notation).
std::string DecodeCookedHex(const std::string& line, bool* kept_dollar = nullptr);
/// Same for text; characters up to U+00FF count as one byte each, others as '?'.
std::string DecodeCookedHex(const wxString& line, bool* kept_dollar = nullptr);
/// Same for a NUL-terminated byte string.
std::string DecodeCookedHex(const char* line, bool* kept_dollar = nullptr);

/// The bytes of a console line: characters up to U+00FF as one byte each, others as '?'.
std::string ConsoleLineBytes(const wxString& line);
