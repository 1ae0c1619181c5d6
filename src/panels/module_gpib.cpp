/*
 * Shows the state of one GPIB instrument and turns button clicks into requests to a session that
 * carries them out in the background. OpenDevice picks the GPIB library or the adapter device and
 * hands it to the session; the result arrives in Opened, which enables the controls and either
 * tells the main window or continues an address change. Polls, queries, writes and searches
 * likewise return at once and finish in callbacks, so these check the panel's state again on
 * arrival. ReadDevice and UpdateStatus are meant to be called repeatedly: one collects received
 * bytes and asks for more, the other has the indicators refreshed.
 */
#include "panels/module_gpib.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <wx/app.h>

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

// A row's position is also the index of its label in statusLabels, so moving a row changes what
// GetStatusLabel returns for that index. The masks are not contiguous: 0x0800 follows 0x0100.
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

// Masks for the serial poll byte. A byte of 0x50 lights MAV (0x10) and MSS (0x40); bits 0x01 and
// 0x02 have no indicator.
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
/// The first address a search asks.
enum { FIRST_ADDRESS = 1 };

const wxColour asserted_colour(255, 128, 64);   // orange
const wxColour released_colour(128, 128, 255);  // light blue
const wxColour error_colour(255, 0, 0);         // red, for a set ERR bit

/// Enables or greys a label; a greyed one drops its own colour so that it looks disabled.
/// Only a change is drawn.
void Light(wxStaticText* label, bool on, const wxColour& colour = wxNullColour)
{
    const wxColour& wanted = on ? colour : wxNullColour;
    const bool coloured = label->UseForegroundColour();
    // A label without a colour of its own still reports a default one, so the colours are compared
    // only when one was set. Returning early avoids needless redrawing, since status refreshes
    // come again and again.
    if (label->IsEnabled() == on && coloured == wanted.IsOk() &&
        (!coloured || label->GetForegroundColour() == wanted))
        return;
    label->Enable(on);
    // A null colour takes the label back to its default foreground.
    label->SetForegroundColour(wanted);
    label->Refresh();
}

} // namespace

// Device Clear, Trigger and Go To Local share one handler, which tells them apart by the button's
// id.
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
wxEND_EVENT_TABLE()

wxModuleGPIB::wxModuleGPIB(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size)
    : wxModuleBase(parent, id, pos, size),
      session([this](std::function<void()> f) { CallAfter(std::move(f)); })
{
    // Called from a constructor, this runs this class's version even if a derived class overrides
    // it. What the session passes to the function above is queued with CallAfter, so it runs later
    // from the event loop, when the labels exist.
    CreateControls();
}

wxModuleGPIB::~wxModuleGPIB()
{
    // Closed here while the other members still exist. Members are destroyed in reverse order of
    // declaration, so found, pollHistory and afterOpen would otherwise be gone before session.
    session.Close();
}

// Puts the indicator groups, the error box and the read controls in one row, with the status view
// below. addGroup stores label i of a group for row i of its table, which ShowStatus relies on.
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
    // A fixed width without automatic resizing keeps the layout still when the error code changes.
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

    // The spacer takes the spare width and so pushes the query box to the right edge.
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
    // Fits the panel to its contents and makes that its minimum size.
    rows->SetSizeHints(this);
    readRequested = false;
}

// Dropping afterOpen abandons an address change under way, so its way back is not started after a
// close. Clearing opened and moving makes IsOpen depend on the session alone. Closing with nothing
// open is allowed by the steps shown here, and the result is 0 regardless.
int wxModuleGPIB::CloseDevice()
{
    StopFinding();
    EnableControls(false);
    opened = false;
    moving = false;
    afterOpen = nullptr;
    session.Close();
    return 0;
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
    // No longer matches what the labels showed, so the next status update draws the lines and the
    // error again after the labels were changed here.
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
    // The choice is kept after a close, so this speaks of the last open, not of a connection that
    // exists now.
    return device == &adapterDevice;
}

bool wxModuleGPIB::ReadFailureMeansLoss() const
{
    return UsesAdapter() && session.WasLost();
}

