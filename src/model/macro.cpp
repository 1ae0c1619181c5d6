/*
 * Prepares stored macros for sending and for the menu. Both paths try the stored bytes as UTF-8
 * first and fall back to the raw bytes when that fails.
 */
#include "model/macro.h"

#include "model/cooked_hex.h"

namespace {
/// Longest name shown in the menu, in characters.
constexpr size_t menu_name_length = 40;
} // namespace

int ClampMacroEvery(long long every)
{
    // Compared as long long, so the narrowing cast only sees values that fit an int.
    return every < 0 ? 0 : every > kMacroEveryMax ? kMacroEveryMax : static_cast<int>(every);
}

wxString StoredText(const std::string& bytes)
{
    const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // FromUTF8 returns an empty string for invalid input, so an empty result from non-empty bytes
    // means they are not UTF-8.
    if (!text.empty() || bytes.empty())
        return text;
    wxString latin;
    for (unsigned char b : bytes)
        latin += wxUniChar(static_cast<unsigned>(b));
    return latin;
}

std::string MacroBytes(const Macro& macro)
{
    const wxString text = wxString::FromUTF8(macro.text.data(), macro.text.size());
    if (text.empty() && !macro.text.empty())
        return DecodeCookedHex(macro.text); // not UTF-8: the bytes as they are stored
    return DecodeCookedHex(text);
}

wxString MacroMenuLabel(int index, const Macro& macro)
{
    const int number = index + 1;
    if (!macro.IsUsed())
        return wxString::Format("&%d (empty)\tCtrl+%d", number, number);
    wxString shown = StoredText(macro.name.empty() ? macro.text : macro.name);
    // A tab left in the name would start the menu's shortcut part too early.
    for (wxString::iterator it = shown.begin(); it != shown.end(); ++it)
        if (*it == '\t' || *it == '\n' || *it == '\r')
            *it = ' ';
    shown.Trim(true).Trim(false);
    if (shown.length() > menu_name_length)
        shown = shown.Left(menu_name_length - 1) + wxString::FromUTF8("\xE2\x80\xA6");
    // Doubled after the cut, so the limit counts visible characters and no "&&" pair is split.
    shown.Replace("&", "&&");
    return wxString::Format("&%d %s\tCtrl+%d", number, shown, number);
}
