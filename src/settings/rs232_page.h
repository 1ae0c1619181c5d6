#pragma once
/// The settings page of the serial line: port, baud rate, frame and handshake.

#include "settings/outbar_panel.h"

struct SetupRecord;
class wxSizer;
class wxStaticText;

/// Ids of the serial page's controls.
enum {
    ID_SERIAL_PORT = kPageFirstControlId, ///< the port selector
    ID_SERIAL_BAUDRATE,                   ///< baud rate: a listed rate or one typed
    ID_SERIAL_WORDLEN,                    ///< data bits choice
    ID_SERIAL_PARITY,                     ///< parity choice: None, Odd, Even
    ID_SERIAL_STOPBITS,                   ///< stop bits choice: 1, 2
    ID_SERIAL_RTSCTS,                     ///< RTS/CTS handshake check box
    ID_SERIAL_XONXOFF,                    ///< XON/XOFF handshake check box
};

/// Edits `winport` and the serial line settings of the settings record.
class rs232 : public wxOutbarPanel {
public:
    rs232(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
          const wxSize& size = wxDefaultSize);

    /// Shows the record. Enabled, the page searches the ports and selects the stored one;
    /// disabled (a connection holds the port), it lists the stored port alone. A stored
    /// value a choice does not offer leaves that choice without a selection.
    void LoadSettings(const SetupRecord& setup);
    /// Writes the page into the record; a choice without a selection (the stored value
    /// was not one it offers and the user chose nothing) keeps the record's value, except
    /// that a parity outside 0..4 becomes 0; so does an empty or invalid baud rate. Always true.
    bool StoreSettings(SetupRecord& setup);
    /// Checks what was typed: true when the page can be stored as it is; else false, with
    /// the reason shown on the page (also shown while typing).
    bool CheckInput();
    /// The reason shown on the page, empty while the input is good.
    wxString GetProblem() const;

private:
    /// Shows `text` below the controls (nothing when empty).
    void ShowProblem(const wxString& text);

    wxStaticText* problem = nullptr;  ///< why the input cannot be stored, wrapped to the page
    wxString problemText;             ///< the reason as one line
};

/// Creates the serial page's labels and controls on parent, placing the port selector
/// already there (id ID_SERIAL_PORT), and returns the top sizer; installs it on parent
/// when setSizer, and fits parent to it when fit as well.
wxSizer* BuildSerialPage(wxWindow* parent, bool fit, bool setSizer);
