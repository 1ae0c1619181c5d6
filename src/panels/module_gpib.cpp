#include "panels/module_gpib.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "io/timeout_timer.h"
#include "panels/gpib_status_view.h"

#include <algorithm>
#include <chrono>

namespace {

/// One indicator: the bit it shows, its text and its tooltip.
struct Indicator {
    int bit;
    const char* label;
    const char* tip;
};

const Indicator status_bits[wxModuleGPIB::STATUS_BITS] = {
    {0x0001, "DCAS", "Device Clear State"},
    {0x0002, "DTAS", "Device Trigger State"},
    {0x0004, "LACS", "Listener"},
    {0x0008, "TACS", "Talker"},
    {0x0010, "ATN", "Attention is asserted"},
    {0x0020, "CIC", "Controller-In-Charge"},
    {0x0040, "REM", "Remote State"},
    {0x0080, "LOK", "Lockout State"},
    {0x0100, "CMPL", "I/O completed"},
    {0x0800, "RQS", "Device requesting service"},
    {0x1000, "SRQI", "SRQ interrupt received"},
    {0x2000, "END", "END or EOS detected"},
    {0x4000, "TIMO", "time limit exceeded"},
    {0x8000, "ERR", "GPIB error"},
};

const Indicator device_bits[wxModuleGPIB::DEVICE_BITS] = {
    {0x04, "QYE", "Query error bit"},
    {0x08, "QUES", "Question state register request"},
    {0x10, "MAV", "Message available"},
    {0x20, "ESB", "Event status bit"},
    {0x40, "MSS", "Master summary bit"},
    {0x80, "OPER", "Operation status bit"},
};

/// Bus lines: the bit says in the low byte that the board reports the line, in the high
/// byte (shifted left by 8) that the line is asserted.
const Indicator line_bits[wxModuleGPIB::LINE_BITS] = {
    {0x01, "DAV", "Data Valid"},
    {0x02, "NDAC", "Not Data Accepted"},
    {0x04, "NRFD", "Not Ready For Data"},
    {0x08, "IFC", "Interface Clear"},
    {0x10, "REN", "Remote Enable"},
    {0x20, "SRQ", "Service Request"},
    {0x40, "ATN", "Attention"},
    {0x80, "EOI", "End or Identify"},
};

enum { STATUS_CMPL = 0x0100, STATUS_END = 0x2000, STATUS_ERR = 0x8000 };
/// Serial poll bit: the instrument requests service.
enum { POLL_RQS = 0x40 };
/// Addresses a search asks, and the step after them that asks the found ones who they are.
enum { FIRST_ADDRESS = 1, LAST_ADDRESS = 30, IDENTITY_STEP = LAST_ADDRESS + 1 };
/// Time between two steps of a search: the window stays responsive meanwhile.
const int find_interval_ms = 20;

const wxColour asserted_colour(255, 128, 64);   // orange
const wxColour released_colour(128, 128, 255);  // light blue
const wxColour error_colour(255, 0, 0);         // red, for a set ERR bit

/// Enables or greys a label; a greyed one drops its own colour so that it looks disabled.
/// Only a change is drawn.
void Light(wxStaticText* label, bool on, const wxColour& colour = wxNullColour)
{
    const wxColour& wanted = on ? colour : wxNullColour;
    const bool coloured = label->UseForegroundColour();
    if (label->IsEnabled() == on && coloured == wanted.IsOk() &&
        (!coloured || label->GetForegroundColour() == wanted))
        return;
    label->Enable(on);
    label->SetForegroundColour(wanted);
    label->Refresh();
}

} // namespace

wxBEGIN_EVENT_TABLE(wxModuleGPIB, wxModuleBase)
    EVT_BUTTON(ID_READ, wxModuleGPIB::OnRead)
    EVT_CHECKBOX(ID_AUTO_READ, wxModuleGPIB::OnAutoRead)
    EVT_BUTTON(ID_SERIAL_POLL, wxModuleGPIB::OnSerialPoll)
    EVT_BUTTON(ID_EVENT_STATUS, wxModuleGPIB::OnEventStatus)
    EVT_BUTTON(ID_DEVICE_CLEAR, wxModuleGPIB::OnInstrumentCommand)
    EVT_BUTTON(ID_TRIGGER, wxModuleGPIB::OnInstrumentCommand)
    EVT_BUTTON(ID_GO_LOCAL, wxModuleGPIB::OnInstrumentCommand)
    EVT_BUTTON(ID_FIND, wxModuleGPIB::OnFind)
    EVT_CHOICE(ID_FOUND, wxModuleGPIB::OnFound)
    EVT_TIMER(ID_FIND_TIMER, wxModuleGPIB::OnFindTimer)
