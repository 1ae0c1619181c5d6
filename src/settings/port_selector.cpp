/*
 * Finds the serial ports that can be opened and lists them in an editable drop-down.
 * SearchAndSelect merges the stored port into the scanned candidates, has ProbePorts open and
 * close them in turn, then rebuilds the list from the results. The vector of port names runs
 * parallel to the entries, so an entry can show a note while GetPortName still returns the bare
 * name; for that, list and vector have to be cleared and filled together.
 */
#include "settings/port_selector.h"

#include <memory>

#include <wx/intl.h>
#include <wx/progdlg.h>

#include "io/net_port.h"
#include "io/serial_port.h"
#include "io/serial_ports.h"

const char* const wxPortSelector::kMissingNote = "(missing)";
const char* const wxPortSelector::kBusyNote = "(cannot open)";

std::vector<bool> ProbePorts(const std::vector<std::string>& candidates)
{
    std::vector<bool> opened(candidates.size(), false);
    if (candidates.empty())
        return opened; // a progress dialog needs a range
    wxProgressDialog progress(wxGetTranslation("Please wait"),
                              wxGetTranslation("Search for new serial ports..."),
                              int(candidates.size()), nullptr,
                              wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    // The open never waits for a carrier, and a port locked by anyone fails it.
    wxSerialPort device;
    // One device object serves all candidates, so a port that opened is closed again before the
    // next try.
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (device.Open(candidates[i].c_str()).Ok()) {
            opened[i] = true;
            device.Close();
        }
        // The last update reaches the dialog's maximum, which is what lets wxPD_AUTO_HIDE close
        // it.
        progress.Update(int(i + 1));
    }
    return opened;
}

wxArrayString SearchPorts()
{
    std::vector<std::string> candidates = FindSerialPorts();
    std::vector<bool> opened = ProbePorts(candidates);
    wxArrayString found;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (opened[i])
            found.Add(candidates[i]);
    return found;
}

wxPortSelector::wxPortSelector(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size)
    : wxComboBox(parent, id, wxEmptyString, pos, wxSize(240, -1), 0, nullptr, wxCB_DROPDOWN,
                 wxDefaultValidator, "choice")
{
    SetToolTip(wxGetTranslation("A serial port, or one on the network typed as "
                                "socket://host:port (raw TCP) or rfc2217://host:port "
                                "(e.g. ser2net with port control)"));
}

void wxPortSelector::AddPort(const wxString& port, const char* note)
{
    // The combo box is not sorted, so Append puts the entry last, at the same index the name gets
    // in ports.
    Append(note ? port + " " + wxGetTranslation(note) : port);
    ports.push_back(port);
}

void wxPortSelector::SearchAndSelect(const wxString& stored)
{
    std::vector<std::string> candidates = FindSerialPorts();
    const std::string storedName = stored.ToStdString();
    // A network port is listed as stored: it is not probed (that would connect).
    const bool storedOnNetwork = IsNetPortName(storedName);
    const std::string storedNode = storedName.empty() || storedOnNetwork
                                       ? std::string()
                                       : SerialPortNode(storedName);
    // The stored port is found under its own name, or under another name of the same node
    // (a by-id link for /dev/ttyUSB0); it keeps the name it was stored under.
    int storedAt = -1;
    for (size_t i = 0; i < candidates.size() && storedAt < 0; ++i)
        if (candidates[i] == storedName)
            storedAt = int(i);
    for (size_t i = 0; i < candidates.size() && storedAt < 0 && !storedNode.empty(); ++i)
        if (SerialPortNode(candidates[i]) == storedNode) {
            candidates[i] = storedName;
            storedAt = int(i);
        }
    // The scan missed the stored port although it has a node: adding it here gets it probed with
    // the others.
    if (storedAt < 0 && !storedNode.empty()) {
        candidates.push_back(storedName);
        storedAt = int(candidates.size() - 1);
    }

    std::vector<bool> opened = ProbePorts(candidates);

    Clear();
    ports.clear();
    int select = -1;
    for (size_t i = 0; i < candidates.size(); ++i) {
        bool isStored = int(i) == storedAt;
        if (!opened[i] && !isStored)
            continue; // in use elsewhere, or no access
        // Skipped candidates shift the entries, so the index is taken from ports just before the
        // entry is added: with candidate 0 unopened and candidate 1 stored, select is 0.
        if (isStored)
            select = int(ports.size());
        AddPort(candidates[i], opened[i] ? nullptr : kBusyNote);
    }
    // An empty node leaves two cases for a stored name: a network port, listed plainly, and a
    // local one without a node, listed as missing.
    if (!storedName.empty() && storedNode.empty()) {
        select = int(ports.size());
        AddPort(stored, storedOnNetwork ? nullptr : kMissingNote);
    }
    if (select < 0 && !ports.empty())
        select = 0;
    if (select >= 0)
        SetSelection(select);
    else
        ChangeValue(wxEmptyString);
}

void wxPortSelector::ShowOnly(const wxString& port)
{
    Clear();
    ports.clear();
    AddPort(port);
    SetSelection(0);
}

wxString wxPortSelector::GetPortName() const
{
    wxString text = GetValue();
    // A chosen entry such as "/dev/ttyUSB0 (missing)" equals its list text and gives
    // "/dev/ttyUSB0"; text that matches no entry was typed and is returned itself.
    for (size_t i = 0; i < ports.size(); ++i)
        if (GetString(int(i)) == text)
            return ports[i];
    return text.Strip(wxString::both);
}
