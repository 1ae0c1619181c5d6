/*
 * Turns the result of a failed port open into the text shown to the user. SerialOpenFailureText
 * first answers from the result code and goes on to the errno value for a plain failure. When that
 * value says the port is taken, it looks up the programs that hold the port, and PortInUseText
 * puts them into a sentence.
 */
#include "app/open_failure.h"

#include <cerrno>
#include <cstring>

#include "io/port_holder.h"
#include "io/serial_platform.h"

wxString PortInUseText(const std::vector<PortHolder>& holders)
{
    if (holders.empty())
        return "Port in use by another program";
    wxString text = "Port in use by ";
    bool modem_manager = false;
    for (size_t i = 0; i < holders.size(); ++i) {
        // Three holders read "a (pid 1), b (pid 2) and c (pid 3)": the last one is joined with
        // "and", the one before it with a comma.
        if (i > 0)
            text += i + 1 == holders.size() ? " and " : ", ";
        text += wxString::Format("%s (pid %d)", wxString::FromUTF8(holders[i].name.c_str()),
                                 int(holders[i].pid));
        modem_manager = modem_manager || holders[i].name == "ModemManager";
    }
    if (modem_manager)
        text += ": ModemManager probes new USB modem ports (ttyACM) at plug-in; keep it away "
                "from this device with a udev rule that sets ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
    return text;
}

wxString SerialOpenFailureText(const PortStatus& opened, const std::string& port, int baudrate)
{
    const int err = opened.error;
    switch (opened.result) {
    case PortResult::UnknownHost:
        return err == ETIMEDOUT ? "the host name could not be looked up (no answer)"
                                : "no host of that name is known";
    case PortResult::BadName:
        return "a network port is written socket://host:port or rfc2217://host:port";
    case PortResult::SettingsRefused:
        return "the line settings were refused";
    case PortResult::RateNotRun:
        return wxString::Format("the driver does not run the port at %d baud", baudrate);
    case PortResult::Failed:
        break;
    default:
        return "the port cannot be set up";
    }
    switch (err) {
    case EWOULDBLOCK: // locked by another program
    case EBUSY:       // held exclusively by another program
        // Without a port name there is nothing to look up, and the empty list gives the general
        // "another program" text.
        return PortInUseText(port.empty() ? std::vector<PortHolder>()
                                          : FindPortHolders(SerialPortPath(port.c_str())));
    case EACCES:
    case EPERM:
        return wxString::FromUTF8("Permission denied \u2014 add your user to the 'dialout' group");
    case ENOENT:
        return "No such file or directory";
    // No errno value came with the failure, and strerror(0) would describe a success.
    case 0:
        return "cannot open the port";
    default:
        return wxString(std::strerror(err));
    }
}
