/*
 * Builds the serial connection page and moves its values between the controls and a SetupRecord.
 * The controls are found by window id each time, so loading and storing pass over a control that
 * is absent. LoadSettings leaves a field empty or unselected when it cannot show the stored value,
 * and StoreSettings then keeps that value, apart from a parity outside 0 to 4. Editing the baud
 * rate runs CheckInput, which shows why a typed rate would not be stored.
 */
#include "settings/rs232_page.h"

#include <algorithm>
#include <cstdlib>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "io/serial_settings.h"
#include "model/setup.h"
#include "settings/port_selector.h"

namespace {

const char* const kBaudrates[] = {"921600", "460800", "230400", "115200", "57600",
                                  "38400",  "19200",  "9600",   "4800",   "2400",
                                  "1200",   "600",    "300",    "150"};
const char* const kWordlens[] = {"8", "7", "6", "5"};
// The position is the stored value here: None is 0, Odd 1 and Even 2, so the order must stay. The
// stop bits below are stored as position plus 1, while rates and word lengths go by their text.
const char* const kParities[] = {"None", "Odd", "Even"};
const char* const kStopbits[] = {"1", "2"};

wxChoice* AddChoice(wxWindow* parent, int id, const char* const* texts, size_t count)
{
    wxArrayString entries;
    for (size_t i = 0; i < count; ++i)
        entries.Add(texts[i]);
    return new wxChoice(parent, id, wxDefaultPosition, wxSize(100, -1), entries, 0,
                        wxDefaultValidator, "choice");
}

template <typename T>
T* Find(const wxWindow* page, int id)
{
    // FindWindow also searches nested children. The cast gives null for a missing window and for
    // one of another type, so callers test the result.
    return dynamic_cast<T*>(page->FindWindow(id));
}

/// The selected entry read as a decimal number; false when nothing is selected.
bool SelectedNumber(const wxChoice* choice, long* value)
{
    if (!choice || choice->GetSelection() == wxNOT_FOUND)
        return false;
    *value = std::strtol(choice->GetStringSelection().c_str(), nullptr, 10);
    return true;
}

/// The baud rate field: the list of the usual rates, and any other rate typed.
wxComboBox* MakeBaudrateField(wxWindow* parent)
{
    wxArrayString entries;
    for (const char* rate : kBaudrates)
        entries.Add(rate);
    auto* field = new wxComboBox(parent, ID_SERIAL_BAUDRATE, wxEmptyString, wxDefaultPosition,
                                 wxSize(100, -1), entries, wxCB_DROPDOWN, wxDefaultValidator,
                                 "baudrate");
    field->SetToolTip(wxString::Format("Pick a rate, or type any rate from %d to %d baud (the "
                                       "driver of the port must be able to run at it)",
                                       kMinBaudrate, kMaxBaudrate));
    return field;
}

/// The baud rate field's text without blanks around it.
std::string TypedRate(const wxComboBox* field)
{
    wxString text = field->GetValue();
    text.Trim(true).Trim(false);
    return text.ToStdString();
}

} // namespace

// The port selector has to exist before BuildSerialPage, which looks it up by id and leaves its
// cell empty otherwise. Size hints are set only after the problem line has joined the sizer, so
// that its height counts.
rs232::rs232(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxOutbarPanel(parent, id, pos, size)
{
    new wxPortSelector(this, ID_SERIAL_PORT);
    wxSizer* top = BuildSerialPage(this, false, true);
    // Why the typed rate cannot be stored; its line is kept free while all is well.
    problem = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxST_NO_AUTORESIZE, "problem");
    problem->SetForegroundColour(wxColour(0xB0, 0x00, 0x00)); // dark red: readable on white
    problem->SetMinSize(wxSize(-1, 2 * problem->GetCharHeight()));
    top->Add(problem, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->SetSizeHints(this);
    if (auto* field = Find<wxComboBox>(this, ID_SERIAL_BAUDRATE))
        field->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
            CheckInput();
            event.Skip();
        });
}

// Returns whether the field can be stored as it stands and updates the problem line to match. An
// empty field never reaches ParseBaudrate and counts as good.
bool rs232::CheckInput()
{
    auto* field = Find<wxComboBox>(this, ID_SERIAL_BAUDRATE);
    const std::string typed = field ? TypedRate(field) : std::string();
    int rate = 0;
    std::string why;
    // Empty keeps the stored rate (one this page could not show).
    const bool good = typed.empty() || ParseBaudrate(typed, &rate, &why);
    ShowProblem(good ? wxString() : wxString(why));
    return good;
}

wxString rs232::GetProblem() const
{
    return problemText;
}

void rs232::ShowProblem(const wxString& text)
{
    // Compared with problemText, not the label, because Wrap puts line breaks into the label. An
    // unchanged message then costs no new wrapping while typing.
    if (text == problemText)
        return;
    problemText = text;
    problem->SetLabel(text);
    // The 20 covers the 10-pixel borders at both sides: a page 320 pixels wide wraps at 300. The
    // floor of 100 serves a page that has no proper width yet.
    problem->Wrap(std::max(GetClientSize().x - 20, 100));
    problem->SetToolTip(text);
}

