#include "panels/module_rs232.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "widgets/window_ids.h"
#include "widgets/awx_led.h"

namespace {
/// The lamps follow the modem lines of a real port this often (milliseconds).
constexpr int modem_poll_ms = 200;

const char* const eos_names[] = {"<lf>", "<cr>", "<crlf>", "<lfcr>", "<none>"};
const char* const eos_bytes[] = {"\n", "\r", "\r\n", "\n\r", ""};

/// The error kinds as shown (labels and tips), and where each sits in the device's four
/// counts (break, framing, overrun, parity).
const struct {
    const char* letter;
    const char* tip;
    int device_index;
} error_kinds[] = {
    {"F", "Framing errors: a character came without its stop bit (a wrong baud rate or "
                "data format, or noise on the line)", 1},
    {"O", "Overruns: characters were lost because they came faster than they were taken "
                "(the UART's or the driver's buffer was full)", 2},
    {"P", "Parity errors: a character's parity bit did not fit (a wrong parity setting, or "
               "noise on the line)", 3},
    {"B", "Breaks received: the line was held at space for longer than a character (the "
              "other side sent a break, or the cable came loose)", 0},
};

/// The lamps' lines, in the order of the LED_ indices.
const char* const line_names[] = {"RTS", "DTR", "CTS", "DSR", "DCD", "RI"};

const char* const baud_not_applicable_tip =
    "n/a: a raw TCP connection is a plain byte stream, the speed is the network's";

const char* const errors_unavailable_tip =
    "Not available: this port's driver keeps no error counts (pseudo-terminals and many "
    "virtual ports do not)";
} // namespace

wxModuleRS232::wxModuleRS232(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size)
    : wxModuleBase(parent, id, pos, size)
{
    CreateControls();
}

wxModuleRS232::wxModuleRS232(wxWindow* parent, wxWindowID id, SerialPlatform& platform)
    : wxModuleBase(parent, id, wxDefaultPosition, wxDefaultSize), port(platform)
{
    CreateControls();
}

wxModuleRS232::~wxModuleRS232()
{
    receiver.Stop();
    for (awxLed*& led : leds) {
        delete led;
        led = nullptr;
    }
}