wxEND_EVENT_TABLE()

wxModuleGPIB::wxModuleGPIB(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size)
    : wxModuleBase(parent, id, pos, size), findTimer(this, ID_FIND_TIMER)
{
    CreateControls();
}

void wxModuleGPIB::CreateControls()
{
    const wxFont small(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    // A group of greyed indicators in a grid of `columns`, boxed under `title`.
    auto addGroup = [&](wxSizer* sizer, const wxString& title, int columns,
                        const Indicator* table, int count, wxStaticText** labels) {
        auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, title);
        auto* grid = new wxGridSizer(columns, 8, 2);
        for (int i = 0; i < count; ++i) {
            labels[i] = new wxStaticText(this, wxID_ANY, table[i].label);
            labels[i]->SetFont(small);
            labels[i]->SetToolTip(table[i].tip);
            labels[i]->Disable();
            grid->Add(labels[i], 0, wxALIGN_CENTER);
        }
        box->Add(grid);
        sizer->Add(box, 0, wxLEFT, 4);
    };

    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    addGroup(sizer, _("GPIB Status"), 7, status_bits, STATUS_BITS, statusLabels);
    addGroup(sizer, _("Device Status"), 3, device_bits, DEVICE_BITS, deviceLabels);
    addGroup(sizer, _("Line Status"), 4, line_bits, LINE_BITS, lineLabels);

    auto* error = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Error"));
    auto* flex = new wxFlexGridSizer(2, 8, 2);
    auto* numberCaption = new wxStaticText(this, wxID_ANY, _("No."));
    errorNumber = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(40, -1),
                                   wxST_NO_AUTORESIZE);
    auto* nameCaption = new wxStaticText(this, wxID_ANY, _("ID."));
    errorName = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(40, -1),
                                 wxST_NO_AUTORESIZE);
    for (wxStaticText* label : {numberCaption, errorNumber, nameCaption, errorName}) {
        label->Disable();
        flex->Add(label);
    }
    error->Add(flex);
    sizer->Add(error, 0, wxLEFT, 4);

    sizer->Add(10, 0, 1);

    auto* query = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Query"));
    auto* buttons = new wxGridSizer(1, 1, 1);
    readButton = new wxButton(this, ID_READ, _("Read"));
    readButton->Disable();
    autoRead = new wxCheckBox(this, ID_AUTO_READ, _("Auto read"));
    autoRead->SetValue(true);
    buttons->Add(readButton);
    buttons->Add(autoRead);
    query->Add(buttons);
    sizer->Add(query);

    // Below the bus: the instrument's own status and the commands that address it.
    statusView = new GpibStatusView(this);
    statusView->Disable();
    auto* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(sizer, 0, wxEXPAND);
    rows->Add(statusView, 0, wxEXPAND | wxTOP | wxBOTTOM, 4);

    SetSizer(rows);
    rows->SetSizeHints(this);
    readRequested = false;
}

int wxModuleGPIB::CloseDevice()
{
    StopFinding();
    EnableControls(false);
    opened = false;
    return device->Close();
}

void wxModuleGPIB::EnableControls(bool on)
{
    for (wxWindow* child : GetChildren())
        child->Enable(on);
    // Greyed indicators look disabled: no colour of their own. The next status update
    // colours the lit ones again.
    for (wxStaticText* label : statusLabels)
        Light(label, on);
    for (wxStaticText* label : lineLabels)
        Light(label, on);
    shownLines = -1;
    shownError = -1;
}

int wxModuleGPIB::GetEosIndex()
{
    return 0;
}

wxString wxModuleGPIB::GetEos()
{
    return "\n";
}

InputMode wxModuleGPIB::GetInputMode()
{
    return InputMode::Cooked;
}

bool wxModuleGPIB::UsesAdapter() const
{
    return device == &adapterDevice;
}

