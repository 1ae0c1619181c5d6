#pragma once
/// Why a serial port (local or network) could not be opened, in the words the main window shows.

#include <wx/string.h>

/// The reason for a failed serial open: `rc` is the open's result, `err` the errno it left.
wxString SerialOpenFailureText(int rc, int err);