bool wxModuleGPIB::AdapterLost() const
{
    // Needs opened as well, so a failed open does not count as a loss, and CloseDevice ends the
    // lost state.
    return opened && UsesAdapter() && session.WasLost();
}

int wxModuleGPIB::IsOpen()
{
    // An address change reopens in the background: the connection stays open meanwhile.
    return session.IsOpen() || AdapterLost() || (moving && session.IsOpening()) ? 1 : 0;
}

// With null settings those of the previous open are used again, on the GPIB library device. Name
// and settings are copied before this returns, so the caller may pass locals, as UseAddress does.
void wxModuleGPIB::OpenDevice(const char* name, void* settings)
{
    const auto* gpibSettings = static_cast<const GpibSettings*>(settings);
    // A search belongs to the device in use, so it is ended before another one may be chosen.
    StopFinding();
    if (gpibSettings && gpibSettings->controller == GPIB_CONTROLLER_ADAPTER) {
        device = &adapterDevice;
        name = gpibSettings->adapterPort.c_str();
    } else {
        device = &gpibDevice;
    }
    // Building a std::string from a null pointer is undefined, so a missing name becomes an empty
    // one.
    const std::string board = name ? name : "";
    if (gpibSettings)
        openedSettings = *gpibSettings;
    opened = false;
    openMessage.clear();
    openedName = board;
    session.Open(device, board, openedSettings,
                 [this](GpibResult result, const std::string& message) { Opened(result, message); });
}

void wxModuleGPIB::Opened(GpibResult result, const std::string& message)
{
    // Stored before afterOpen runs: the last step of an address change reads both the result and
    // the message to report a failure.
    lastOpenResult = result;
    openMessage = message;
    opened = result == GpibResult::Ok;
    EnableControls(opened);
    if (opened)
        ApplyReading();
    if (afterOpen) {
        // Moved out and cleared before the call because the callback may set afterOpen itself, as
        // the way back in UseAddress does. Called in place, it would overwrite the function that
        // is still running.
        auto then = std::move(afterOpen);
        afterOpen = nullptr;
        then(result);
        // The main window gets no EVT_GPIB_OPENED here; the address change sends its own events.
        return;
    }
    wxCommandEvent ended(EVT_GPIB_OPENED, GetId());
    ended.SetEventObject(this);
    ended.SetInt(static_cast<int>(result));
    ended.SetString(wxString::FromUTF8(message));
    ProcessWindowEvent(ended);
}

// Alternates between waiting for the worker and running the calls it queued, until neither has
// anything left. With `ms` of 0 or less it returns false at once, even when nothing is queued.
bool wxModuleGPIB::WaitForInstrument(int ms)
{
    // A steady clock keeps the deadline right when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Results come back as calls on this thread, and a result may queue the next request.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !session.WaitIdle(static_cast<int>(left.count())))
            return false;
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
        // Asked again because the calls just run may have queued more work. An open or a search
        // counts as unfinished until its result has arrived here.
        if (session.WaitIdle(0) && !session.IsOpening() && !finding)
            return true;
        wxMilliSleep(1);
    }
}

// A pending "Read" goes before the check box: with it the mode is Once whether the box is ticked
// or not. When it has ended, a second call returns to Auto or Off.
void wxModuleGPIB::ApplyReading()
{
    if (readRequested)
        session.SetReading(InstrumentReading::Once);
    else
        session.SetReading(autoRead->GetValue() ? InstrumentReading::Auto : InstrumentReading::Off);
}

int wxModuleGPIB::ReadDevice(char* buf, int len)
{
    // Tested before IsOpen, because a session that is no longer open would give 0, which the
    // caller takes for no data yet.
    if (AdapterLost())
        return -1;
    if (!session.IsOpen() || len <= 0)
        return 0;
    if (session.TakeAnswerCut())
        Say(wxString::Format(_("The answer of the instrument at address %d was longer than "
                               "1 MiB: the rest was not read"),
                             session.Settings().adr1));
    bool ended = false;
    const int n = static_cast<int>(session.TakeReceived(buf, static_cast<size_t>(len), &ended));
    // The end of the answer completes a click on "Read". readRequested must be cleared before
    // ApplyReading, or the session would be set to Once again.
    if (readRequested && ended) {
        readRequested = false;
        readButton->Enable();
        autoRead->Enable();
        ApplyReading();
    }
    // The next step is asked for now; its bytes come with a later call.
    session.RequestRead();
    return n;
}

