#pragma once
/// The serial port selector of the settings: the ports that can be opened, or a typed path.

#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/combobox.h>

/// Tries each candidate with an open-then-close on one serial device, showing a progress
/// dialog whose maximum is the number of candidates; a port in use fails the open. One
/// entry per candidate: true where the port opened.
std::vector<bool> ProbePorts(const std::vector<std::string>& candidates);

/// The ports of the system that could be opened, in scan order.
wxArrayString SearchPorts();

/// A drop-down list of ports whose text can also be typed (a pseudo-terminal, a port of an
/// unusual driver). Each entry shows a port name, or a port name with a note; the port
/// name of the chosen entry, or the typed text, is the selector's port.
class wxPortSelector : public wxComboBox {
public:
    /// An empty selector, 240 pixels wide whatever `size` asks.
    wxPortSelector(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    /// Lists the ports that open and selects `stored`: the stored port stays in the list
    /// even when the scan does not know it, cannot open it or does not find it (with a
    /// note; a network port is listed as it is, never probed); with no stored port the
    /// first entry is selected.
    void SearchAndSelect(const wxString& stored);
    /// Lists `port` alone and selects it (the port of an open connection: nothing is probed).
    void ShowOnly(const wxString& port);
    /// The chosen port: the selected entry's port name, or the text as typed (blanks at
    /// either end removed); empty when there is neither.
    wxString GetPortName() const;

    /// Note shown after a stored port that does not exist now.
    static const char* const kMissingNote;
    /// Note shown after a stored port that exists but did not open.
    static const char* const kBusyNote;

private:
    /// Appends an entry for `port`, shown with `note` after it when one is given.
    void AddPort(const wxString& port, const char* note = nullptr);

    std::vector<wxString> ports; ///< port name of each entry
};
