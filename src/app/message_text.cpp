#include "app/message_text.h"

#include "model/macro.h"
#include "model/settings_store.h"
#include "widgets/short_text.h"

wxString ShortName(const std::string& name)
{
    const wxString text = StoredText(name);
    if (text.length() <= message_name_length)
        return text;
    const size_t keep = (message_name_length - 1) / 2;
    return text.Left(keep) + wxString::FromUTF8("\xE2\x80\xA6") + text.Right(keep);
}

wxString SettingsProblemText(const std::string& file, bool loaded, const LoadReport& report)
{
    const wxString name = ShortName(file);
    if (loaded && report.reason.empty()) {
        if (report.folder_not_writable)
            return "Settings will not be saved: " + name + " (folder not writable)";
        if (report.save_allowed)
            return wxString();
    }
    return wxString::Format("Settings file %s: %s%s%s", name, wxString::FromUTF8(report.reason),
                            loaded ? "" : "; the defaults are used for what could not be read",
                            report.save_allowed          ? ""
                            : report.folder_not_writable ? "; settings will not be saved (folder not writable)"
                                                         : "; settings will not be saved");
}

wxString ByteCount(long long bytes)
{
    const uint64_t magnitude = bytes < 0 ? 0 - static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes);
    return (bytes < 0 ? "-" : "") + GroupedCount(magnitude);
}