bool wxModuleGPIB::SendBreak()
{
    if (!session.IsOpen())
        return true;
    // No callback is given, so a failure is not told, unlike with the Device Clear button. The
    // request is only queued, and true does not mean that the instrument has taken it.
    session.Request(IOCTL_RESET, nullptr);
    // Gives up a pending "Read", so ApplyReading below follows the check box again.
    readRequested = false;
    autoRead->Enable();
    readButton->Disable();
    ApplyReading();
    return true;
}

// Line end and input mode are fixed for this panel, so these three setters ignore their argument
// and the getters return constants.
void wxModuleGPIB::SetEosIndex(int) {}

void wxModuleGPIB::SelectEos(const wxString&) {}

void wxModuleGPIB::SetInputMode(InputMode) {}

void wxModuleGPIB::UpdateStatus(bool)
{
    if (session.IsOpen())
        session.RefreshStatus([this](const InstrumentStatus& status) { ShowStatus(status); });
}

void wxModuleGPIB::ShowStatus(const InstrumentStatus& st)
{
    // The status was asked for earlier, and the device may have closed since. Going on would light
    // labels that were greyed by the close.
    if (!session.IsOpen())
        return;
    // A negative value means that no such byte came with this refresh; 0 is a valid one and is
    // recorded.
    if (st.serviceRequest >= 0)
        RecordPoll(st.serviceRequest, PollCause::srq);
    if (st.poll & POLL_RQS)
        RecordPoll(st.poll, PollCause::srq);
    const int poll = st.poll, status = st.status, error = st.error, lines = st.lines;

    for (int i = 0; i < DEVICE_BITS; ++i)
        deviceLabels[i]->Enable((poll & device_bits[i].bit) != 0);
    // A status of 0x2100 lights CMPL and END; with 0x8000 set as well, ERR lights in red while the
    // others keep the default colour.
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
            errorNumber->SetLabel(wxString::Format("%i", error));
            errorName->SetLabel(wxString::FromUTF8(st.errorName));
        } else {
            errorNumber->SetLabel("");
            errorName->SetLabel("");
        }
        shownError = error;
    }

    if (!autoRead->IsEnabled())
        autoRead->Enable();
}

// The result counts bytes queued, not bytes delivered; a shortfall is known only when the callback
// runs.
int wxModuleGPIB::WriteDevice(const char* buf, int len)
{
    if (!session.IsOpen() || len <= 0)
        return 0;
    // The bytes are copied into a string, so the caller may reuse its buffer at once. If 5 of 12
    // bytes are taken, the message says so; 0 or a negative count is told as none. After a lost
    // adapter it stays quiet, since ReadDevice reports that.
    session.Write(std::string(buf, static_cast<size_t>(len)), [this, len](int taken) {
        if (taken >= len || AdapterLost())
            return;
        if (taken <= 0)
            Say(wxString::Format(_("Sending failed: the instrument took none of the %d bytes"), len));
        else
            Say(wxString::Format(_("Sending stopped: the instrument took only %d of %d bytes"),
                                 taken, len));
    });
    return len;
}

void wxModuleGPIB::OnRead(wxCommandEvent&)
{
    // Set before ApplyReading, which picks Once by it. ReadDevice clears it and frees both
    // controls when the answer has ended.
    readRequested = true;
    readButton->Disable();
    autoRead->Disable();
    ApplyReading();
}

void wxModuleGPIB::OnAutoRead(wxCommandEvent&)
{
    readButton->Enable(!autoRead->GetValue());
    ApplyReading();
}

void wxModuleGPIB::Say(const wxString& text)
{
    wxCommandEvent said(EVT_PANEL_MESSAGE, GetId());
    said.SetEventObject(this);
    said.SetString(text);
    // Command events climb from the panel to its parents until one handles them, and that handler
    // runs before this returns.
    ProcessWindowEvent(said);
}

