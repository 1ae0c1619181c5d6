/*
 * Builds the GPIB settings page and moves values between its controls and the gpib part of a setup
 * record. BuildGpibPage creates the controls under fixed ids; LoadSettings and StoreSettings look
 * them up by id each time and skip one that is not found. The page keeps no copy of what it
 * loaded, so a timeout or address the controls cannot show survives only because StoreSettings
 * leaves the value already in the record, which must therefore still hold what was loaded.
 */
#include "settings/gpib_page.h"

#include <algorithm>
#include <cstdlib>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "io/gpib_settings.h"
#include "model/setup.h"
#include "settings/port_selector.h"

namespace {

// These limits set the range of the spin control, and StoreSettings uses them to work out how an
// address outside the range is shown, so both uses must keep the same values.
constexpr int kFirstAddress = 1;
constexpr int kLastAddress = 31;

// Gives null both when the page has no window with this id and when that window is of another
// class; callers treat either as nothing to do.
template <typename T>
T* Find(const wxWindow* page, int id)
{
    return dynamic_cast<T*>(page->FindWindow(id));
}

/// The end-of-string bit each check box stands for.
struct EosBit {
    int id;
    uint8_t bit;
};
// LoadSettings tests these bits and StoreSettings joins them: "Terminate Read" and "8-bit" ticked
// together give 0x04 | 0x10 = 0x14.
const EosBit kEosBits[] = {
    {ID_GPIB_EOS_READ, 0x04},
    {ID_GPIB_EOS_WRITE, 0x08},
    {ID_GPIB_EOS_8BIT, 0x10},
};

} // namespace

