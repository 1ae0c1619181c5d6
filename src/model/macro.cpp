#include "model/macro.h"

#include "model/cooked_hex.h"

namespace {
/// Longest name shown in the menu, in characters.
constexpr size_t menu_name_length = 40;
} // namespace

std::string MacroBytes(const Macro& macro)
{
    return DecodeCookedHex(wxString::FromUTF8(macro.text.data(), macro.text.size()));
}

wxString MacroMenuLabel(int index, const Macro& macro)
{
    const int number = index + 1;
    if (!macro.IsUsed())
        return wxString::Format("&%d (empty)\tCtrl+%d", number, number);
    wxString shown = wxString::FromUTF8(macro.name.empty() ? macro.text.data() : macro.name.data(),
                                        macro.name.empty() ? macro.text.size() : macro.name.size());
    for (wxString::iterator it = shown.begin(); it != shown.end(); ++it)
        if (*it == '\t' || *it == '\n' || *it == '\r')
            *it = ' ';
    shown.Trim(true).Trim(false);
    if (shown.length() > menu_name_length)
        shown = shown.Left(menu_name_length - 1) + wxString::FromUTF8("\xE2\x80\xA6");
    shown.Replace("&", "&&");
    return wxString::Format("&%d %s\tCtrl+%d", number, shown, number);
}