void wxModuleGPIB::RecordPoll(int stb, PollCause cause)
{
    using namespace std::chrono;
    // Read once, so that the seconds and the milliseconds belong to the same moment.
    const auto now = system_clock::now();
    PollRecord record;
    record.when = system_clock::to_time_t(now);
    // The remainder keeps the part within the second: 1234567 ms since the epoch gives 567.
    record.millis = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    record.address = session.Settings().adr1;
    // Keeps the low eight bits, the size of a status byte: 0x150 becomes 0x50.
    record.stb = stb & 0xFF;
    record.cause = cause;
    pollHistory.Add(record);
    statusView->ShowPolls(pollHistory);
}

bool wxModuleGPIB::SerialPoll()
{
    if (!session.IsOpen())
        return false;
    // Captured now, because the address in use may have changed by the time the answer comes.
    const int pad = session.Settings().adr1;
    session.SerialPoll([this, pad](IoctlResult polled, int stb) {
        if (polled == IoctlResult::Ok)
            RecordPoll(stb, PollCause::request);
        else if (!AdapterLost())
            Say(wxString::Format(_("The instrument at address %d did not answer the serial poll"),
                                 pad));
    });
    return true;
}

bool wxModuleGPIB::QueryEventStatus()
{
    if (!session.IsOpen())
        return false;
    const int pad = session.Settings().adr1;
    // Under IEEE 488.2 reading this register clears it, so a second query shows only events that
    // came after the first.
    session.Query(pad, "*ESR?\n", [this, pad](const std::string& answer) {
        const int esr = RegisterAnswerValue(answer);
        // A negative value means that the answer holds no register value. An empty answer is told
        // as none; other text is quoted, so the user sees what the instrument sent.
        if (esr < 0) {
            statusView->ShowEventStatusText(_("no answer"));
            if (!AdapterLost())
                Say(answer.empty()
                        ? wxString::Format(_("The instrument at address %d did not answer *ESR?"), pad)
                        : wxString::Format(_("The instrument at address %d answered *ESR? with \"%s\""),
                                           pad, wxString::FromUTF8(PrintableAnswer(answer, 80))));
            return;
        }
        statusView->ShowEventStatus(esr);
    });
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
    if (!session.IsOpen())
        return;
    // Device Clear is the default, so its own button needs no branch below.
    int request = IOCTL_RESET;
    wxString what = _("Device Clear");
    if (event.GetId() == ID_TRIGGER) {
        request = IOCTL_GPIB_TRIGGER;
        what = _("Trigger");
    } else if (event.GetId() == ID_GO_LOCAL) {
        request = IOCTL_GPIB_GO_LOCAL;
        what = _("Go To Local");
    }
    const int pad = session.Settings().adr1;
    session.Request(request, [this, what, pad](IoctlResult result) {
        if (result == IoctlResult::Ok)
            Say(wxString::Format(_("%s sent to the instrument at address %d"), what, pad));
        else if (!AdapterLost())
            Say(wxString::Format(_("%s did not reach the instrument at address %d"), what, pad));
    });
}

void wxModuleGPIB::StartFinding()
{
    if (!session.IsOpen() || finding)
        return;
    found.clear();
    // Set before the search begins, because its callbacks do nothing while this is false.
    finding = true;
    statusView->ShowFinding(true, wxString::Format(_("Finding: address %d"), FIRST_ADDRESS));
    session.Find(
        [this](int pad, bool identity) {
            if (finding)
                statusView->ShowFinding(
                    true, identity ? wxString::Format(_("Finding: *IDN? at address %d"), pad)
                                   : wxString::Format(_("Finding: address %d"), pad));
        },
        [this](const InstrumentSession::Found& result) { FindingEnded(result, true); });
}

void wxModuleGPIB::StopFinding()
{
    if (!finding)
        return;
    // The step under way ends in the background; what it finds is not waited for.
    session.StopFinding();
    FindingEnded(found, false);
}

