#pragma once
/// User-defined commands: a name and a line sent with one key (Ctrl+1 to Ctrl+9).

#include <string>

#include <wx/string.h>

/// One macro slot. Both texts are kept as UTF-8, as typed.
struct Macro {
    std::string name; ///< shown in the Macros menu; the text stands in when it is empty
    std::string text; ///< the line to send; "$XX" escapes give any byte, "$$" a dollar sign
    int every = 0;    ///< polling interval in milliseconds; 0 sends the line once

    /// A slot is in use when it has a name or a text (an empty text sends the EOS alone).
    bool IsUsed() const { return !name.empty() || !text.empty(); }
    bool operator==(const Macro& other) const
    {
        return name == other.name && text == other.text && every == other.every;
    }
};

/// Number of macro slots.
constexpr int kMacroCount = 9;
/// Longest polling interval, in milliseconds (one day).
constexpr int kMacroEveryMax = 86400000;
/// A stored interval kept within 0 and kMacroEveryMax (negative values from elsewhere are 0).
int ClampMacroEvery(long long every);

/// The bytes a macro sends, before the EOS: its text with the cooked-hex escapes decoded.
/// Text that is UTF-8 sends characters up to U+00FF as one byte each, others as '?'; text
/// that is not (written by another program) sends its bytes as stored.
std::string MacroBytes(const Macro& macro);
/// Stored bytes as text to show or edit: UTF-8 when they are, otherwise each byte as the
/// character of its value (U+0000 to U+00FF), which sends the same byte again.
wxString StoredText(const std::string& bytes);
/// The Macros menu label of slot `index` (0 based): "&1 name\tCtrl+1", or "&1 (empty)\tCtrl+1" for an
/// unused slot. The name's '&' are kept literal, tabs and line breaks become spaces, and a
/// long name is cut with an ellipsis.
wxString MacroMenuLabel(int index, const Macro& macro);
