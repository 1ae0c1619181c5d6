#pragma once
/// Decoding of '$' hex escapes in a cooked-hex line.

#include <string>

#include <wx/string.h>

/// Turns "$XX" escapes into bytes: "$$" gives '$', "$X" followed by a non-digit gives the
/// one-digit byte (dropping that character), "$" followed by a non-digit drops both, and an
/// unfinished escape at the end gives nothing.
std::string DecodeCookedHex(const std::string& line);
/// Same for text; characters up to U+00FF count as one byte each, others as '?'.
std::string DecodeCookedHex(const wxString& line);
/// Same for a NUL-terminated byte string.
std::string DecodeCookedHex(const char* line);

/// The bytes of a console line: characters up to U+00FF as one byte each, others as '?'.
std::string ConsoleLineBytes(const wxString& line);