void wxModuleGPIB::FindingEnded(const InstrumentSession::Found& result, bool told)
{
    // After StopFinding has ended the search, a result that still arrives while no search runs is
    // dropped.
    if (!finding)
        return;
    finding = false;
    // When called from StopFinding, `result` is found itself; assigning a vector to itself leaves
    // it unchanged.
    found = result;
    statusView->ShowFinding(false);
    statusView->ShowFound(found);
    if (!found.empty())
        statusView->GetFound()->SetSelection(std::max(0, FoundInUse()));
    // A search that was stopped ends without a message, and a lost adapter must not be told as an
    // empty bus.
    if (!told || AdapterLost())
        return;
    const int count = static_cast<int>(found.size());
    if (count == 0)
        Say(_("No instrument answers on the bus"));
    else
        Say(wxString::Format(count == 1 ? _("%d instrument found: choose it to use its address")
                                        : _("%d instruments found: choose one to use its address"),
                             count));
}

int wxModuleGPIB::FoundInUse() const
{
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i].first == session.Settings().adr1)
            return static_cast<int>(i);
    return wxNOT_FOUND;
}

// Tries the new address and, if that open fails, opens the old one again. Moving from 5 to 9 opens
// 9; on success EVT_GPIB_ADDRESS carries 9, otherwise 5 is opened from `before`. True means only
// that the attempt has begun.
bool wxModuleGPIB::UseAddress(int pad)
{
    if (!opened || pad < 0 || pad > 30)
        return false;
    // Without a check installed, an address in the range 0 to 30 is accepted.
    if (addressCheck) {
        const wxString why = addressCheck(pad);
        if (!why.empty()) {
            Say(wxString::Format(_("Cannot use address %d: %s"), pad, why));
            return false;
        }
    }
    GpibSettings settings = openedSettings;
    // OpenDevice chooses the device by this field, so it must name the adapter for the move to
    // stay on it.
    if (UsesAdapter())
        settings.controller = GPIB_CONTROLLER_ADAPTER;
    settings.adr1 = pad;
    // The caller gives only `pad`, so the old adr2 is not carried over; `before` keeps it for the
    // way back.
    settings.adr2 = 0;
    const std::string name = openedName;
    // A copy is needed because OpenDevice overwrites openedSettings with the new address.
    const GpibSettings before = openedSettings;
    // Stays set through both opens, so IsOpen does not report a closed connection in between.
    moving = true;
    afterOpen = [this, pad, name, before](GpibResult result) {
        if (result == GpibResult::Ok) {
            moving = false;
            statusView->ShowFound(found);
            statusView->GetFound()->SetSelection(FoundInUse());
            wxCommandEvent moved(EVT_GPIB_ADDRESS, GetId());
            moved.SetEventObject(this);
            moved.SetInt(pad);
            ProcessWindowEvent(moved);
            return;
        }
        // Back where it was, quietly unless that fails too.
        Say(wxString::Format(_("No instrument answers at address %d"), pad));
        GpibSettings back = before;
        // Opened has already emptied afterOpen, so this second step can be put there for the open
        // below.
        afterOpen = [this](GpibResult) {
            moving = false;
            statusView->ShowFound(found);
            statusView->GetFound()->SetSelection(FoundInUse());
            // When the old address answers again, the main window gets only the message sent
            // above.
            if (!opened) {
                // Neither address answers any more: the main window learns it as a failed open.
                wxCommandEvent ended(EVT_GPIB_OPENED, GetId());
                ended.SetEventObject(this);
                ended.SetInt(static_cast<int>(lastOpenResult));
                ended.SetString(wxString::FromUTF8(openMessage));
                ProcessWindowEvent(ended);
            }
        };
        OpenDevice(name.c_str(), &back);
    };
    OpenDevice(name.c_str(), &settings);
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
    // A selection of -1 means no entry. The list is also ignored during a search, when found is
    // not filled yet.
    if (IsFinding() || i < 0 || static_cast<size_t>(i) >= found.size())
        return;
    // Choosing the instrument in use changes nothing. If the session is no longer open, the same
    // choice goes on to UseAddress and may open it again.
    if (found[i].first == session.Settings().adr1 && session.IsOpen())
        return;
    if (!UseAddress(found[i].first)) {
        // Refused: the list shows the one still in use.
        statusView->ShowFound(found);
        statusView->GetFound()->SetSelection(FoundInUse());
    }
}