bool wxModuleGPIB::ReadFailureMeansLoss() const
{
    return UsesAdapter() && adapterDevice.WasLost();
}

bool wxModuleGPIB::AdapterLost() const
{
    return opened && UsesAdapter() && adapterDevice.WasLost();
}

int wxModuleGPIB::IsOpen()
{
    return device->IsOpen() || AdapterLost() ? 1 : 0;
}

GpibResult wxModuleGPIB::OpenDevice(const char* name, void* settings)
{
    // The settings say who drives the bus: the library's board `name`, or an adapter.
    const auto* gpibSettings = static_cast<const GpibSettings*>(settings);
    if (device->IsOpen())
        device->Close();
    if (gpibSettings && gpibSettings->controller == GPIB_CONTROLLER_ADAPTER) {
        device = &adapterDevice;
        name = gpibSettings->adapterPort.c_str();
    } else {
        device = &gpibDevice;
    }
    StopFinding();
    const GpibResult result = device->Open(name, settings);
    EnableControls(result == GpibResult::Ok);
    opened = result == GpibResult::Ok;
    openedName = name ? name : "";
    if (gpibSettings)
        openedSettings = *gpibSettings;
    return result;
}

int wxModuleGPIB::ReadDevice(char* buf, int len)
{
    if (AdapterLost())
        return -1;
    if (!device->IsOpen() || len <= 0)
        return 0;
    if (!readRequested)
        return autoRead->GetValue() ? device->Read(buf, static_cast<size_t>(len)) : 0;

    int n = device->Read(buf, static_cast<size_t>(len));
    int status = 0;
    device->Ioctl(IOCTL_GPIB_GET_STATUS, &status);
    if ((status & STATUS_ERR) || ((status & STATUS_END) && (status & STATUS_CMPL))) {
        readRequested = false;
        readButton->Enable();
        autoRead->Enable();
    }
    return n;
}

bool wxModuleGPIB::SendBreak()
{
    if (!device->IsOpen())
        return true;
    device->Ioctl(IOCTL_RESET, nullptr);
    autoRead->Enable();
    readButton->Disable();
    return true;
}

void wxModuleGPIB::SetEosIndex(int) {}

void wxModuleGPIB::SelectEos(const wxString&) {}

void wxModuleGPIB::SetInputMode(InputMode) {}

void wxModuleGPIB::UpdateStatus(bool)
{
    if (!device->IsOpen()) {
        pollWanted = false;
        return;
    }
    if (pollWanted) {
        pollWanted = false;
        SerialPoll(); // asks again while the read is still under way
    }
    int poll = 0, status = 0, error = 0, lines = 0;
    // A request for service that a read's poll answered on the way.
    const int answered = device->TakeServiceRequest();
    if (answered >= 0)
        RecordPoll(answered, PollCause::srq);
    // The instrument is polled on every update: a byte with RQS is its request for
    // service, which this poll has answered; it goes into the history.
    if (device->Ioctl(IOCTL_GPIB_SERIAL_POLL, &poll) == IoctlResult::Ok && (poll & POLL_RQS))
        RecordPoll(poll, PollCause::srq);
    device->Ioctl(IOCTL_GPIB_GET_STATUS, &status);
    device->Ioctl(IOCTL_GPIB_GET_ERROR, &error);
    device->Ioctl(IOCTL_GPIB_GET_LINES, &lines);

    for (int i = 0; i < DEVICE_BITS; ++i)
        deviceLabels[i]->Enable((poll & device_bits[i].bit) != 0);
    for (int i = 0; i < STATUS_BITS; ++i)
        Light(statusLabels[i], (status & status_bits[i].bit) != 0,
              status_bits[i].bit == STATUS_ERR ? error_colour : wxNullColour);

    if (lines != shownLines) {
        for (int i = 0; i < LINE_BITS; ++i) {
            const int bit = line_bits[i].bit;
            Light(lineLabels[i], (lines & bit) != 0,
                  (lines & (bit << 8)) ? asserted_colour : released_colour);
        }
        shownLines = lines;
    }

    if (error != shownError) {
        const bool failed = (status & STATUS_ERR) != 0;
        errorNumber->Enable(failed);
        errorName->Enable(failed);
        if (failed) {
            char name[8] = "";
            device->ErrorText(name, sizeof name);
            errorNumber->SetLabel(wxString::Format("%i", error));
            errorName->SetLabel(name);
        } else {
            errorNumber->SetLabel("");
            errorName->SetLabel("");
        }
        shownError = error;
    }

    if (!autoRead->IsEnabled())
        autoRead->Enable();
}

