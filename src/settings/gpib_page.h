#pragma once
/// The settings page of the GPIB instrument: address, timeout and end-of-string handling.

#include "settings/outbar_panel.h"

struct SetupRecord;
class wxSizer;

/// Ids of the GPIB page's controls.
enum {
    ID_GPIB_ADDRESS = kPageFirstControlId, ///< primary address, 1 to 31
    ID_GPIB_TIMEOUT,                       ///< timeout code choice, "None" to "1000s"
    ID_GPIB_EOT,                           ///< send EOI with the last byte of a write
    ID_GPIB_EOS_READ,                      ///< end a read on the EOS byte (eosMode 0x04)
    ID_GPIB_EOS_WRITE,                     ///< send EOI with the EOS byte (eosMode 0x08)
    ID_GPIB_EOS_8BIT,                      ///< compare all eight bits of EOS (eosMode 0x10)
    ID_GPIB_EOS_CHAR,                      ///< the EOS byte in decimal
    ID_GPIB_CONTROLLER,                    ///< "GPIB library" or "Adapter (++ commands)"
    ID_GPIB_ADAPTER_PORT,                  ///< the adapter's serial port or socket://host:port
};

/// Edits the GPIB settings of the record; the secondary address is left alone.
class gpib : public wxOutbarPanel {
public:
    gpib(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
         const wxSize& size = wxDefaultSize);

    /// Shows the record's address, timeout, EOI flag, EOS bits and EOS byte, the controller
    /// and the adapter's port (the serial ports are searched when an adapter is chosen).
    void LoadSettings(const SetupRecord& setup);
    /// Writes the page into the record (the controller and the adapter's port too): eosMode becomes exactly the three ticked bits, the
    /// EOS byte is the field read as a decimal number (low 8 bits, no number reads as 0). A
    /// timeout or address the controls could not show is kept while they still show what
    /// they were loaded with. Always true.
    bool StoreSettings(SetupRecord& setup);
};

/// Creates the GPIB page's labels and controls on parent and returns the top sizer;
/// installs it on parent when setSizer, and fits parent to it when fit as well.
wxSizer* BuildGpibPage(wxWindow* parent, bool fit, bool setSizer);