void wxModuleRS232::CreateControls()
{
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);

    auto* status = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Status"));
    auto* grid = new wxGridSizer(6, 0, 0);
    auto* rts = new wxButton(this, ID_TOGGLE_RTS, "RTS", wxDefaultPosition, wxSize(40, -1));
    rts->SetToolTip("Toggle RTS linestate (Ctrl-r)");
    auto* dtr = new wxButton(this, ID_TOGGLE_DTR, "DTR", wxDefaultPosition, wxSize(40, -1));
    dtr->SetToolTip("Toggle DTR linestate (Ctrl-d)");
    grid->Add(rts, 0, wxALIGN_CENTER);
    grid->Add(dtr, 0, wxALIGN_CENTER);
    for (const char* name : {"CTS", "DSR", "DCD", " RI"})
        grid->Add(new wxStaticText(this, wxID_ANY, name, wxDefaultPosition, wxSize(30, -1),
                                   wxALIGN_CENTRE | wxST_NO_AUTORESIZE),
                  0, wxALIGN_CENTER);
    // Each lamp is named after its line, for the pointer and for screen readers.
    for (int i = 0; i < LED_COUNT; ++i) {
        leds[i] = new awxLed(this, wxID_ANY, wxDefaultPosition, wxSize(16, 16), awxLED_RED);
        leds[i]->SetToolTip(line_names[i]);
        grid->Add(leds[i], 0, wxALIGN_CENTER);
    }
    status->Add(grid);
    sizer->Add(status);

    // The toolkit measures every item of a choice for its natural size, which is slow at
    // start: the first choice is measured, the others take its size.
    wxString eos[WXSIZEOF(eos_names)];
    for (size_t i = 0; i < WXSIZEOF(eos_names); ++i)
        eos[i] = eos_names[i];
    eosChoice = new wxChoice(this, ID_EOS, wxDefaultPosition, wxSize(100, -1),
                             WXSIZEOF(eos), eos);
    const wxSize choiceSize(100, eosChoice->GetSize().y);

    // The box holds the "Reconnect" box under the rate: both are about the port itself.
    auto* baud = new wxStaticBoxSizer(wxVERTICAL, this, _("Baudrate"));
    const wxString rates[] = {"921600", "460800", "230400", "115200", "57600",
                              "38400",  "19200",  "9600",   "4800",   "2400",
                              "1200",   "600",    "300",    "150"};
    static_assert(WXSIZEOF(rates) == kListedRates, "the choice's fixed entries");
    baudChoice = new wxChoice(this, ID_BAUDRATE, wxDefaultPosition, choiceSize,
                              WXSIZEOF(rates), rates);
    baudChoice->MoveBeforeInTabOrder(eosChoice);
    portText = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                wxSize(choiceSize.x, -1), wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE,
                                "port");
    baud->Add(portText, 0, wxBOTTOM, 2);
    baud->Add(baudChoice);
    reconnectBox = new wxCheckBox(this, ID_RECONNECT, _("Reconnect"));
    reconnectBox->SetToolTip("When the port goes away (a USB adapter pulled, the program behind "
                             "a pseudo-terminal ended), open it again as soon as it is back");
    reconnectBox->MoveBeforeInTabOrder(eosChoice);
    baud->Add(reconnectBox);
    sizer->Add(baud);

    // Line errors: a letter and a count each, two by two, to keep the panel narrow; the
    // tips say what each letter means.
    auto* errors = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Errors"));
    auto* grid2 = new wxFlexGridSizer(2, 4, 0, 2);
    for (int i = 0; i < ERR_COUNT; ++i) {
        errorLabels[i] = new wxStaticText(this, wxID_ANY, error_kinds[i].letter);
        errorLabels[i]->SetToolTip(error_kinds[i].tip);
        errorTexts[i] = new wxStaticText(this, wxID_ANY, "-", wxDefaultPosition, wxSize(28, -1),
                                         wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
        errorTexts[i]->SetToolTip(error_kinds[i].tip);
        grid2->Add(errorLabels[i], 0, wxALIGN_CENTER_VERTICAL | wxLEFT, i % 2 ? 4 : 0);
        grid2->Add(errorTexts[i], 0, wxALIGN_CENTER_VERTICAL);
    }
    errors->Add(grid2, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(errors);

    sizer->Add(10, 0, 1);

    auto* input = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Input"));
    auto* flex = new wxFlexGridSizer(2, 2, 2, 10);
    flex->Add(new wxStaticText(this, wxID_ANY, _("EOS is")));
    eosChoice->SetToolTip("The EOS (end of string) follows every line, you send in cooked "
                          "mode. And it force a linebreak in the output window.");
    flex->Add(eosChoice);
    flex->Add(new wxStaticText(this, wxID_ANY, _("Input is")));
    const wxString modes[] = {"cooked", "cooked hex", "raw"};
    inputChoice = new wxChoice(this, ID_INPUT_MODE, wxDefaultPosition, choiceSize,
                               WXSIZEOF(modes), modes);
    inputChoice->SetToolTip("Cooked: a line is sent when you press Return. Cooked hex: the "
                            "same, and $XX sends the byte XX (e.g. $0D). Raw: every key is "
                            "sent as you type it");
    flex->Add(inputChoice);
    input->Add(flex);
    sizer->Add(input);

    SetSizer(sizer);
    sizer->SetSizeHints(this);
    dtrState = false;
    rtsState = false;
}

int wxModuleRS232::CloseDevice()
{
    if (connectingOpen) { // the connect under way is given up
        connectingOpen = false;
        netPort.Close();
    }
    receiver.Stop(); // nothing reads the port while it closes
    const int rc = device->Close();
    ShowBaudrate(); // the rate the next open uses
    return rc;
}

int wxModuleRS232::GetEosIndex()
{
    return eosChoice->GetSelection();
}

wxString wxModuleRS232::GetEos()
{
    int i = GetEosIndex();
    return i >= 0 && i < static_cast<int>(WXSIZEOF(eos_bytes)) ? wxString(eos_bytes[i])
                                                                : wxString();
}

InputMode wxModuleRS232::GetInputMode()
{
    // The choice lists the modes in their order.
    return static_cast<InputMode>(inputChoice->GetSelection());
}

int wxModuleRS232::IsOpen()
{
    return device->IsOpen();
}

PortStatus wxModuleRS232::OpenDevice(const char* name, void* settings)
{
    if (connectingOpen)  // asked again while a connect is under way
        return {PortResult::Failed, EALREADY};
    receiver.Stop();
    device->Close();
    PortStatus opened;
    if (name && IsNetPortName(name)) {
        // The connect goes on in the background (a server that does not answer never holds
        // up the window); PollOpen finishes it.
        device = &netPort;
        opened = netPort.BeginOpen(name, settings);
        if (opened.Ok()) { // begun
            connectingOpen = true;
            connectingName = name;
            EnableControls(false);
            return PortResult::Connecting;
        }
    } else {
        device = &port;
        opened = port.Open(name, settings);
    }
    FinishOpen(opened, name);
    return opened;
}

PortStatus wxModuleRS232::PollOpen()
{
    if (!connectingOpen)
        return {PortResult::Failed, EINVAL};
    const PortStatus polled = netPort.PollOpen();
    if (polled == PortResult::Connecting)
        return polled;
    connectingOpen = false;
    FinishOpen(polled, connectingName.c_str());
    return polled;
}

void wxModuleRS232::FinishOpen(const PortStatus& opened, const char* name)
{
    EnableControls(opened.Ok());
    if (opened.Ok()) {
        TakeOutputLines();
        ShowBaudrate();
        openedName = name;
        openedSettings = device->GetSettings();
        // The counts start afresh with every connection.
        const int none[ERR_COUNT] = {};
        ShowLineErrors(true, none);
    }
    // Without a thread (none could be had) the main window polls the port instead.
    if (opened.Ok() && receiveQueue) {
        receiveQueue->Clear();
        receiver.Start(device, DeviceHandle(), receiveQueue);
    }
}

int wxModuleRS232::DeviceHandle() const
{
    return device == &netPort ? netPort.GetHandle() : port.GetHandle();
}

int wxModuleRS232::ReadDevice(char* buf, int len)
{
    return device->Read(buf, len);
}

bool wxModuleRS232::SendBreak()
{
    return !device->IsOpen() || device->SendBreak(0) == PortResult::Ok;
}

void wxModuleRS232::SetEosIndex(int index)
{
    eosChoice->SetSelection(index);
}

void wxModuleRS232::SelectEos(const wxString& text)
{
    eosChoice->SetStringSelection(text);
}

void wxModuleRS232::SetInputMode(InputMode mode)
{
    inputChoice->SetSelection(static_cast<int>(mode));
}

void wxModuleRS232::ShowLinesApplicable(bool applicable)
{
    if (linesApplicable == applicable)
        return;
    linesApplicable = applicable;
    for (int i = 0; i < LED_COUNT; ++i) {
        // A new tip object, not a changed text: the lamp's accessible name follows it.
        leds[i]->UnsetToolTip();
        leds[i]->SetToolTip(applicable ? wxString(line_names[i])
                                       : wxString::Format("%s: n/a (raw TCP carries no line "
                                                          "states)", line_names[i]));
        if (!applicable)
            leds[i]->SetState(awxLED_NA);
    }
}

void wxModuleRS232::UpdateStatus(bool force)
{
    if (!device->IsOpen()) {
        ShowLinesApplicable(true);
        for (awxLed* led : leds)
            led->SetState(awxLED_OFF);
        return;
    }
    UpdateLineErrors();
    // A plain byte stream has neither modem lines nor output lines: nothing to light.
    if (IsRawTcp()) {
        ShowLinesApplicable(false);
        return;
    }
    if (!linesApplicable) {
        ShowLinesApplicable(true);
        force = true;
    }
    int state = device->GetLineState();
    if (state == -1 || (state == shownLines && !force))
        return;
    shownLines = state;
    const bool active[LED_COUNT] = {
        (state & LINE_RTS) || rtsState, (state & LINE_DTR) || dtrState,
        (state & LINE_CTS) != 0,        (state & LINE_DSR) != 0,
        (state & LINE_DCD) != 0,        (state & LINE_RI) != 0,
    };
    for (int i = 0; i < LED_COUNT; ++i) {
        leds[i]->SetColour(active[i] ? awxLED_RED : awxLED_GREEN);
        leds[i]->SetState(awxLED_ON);
    }
}

int wxModuleRS232::GetStatusInterval()
{
    return device->IsOpen() && device->HasModemLines() ? modem_poll_ms : 0;
}

int wxModuleRS232::WriteDevice(const char* buf, int len)
{
    return device->Write(buf, len);
}

void wxModuleRS232::TakeOutputLines()
{
    // The open raised DTR (and RTS without the handshake): the first toggle drops them.
    const int lines = device == &netPort ? netPort.GetOutputLines() : port.GetOutputLines();
    dtrState = (lines & LINE_DTR) != 0;
    rtsState = (lines & LINE_RTS) != 0;
}

void wxModuleRS232::SetDtr(bool on)
{
    SetLine(LINE_DTR, on, dtrState);
}

void wxModuleRS232::SetRts(bool on)
{
    SetLine(LINE_RTS, on, rtsState);
}

void wxModuleRS232::SetLine(int line, bool on, bool& state)
{
    if (on)
        device->SetLines(line);
    else
        device->ClearLines(line);
    state = on;
    UpdateStatus(true);
}

bool wxModuleRS232::ChangeBaudrate(int rate)
{
    // The rate in use (a free rate typed in the settings among them) changes nothing.
    const bool changed = device->IsOpen() && (rate == GetBaudrate() ||
                                              device->ChangeBaudrate(rate) == PortResult::Ok);
    // A reconnect reopens the port at the rate chosen last.
    if (changed)
        openedSettings.baudrate = rate;
    ShowBaudrate();
    return changed;
}

bool wxModuleRS232::IsRawTcp()
{
    return device == &netPort && netPort.IsOpen() && !netPort.IsTelnet();
}

int wxModuleRS232::GetBaudrate()
{
    return device->GetSettings().baudrate;
}

void wxModuleRS232::ShowBaudrate()
{
    // The rate in use, none while closed; a rate the list does not hold (typed in the
    // settings) is shown as an entry after the list for as long as it is in use.
    while (baudChoice->GetCount() > kListedRates)
        baudChoice->Delete(kListedRates);
    int at = wxNOT_FOUND;
    baudChoice->UnsetToolTip();
    baudChoice->Enable();
    const int shown = device->IsOpen() ? GetBaudrate() : storedRate;
    if (IsRawTcp()) {
        // No rate applies to a raw TCP port: the choice says so instead of the stored one.
        baudChoice->SetToolTip(baud_not_applicable_tip);
        at = baudChoice->Append("n/a");
        baudChoice->Disable();
    } else if (shown > 0) {
        const wxString rate = wxString::Format("%d", shown);
        at = baudChoice->FindString(rate);
        if (at == wxNOT_FOUND)
            at = baudChoice->Append(rate);
    }
    baudChoice->SetSelection(at);
}

void wxModuleRS232::ShowPort(const wxString& name, const wxString& full, int rate)
{
    if (portText->GetLabel() != name)
        portText->SetLabel(name);
    portText->SetToolTip(full);
    storedRate = rate;
    if (!device->IsOpen())
        ShowBaudrate();
}

bool wxModuleRS232::GetReconnect() const
{
    return reconnectBox->GetValue();
}

void wxModuleRS232::SetReconnect(bool on)
{
    reconnectBox->SetValue(on);
}

bool wxModuleRS232::CanReopen()
{
    return GetReconnect() && !openedName.empty() && !device->IsOpen();
}

void wxModuleRS232::AbandonReopen()
{
    if (netPort.IsConnecting())
        netPort.Close(); // a reconnect under way is given up
}

bool wxModuleRS232::Reopen()
{
    if (device->IsOpen())
        return true; // opened meanwhile by other means
    SerialSettings settings = openedSettings;
    if (IsNetPortName(openedName)) {
        // The server is asked in the background: one that does not answer (a host gone
        // from the network) never holds up the window.
        const PortStatus polled =
            netPort.IsConnecting() ? netPort.PollOpen() : PortStatus(PortResult::Failed);
        if (polled == PortResult::Connecting)
            return false; // still under way
        if (!polled.Ok()) { // none yet, or the last one failed: the next one starts
            netPort.BeginOpen(openedName.c_str(), &settings);
            return false;
        }
        device = &netPort;
        const std::string name = openedName; // FinishOpen keeps it again
        FinishOpen(polled, name.c_str());
    } else if (!OpenDevice(openedName.c_str(), &settings).Ok()) {
        return false;
    }
    return true;
}

void wxModuleRS232::UpdateLineErrors()
{
    int raw[4] = {}; // break, framing, overrun, parity
    const bool available = device->Ioctl(IOCTL_SERIAL_GET_ERROR_COUNTS, raw) == IoctlResult::Ok;
    int counts[ERR_COUNT];
    for (int i = 0; i < ERR_COUNT; ++i)
        counts[i] = raw[error_kinds[i].device_index];
    ShowLineErrors(available, counts);
}

void wxModuleRS232::ShowLineErrors(bool available, const int* counts)
{
    if (!available) {
        if (errorsShown == ERRORS_UNAVAILABLE)
            return;
        errorsShown = ERRORS_UNAVAILABLE;
        errorsLit = false;
        for (int i = 0; i < ERR_COUNT; ++i) {
            errorTexts[i]->SetLabel("n/a");
            for (wxStaticText* text : {errorLabels[i], errorTexts[i]}) {
                text->SetForegroundColour(wxNullColour);
                text->SetToolTip(errors_unavailable_tip);
                text->Disable();
            }
        }
        return;
    }
    if (errorsShown == ERRORS_COUNTED && std::equal(counts, counts + ERR_COUNT, shownCounts))
        return;
    errorsShown = ERRORS_COUNTED;
    errorsLit = std::any_of(counts, counts + ERR_COUNT, [](int n) { return n != 0; });
    bool wider = false;
    for (int i = 0; i < ERR_COUNT; ++i) {
        shownCounts[i] = counts[i];
        errorTexts[i]->SetLabel(wxString::Format("%d", counts[i]));
        // A count too long for its cell widens it (the panel's spacer gives the room).
        const int need = errorTexts[i]->GetTextExtent(errorTexts[i]->GetLabel()).x + 2;
        if (need > errorTexts[i]->GetMinSize().x) {
            errorTexts[i]->SetMinSize(wxSize(need, -1));
            wider = true;
        }
        const wxString tip = wxString::Format("%s (%d since the port opened)",
                                              error_kinds[i].tip, counts[i]);
        // While any count is non-zero the whole display is lit red.
        for (wxStaticText* text : {errorLabels[i], errorTexts[i]}) {
            text->Enable();
            text->SetForegroundColour(errorsLit ? *wxRED : wxNullColour);
            text->SetToolTip(tip);
            text->Refresh();
        }
    }
    if (wider)
        Layout();
}

wxString wxModuleRS232::GetErrorText(int kind) const
{
    return errorTexts[kind]->GetLabel();
}
