#pragma once
/// Why a serial port (local or network) could not be opened, in the words the main window shows.

#include <string>
#include <vector>

#include <wx/string.h>

#include "io/port_holder.h"
#include "io/port_result.h"

/// The reason for a failed serial open (local or network port) from what the open gave.
/// For a port in use, the programs that hold `port` are named when they can be found; a
/// rate the driver does not run at is named as `baudrate`.
wxString SerialOpenFailureText(const PortStatus& opened, const std::string& port = std::string(),
                               int baudrate = 0);

/// "Port in use by minicom (pid 1234)" (with advice when ModemManager has it), or "Port in
/// use by another program" when no holder is known.
wxString PortInUseText(const std::vector<PortHolder>& holders);