int wxModuleGPIB::WriteDevice(const char* buf, int len)
{
    if (!device->IsOpen() || len <= 0)
        return 0;
    // Starts once an earlier transfer has ended; the driver has the bytes then.
    const int taken = device->Write(buf, static_cast<size_t>(len));
    if (taken <= 0)
        return taken;
    // A write that ends within 100 ms reports its own count (a failure shows what the
    // instrument took); a slower one goes on while the panel reads and shows its status.
    int stop = 0;  // raised by the timer after 100 ms
    TimeoutTimer timer(100, &stop);
    if (!timer.Start())
        return taken;
    int count = taken;
    while (LoadStopFlag(&stop) == 0) {
        if (device->WriteEnded(&count))
            break;
        SleepMs(1);
    }
    timer.Stop();
    return std::max(0, std::min(count, taken));
}

void wxModuleGPIB::OnRead(wxCommandEvent&)
{
    readRequested = true;
    readButton->Disable();
    autoRead->Disable();
}

void wxModuleGPIB::OnAutoRead(wxCommandEvent&)
{
    readButton->Enable(!autoRead->GetValue());
}

void wxModuleGPIB::Say(const wxString& text)
{
    wxCommandEvent said(EVT_PANEL_MESSAGE, GetId());
    said.SetEventObject(this);
    said.SetString(text);
    ProcessWindowEvent(said);
}

void wxModuleGPIB::RecordPoll(int stb, PollCause cause)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    PollRecord record;
    record.when = system_clock::to_time_t(now);
    record.millis = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    record.address = device->GetSettings().adr1;
    record.stb = stb & 0xFF;
    record.cause = cause;
    pollHistory.Add(record);
    statusView->ShowPolls(pollHistory);
}

bool wxModuleGPIB::SerialPoll()
{
    if (!device->IsOpen())
        return false;
    int stb = 0;
    const IoctlResult polled = device->Ioctl(IOCTL_GPIB_SERIAL_POLL, &stb);
    if (polled == IoctlResult::Busy) {
        pollWanted = true; // an answer is still being read: the poll follows it
        return true;
    }
    if (polled != IoctlResult::Ok) {
        if (!AdapterLost())
            Say(wxString::Format(_("The instrument at address %d did not answer the serial poll"),
                                 device->GetSettings().adr1));
        return false;
    }
    RecordPoll(stb, PollCause::request);
    return true;
}

bool wxModuleGPIB::QueryEventStatus()
{
    if (!device->IsOpen())
        return false;
    const int pad = device->GetSettings().adr1;
    const std::string answer = device->Query(pad, "*ESR?\n");
    const int esr = RegisterAnswerValue(answer);
    if (esr < 0) {
        statusView->ShowEventStatusText(_("no answer"));
        if (!AdapterLost())
            Say(answer.empty()
                    ? wxString::Format(_("The instrument at address %d did not answer *ESR?"), pad)
                    : wxString::Format(_("The instrument at address %d answered *ESR? with \"%s\""),
                                       pad, wxString::FromUTF8(answer)));
        return false;
    }
    statusView->ShowEventStatus(esr);
    return true;
}

void wxModuleGPIB::OnSerialPoll(wxCommandEvent&)
{
    SerialPoll();
}

void wxModuleGPIB::OnEventStatus(wxCommandEvent&)
{
    QueryEventStatus();
}

void wxModuleGPIB::OnInstrumentCommand(wxCommandEvent& event)
{
    if (!device->IsOpen())
        return;
    int request = IOCTL_RESET;
    wxString what = _("Device Clear");
    if (event.GetId() == ID_TRIGGER) {
        request = IOCTL_GPIB_TRIGGER;
        what = _("Trigger");
    } else if (event.GetId() == ID_GO_LOCAL) {
        request = IOCTL_GPIB_GO_LOCAL;
        what = _("Go To Local");
    }
    if (device->Ioctl(request, nullptr) == IoctlResult::Ok)
        Say(wxString::Format(_("%s sent to the instrument at address %d"), what,
                             device->GetSettings().adr1));
    else if (!AdapterLost())
        Say(wxString::Format(_("%s did not reach the instrument at address %d"), what,
                             device->GetSettings().adr1));
}