void rs232::LoadSettings(const SetupRecord& setup)
{
    if (auto* port = Find<wxPortSelector>(this, ID_SERIAL_PORT)) {
        // Disabled, the page shows the port of an open connection: nothing is probed.
        // The page's own state counts, not that of windows a modal dialog disabled.
        if (IsThisEnabled())
            port->SearchAndSelect(wxString(setup.winport));
        else
            port->ShowOnly(wxString(setup.winport));
    }
    auto selectText = [this](int id, const wxString& text) {
        // FindString gives wxNOT_FOUND for a text that is not listed, which clears the selection:
        // a stored word length of 9 selects nothing.
        if (auto* choice = Find<wxChoice>(this, id))
            choice->SetSelection(choice->FindString(text, true));
    };
    if (auto* field = Find<wxComboBox>(this, ID_SERIAL_BAUDRATE)) {
        // A stored rate no driver could run at is not shown: the field stays empty.
        const int rate = setup.serial.baudrate;
        field->ChangeValue(rate >= kMinBaudrate && rate <= kMaxBaudrate
                               ? wxString::Format("%i", rate)
                               : wxString());
    }
    // ChangeValue sends no text event, so CheckInput has not run and an old message must be
    // cleared here.
    ShowProblem(wxString());
    selectText(ID_SERIAL_WORDLEN, wxString::Format("%i", int(setup.serial.wordlen)));
    auto selectIndex = [this](int id, int index) {
        if (auto* choice = Find<wxChoice>(this, id))
            choice->SetSelection(index >= 0 && index < int(choice->GetCount()) ? index
                                                                               : wxNOT_FOUND);
    };
    selectIndex(ID_SERIAL_PARITY, setup.serial.parity);
    // 1 and 2 stop bits are entries 0 and 1; a stored 0 becomes -1 and selects nothing.
    selectIndex(ID_SERIAL_STOPBITS, setup.serial.stopbits - 1);
    if (auto* box = Find<wxCheckBox>(this, ID_SERIAL_RTSCTS))
        box->SetValue(setup.serial.rtscts != 0);
    if (auto* box = Find<wxCheckBox>(this, ID_SERIAL_XONXOFF))
        box->SetValue(setup.serial.xonxoff != 0);
}

// Writes what the controls hold into the record. It returns true even when the typed rate is
// rejected and the old one kept; CheckInput is what reports that.
bool rs232::StoreSettings(SetupRecord& setup)
{
    if (auto* port = Find<wxPortSelector>(this, ID_SERIAL_PORT))
        setup.winport = port->GetPortName().ToStdString();
    int rate = 0;
    if (auto* field = Find<wxComboBox>(this, ID_SERIAL_BAUDRATE))
        if (ParseBaudrate(TypedRate(field), &rate, nullptr))
            setup.serial.baudrate = rate;
    long number = 0;
    if (SelectedNumber(Find<wxChoice>(this, ID_SERIAL_WORDLEN), &number))
        setup.serial.wordlen = uint8_t(number);
    auto* parity = Find<wxChoice>(this, ID_SERIAL_PARITY);
    // Values 3 and 4 have no entry in the list, so they load as unselected and are stored back
    // unchanged, while a 7 becomes 0.
    if (parity && parity->GetSelection() != wxNOT_FOUND)
        setup.serial.parity = parity->GetSelection();
    else if (setup.serial.parity < 0 || setup.serial.parity > 4)
        setup.serial.parity = 0; // the device has a letter only for 0..4
    auto* stopbits = Find<wxChoice>(this, ID_SERIAL_STOPBITS);
    if (stopbits && stopbits->GetSelection() != wxNOT_FOUND)
        setup.serial.stopbits = uint8_t(stopbits->GetSelection() + 1);
    if (auto* box = Find<wxCheckBox>(this, ID_SERIAL_RTSCTS))
        setup.serial.rtscts = box->GetValue() ? 1 : 0;
    if (auto* box = Find<wxCheckBox>(this, ID_SERIAL_XONXOFF))
        setup.serial.xonxoff = box->GetValue() ? 1 : 0;
    return true;
}

// Returns the sizer so that the caller can add rows below the grid, as the constructor does with
// the problem line. `fit` has an effect only together with `setSizer`; without `setSizer` the
// caller has to install the sizer.
wxSizer* BuildSerialPage(wxWindow* parent, bool fit, bool setSizer)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    auto label = [&](const char* text) {
        grid->Add(new wxStaticText(parent, kPageLabelId, text), 0,
                  wxALIGN_CENTER_VERTICAL | wxALL, 5);
    };
    const int controlFlags = wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxTOP | wxBOTTOM;

    label("Serial Port");
    // The grid fills two cells to a row in the order of adding. Without a port control a spacer
    // takes the cell, or the later labels would slide into the wrong column.
    if (wxWindow* port = parent->FindWindow(ID_SERIAL_PORT))
        grid->Add(port, 0, controlFlags, 3);
    else
        grid->AddSpacer(0);
    label("Baudrate");
    grid->Add(MakeBaudrateField(parent), 0, controlFlags, 3);
    label("Wordlen");
    grid->Add(AddChoice(parent, ID_SERIAL_WORDLEN, kWordlens, WXSIZEOF(kWordlens)), 0,
              controlFlags, 3);
    label("Parity");
    grid->Add(AddChoice(parent, ID_SERIAL_PARITY, kParities, WXSIZEOF(kParities)), 0,
              controlFlags, 3);
    label("Stopbits");
    grid->Add(AddChoice(parent, ID_SERIAL_STOPBITS, kStopbits, WXSIZEOF(kStopbits)), 0,
              controlFlags, 3);
    label("RTS/CTS");
    grid->Add(new wxCheckBox(parent, ID_SERIAL_RTSCTS, wxEmptyString, wxDefaultPosition,
                             wxDefaultSize, 0, wxDefaultValidator, "check"),
              0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    label("Xon/Xoff");
    grid->Add(new wxCheckBox(parent, ID_SERIAL_XONXOFF, wxEmptyString, wxDefaultPosition,
                             wxDefaultSize, 0, wxDefaultValidator, "check"),
              0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(grid, 0, wxALL, 5);

    if (setSizer) {
        parent->SetSizer(top);
        if (fit)
            top->SetSizeHints(parent);
    }
    return top;
}