gpib::gpib(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxOutbarPanel(parent, id, pos, size)
{
    BuildGpibPage(this, true, true);
}

void gpib::LoadSettings(const SetupRecord& setup)
{
    const GpibSettings& g = setup.gpib;
    if (auto* address = Find<wxSpinCtrl>(this, ID_GPIB_ADDRESS))
        address->SetValue(g.adr1);
    // The list index is the timeout code itself. A code outside the list clears the selection,
    // which StoreSettings takes as the sign to keep the record's code.
    if (auto* timeout = Find<wxChoice>(this, ID_GPIB_TIMEOUT))
        timeout->SetSelection(g.timeout >= 0 && g.timeout < int(timeout->GetCount())
                                  ? g.timeout
                                  : wxNOT_FOUND);
    if (auto* box = Find<wxCheckBox>(this, ID_GPIB_EOT))
        box->SetValue(g.eot != 0);
    for (const EosBit& b : kEosBits)
        if (auto* box = Find<wxCheckBox>(this, b.id))
            box->SetValue((g.eosMode & b.bit) != 0);
    // ChangeValue, unlike SetValue, sends no text event, so loading does not look like typing.
    if (auto* text = Find<wxTextCtrl>(this, ID_GPIB_EOS_CHAR))
        text->ChangeValue(wxString::Format("%i", int(g.eosChar)));
    // A value other than the adapter's shows as the library entry, and storing the page then
    // writes the library value.
    if (auto* choice = Find<wxChoice>(this, ID_GPIB_CONTROLLER))
        choice->SetSelection(g.controller == GPIB_CONTROLLER_ADAPTER ? 1 : 0);
    if (auto* port = Find<wxPortSelector>(this, ID_GPIB_ADAPTER_PORT)) {
        // Searching opens every serial port: only when an adapter is in use.
        if (g.controller == GPIB_CONTROLLER_ADAPTER)
            port->SearchAndSelect(g.adapterPort);
        else if (!g.adapterPort.empty())
            port->ShowOnly(g.adapterPort);
    }
}

bool gpib::StoreSettings(SetupRecord& setup)
{
    GpibSettings& g = setup.gpib;
    if (auto* address = Find<wxSpinCtrl>(this, ID_GPIB_ADDRESS)) {
        // An address outside the range shows clamped; unless changed it stays as it was.
        bool outside = g.adr1 < kFirstAddress || g.adr1 > kLastAddress;
        // Has a meaning only when `outside` is true: 0 shows as 1, and 40 shows as 31. With 40
        // loaded and 31 still showing, the record keeps 40; with 5 chosen it gets 5.
        int shown = g.adr1 < kFirstAddress ? kFirstAddress : kLastAddress;
        if (!outside || address->GetValue() != shown)
            g.adr1 = address->GetValue();
    }
    if (auto* timeout = Find<wxChoice>(this, ID_GPIB_TIMEOUT))
        if (timeout->GetSelection() != wxNOT_FOUND)
            g.timeout = timeout->GetSelection();
    if (auto* box = Find<wxCheckBox>(this, ID_GPIB_EOT))
        g.eot = box->GetValue() ? 1 : 0;
    // Built up from zero, not from the old eosMode, so bits without a check box do not outlast a
    // store.
    uint8_t mode = 0;
    for (const EosBit& b : kEosBits)
        if (auto* box = Find<wxCheckBox>(this, b.id))
            if (box->GetValue())
                mode |= b.bit;
    g.eosMode = mode;
    if (auto* text = Find<wxTextCtrl>(this, ID_GPIB_EOS_CHAR)) {
        // Decimal with optional blanks and sign; reading stops at the first non-digit.
        long value = std::strtol(text->GetValue().c_str(), nullptr, 10);
        // Only the low 8 bits count: 300 is 0x12C and stores 0x2C, which is 44; -1 stores 255; an
        // empty field stores 0.
        g.eosChar = uint8_t(value & 0xFF);
    }
    if (auto* choice = Find<wxChoice>(this, ID_GPIB_CONTROLLER))
        g.controller = choice->GetSelection() == 1 ? GPIB_CONTROLLER_ADAPTER
                                                   : GPIB_CONTROLLER_LIBRARY;
    if (auto* port = Find<wxPortSelector>(this, ID_GPIB_ADAPTER_PORT))
        g.adapterPort = port->GetPortName().ToStdString();
    return true;
}

wxSizer* BuildGpibPage(wxWindow* parent, bool fit, bool setSizer)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The labels share one id, so a single label cannot be looked up by it.
    auto label = [&](wxSizer* sizer, const char* text) {
        sizer->Add(new wxStaticText(parent, kPageLabelId, wxGetTranslation(text)), 0,
                   wxALIGN_CENTER_VERTICAL | wxALL, 5);
    };

    // Two columns filled row by row: each label must be followed at once by its control, or all
    // later pairs shift.
    auto* upper = new wxFlexGridSizer(2, 0, 0);
    label(upper, "Address");
    auto* address = new wxSpinCtrl(parent, ID_GPIB_ADDRESS, "1", wxDefaultPosition,
                                   wxDefaultSize, 0, kFirstAddress, kLastAddress, 1,
                                   "wxSpinCtrl");
    // Two digits and the spin buttons: narrower, GTK squeezes the buttons.
    address->SetInitialSize(
        wxSize(std::max(address->GetSizeFromTextSize(address->GetTextExtent("88").x).x, 100),
               -1));
    upper->Add(address, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    label(upper, "Timeout");
    wxArrayString timeouts;
    // Names are added in code order from 0, which is what lets LoadSettings and StoreSettings use
    // the index as the code.
    for (int code = 0; code < GPIB_TIMEOUT_CODES; ++code)
        timeouts.Add(wxGetTranslation(GpibTimeoutName(code)));
    upper->Add(new wxChoice(parent, ID_GPIB_TIMEOUT, wxDefaultPosition, wxSize(100, -1),
                            timeouts),
               0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    label(upper, "Controller");
    wxArrayString controllers;
    // The order counts: index 0 is the library and index 1 the adapter in both LoadSettings and
    // StoreSettings.
    controllers.Add(wxGetTranslation("GPIB library"));
    controllers.Add(wxGetTranslation("Adapter (++ commands)"));
    auto* controller = new wxChoice(parent, ID_GPIB_CONTROLLER, wxDefaultPosition,
                                    wxDefaultSize, controllers);
    // Keeps the choice from being blank before settings are loaded.
    controller->SetSelection(0);
    upper->Add(controller, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    label(upper, "Adapter port");
    auto* port = new wxPortSelector(parent, ID_GPIB_ADAPTER_PORT);
    port->SetToolTip(wxGetTranslation(
        "A USB adapter's serial port (opened at 115200 bit/s 8N1, which USB adapters ignore "
        "and an AR488 needs) or a network adapter as socket://host:1234"));
    upper->Add(port, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    top->Add(upper, 0, wxLEFT | wxRIGHT, 5);

    auto* box = new wxStaticBox(parent, wxID_ANY, wxGetTranslation("EOS Settings"));
    auto* boxSizer = new wxStaticBoxSizer(box, wxVERTICAL);
    auto* eos = new wxFlexGridSizer(2, 0, 8);
    // The check boxes have no text of their own; the caption stands in the column to their left,
    // so each row here makes two cells.
    const struct {
        const char* text;
        int id;
    } checks[] = {
        {"Send EOI at end of Write", ID_GPIB_EOT},
        {"Terminate Read on EOS", ID_GPIB_EOS_READ},
        {"Set EOI with EOS on Write", ID_GPIB_EOS_WRITE},
        {"8-bit EOS Compare", ID_GPIB_EOS_8BIT},
    };
    for (const auto& c : checks) {
        label(eos, c.text);
        eos->Add(new wxCheckBox(parent, c.id, wxEmptyString), 0, wxALIGN_CENTER_VERTICAL);
    }
    label(eos, "EOS byte (decimal)");
    eos->Add(new wxTextCtrl(parent, ID_GPIB_EOS_CHAR, wxEmptyString, wxDefaultPosition,
                            wxSize(60, -1)),
             0, wxALIGN_CENTER_VERTICAL);
    boxSizer->Add(eos, 0, wxRIGHT | wxBOTTOM, 5);
    top->Add(boxSizer, 0, wxEXPAND | wxALL, 5);

    return InstallPageSizer(parent, top, fit, setSizer);
}
