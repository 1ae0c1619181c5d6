/*
 * Turns setup records, load reports and counts into display strings, and keeps no state here
 * between calls. The settings message shortens its file name first, so a long path cannot widen
 * it. The status text and the title each test the page and parse the port name, because a raw TCP
 * stream, unlike a serial or telnet port, has no baud rate or parity to show.
 */
#include "app/message_text.h"

#include "app/panel_page.h"

#include "io/net_port.h"
#include "model/macro.h"
#include "model/settings_store.h"
#include "model/setup.h"
#include "widgets/short_text.h"

wxString ShortName(const std::string& name)
{
    const wxString text = StoredText(name);
    if (text.length() <= message_name_length)
        return text;
    // One character is set aside for the ellipsis: with a limit of 60, keep is 59 / 2 = 29, giving
    // 29 + 1 + 29 = 59 characters.
    const size_t keep = (message_name_length - 1) / 2;
    return text.Left(keep) + wxString::FromUTF8("\xE2\x80\xA6") + text.Right(keep);
}

wxString SettingsProblemText(const std::string& file, bool loaded, const LoadReport& report)
{
    const wxString name = ShortName(file);
    // A load can succeed and still carry a reason; it then takes the general message below.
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
    // Negating as unsigned avoids overflow for the smallest long long, whose positive value does
    // not fit the signed type.
    const uint64_t magnitude = bytes < 0 ? 0 - static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes);
    return (bytes < 0 ? "-" : "") + GroupedCount(magnitude);
}

wxString DescribeConnection(const SetupRecord& settings)
{
    const bool serial = PanelPageOf(settings.page) == PanelPage::Serial;
    NetPortAddress address;
    // Both outcomes of a successful parse return here, so the serial case below sees only names
    // that are not network ports.
    if (serial && ParseNetPortName(settings.winport, &address)) {
        // Raw TCP has no line settings to show.
        const std::string where = NetPortHostPort(settings.winport);
        return address.telnet ? wxString::Format("%s %s", settings.serial.Text(), where)
                              : wxString::Format("TCP %s", where);
    }
    if (serial)
        return wxString::Format("%s %s", settings.serial.Text(), settings.winport.c_str());
    if (settings.gpib.controller == GPIB_CONTROLLER_ADAPTER)
        return wxString::Format("%s adapter %s", settings.gpib.Text().c_str(),
                                settings.gpib.adapterPort.c_str());
    return wxString::Format("%s GPIB1", settings.gpib.Text().c_str());
}

wxString WindowTitle(const wxString& name, const SetupRecord& settings, bool connected)
{
    const wxString dash = wxString::FromUTF8(" \u2014 ");
    if (!connected)
        return name + dash + "not connected";
    // The page is tested before the port name, since winport may be filled in on a GPIB setup too.
    if (PanelPageOf(settings.page) == PanelPage::Gpib)
        return name + dash + wxString::Format("GPIB 0, address %d", settings.gpib.adr1);
    const SerialSettings& line = settings.serial;
    const wxString port = wxString::FromUTF8(settings.winport.c_str());
    NetPortAddress address;
    if (ParseNetPortName(settings.winport, &address) && !address.telnet)
        return name + dash + port; // a plain byte stream has no line settings
    return name + dash + wxString::Format("%s %d %d%c%d", port, line.baudrate, int(line.wordlen),
                                          ParityLetter(line.parity), int(line.stopbits));
}