void wxModuleGPIB::StartFinding()
{
    if (!device->IsOpen())
        return;
    found.clear();
    identityNext = 0;
    findStep = FIRST_ADDRESS;
    statusView->ShowFinding(true, wxString::Format(_("Finding: address %d"), FIRST_ADDRESS));
    findTimer.Start(find_interval_ms);
}

void wxModuleGPIB::StopFinding()
{
    if (findStep < 0)
        return;
    findTimer.Stop();
    findStep = -1;
    statusView->ShowFinding(false);
    statusView->ShowFound(found);
    // The instrument in use is shown chosen when it was found, else the first found.
    if (!found.empty())
        statusView->GetFound()->SetSelection(std::max(0, FoundInUse()));
}

int wxModuleGPIB::FoundInUse() const
{
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i].first == device->GetSettings().adr1)
            return static_cast<int>(i);
    return wxNOT_FOUND;
}

bool wxModuleGPIB::FindStep()
{
    if (findStep < 0)
        return false;
    if (!device->IsOpen()) {
        StopFinding();
        return false;
    }
    // A read in progress ends first (the receive loop goes on with it).
    if (device->GetPending() != 0)
        return true;
    if (findStep <= LAST_ADDRESS) {
        if (device->Listens(findStep))
            found.emplace_back(findStep, std::string());
        ++findStep;
        if (findStep <= LAST_ADDRESS)
            statusView->ShowFinding(true, wxString::Format(_("Finding: address %d"), findStep));
        return true;
    }
    if (identityNext < found.size()) {
        statusView->ShowFinding(true, wxString::Format(_("Finding: *IDN? at address %d"),
                                                       found[identityNext].first));
        found[identityNext].second = device->Query(found[identityNext].first, "*IDN?\n");
        ++identityNext;
        return true;
    }
    StopFinding();
    if (AdapterLost())
        return false;
    const int count = static_cast<int>(found.size());
    if (count == 0)
        Say(_("No instrument answers on the bus"));
    else
        Say(wxString::Format(count == 1 ? _("%d instrument found: choose it to use its address")
                                        : _("%d instruments found: choose one to use its address"),
                             count));
    return false;
}

bool wxModuleGPIB::UseAddress(int pad)
{
    if (!opened || pad < 0 || pad > 30)
        return false;
    // An instrument another connection talks to stays its own.
    if (addressCheck) {
        const wxString why = addressCheck(pad);
        if (!why.empty()) {
            Say(wxString::Format(_("Cannot use address %d: %s"), pad, why));
            return false;
        }
    }
    GpibSettings settings = openedSettings;
    if (UsesAdapter())
        settings.controller = GPIB_CONTROLLER_ADAPTER;
    settings.adr1 = pad;
    settings.adr2 = 0;
    const std::string name = openedName;
    GpibSettings before = openedSettings;
    if (OpenDevice(name.c_str(), &settings) != GpibResult::Ok) {
        // Back to the instrument in use, so that the connection stays as it was.
        OpenDevice(name.c_str(), &before);
        Say(wxString::Format(_("No instrument answers at address %d"), pad));
        return false;
    }
    wxCommandEvent moved(EVT_GPIB_ADDRESS, GetId());
    moved.SetEventObject(this);
    moved.SetInt(pad);
    ProcessWindowEvent(moved);
    return true;
}

void wxModuleGPIB::OnFind(wxCommandEvent&)
{
    if (IsFinding())
        StopFinding();
    else
        StartFinding();
}

void wxModuleGPIB::OnFound(wxCommandEvent& event)
{
    const int i = event.GetSelection();
    if (IsFinding() || i < 0 || static_cast<size_t>(i) >= found.size())
        return;
    if (found[i].first == device->GetSettings().adr1 && device->IsOpen())
        return;
    UseAddress(found[i].first);
    // The list stays as found, showing the one in use (the one before when the move failed).
    statusView->ShowFound(found);
    statusView->GetFound()->SetSelection(FoundInUse());
}

void wxModuleGPIB::OnFindTimer(wxTimerEvent&)
{
    FindStep();
}
