#pragma once
/// The GPIB control panel: owns the GPIB devices and the session that drives the open one
/// on a worker thread, shows its status word, the instrument's serial poll byte, the bus
/// lines and the last error, and asks for reads, polls and searches. It never waits for
/// the instrument: results come back as events of the window's thread.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "io/gpib.h"
#include "io/gpib_adapter.h"
#include "io/gpib_status.h"
#include "io/instrument_session.h"
#include "panels/module_base.h"
#include "widgets/window_ids.h"

class wxButton;
class wxCheckBox;
class GpibStatusView;
class wxStaticText;

class wxModuleGPIB : public wxModuleBase {
public:
    wxModuleGPIB(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);
    /// Closes the device (its worker ends first).
    ~wxModuleGPIB() override;

    void CreateControls() override;
    /// Greys every control, then closes the device; the device's result.
    int CloseDevice() override;
    /// Enables or disables every child window.
    void EnableControls(bool on) override;
    /// Always 0: the line end of a GPIB panel is fixed.
    int GetEosIndex() override;
    /// A line feed.
    wxString GetEos() override;
    /// Always cooked.
    InputMode GetInputMode() override;
    /// The device's; also true after the adapter was lost until the panel is closed, so
    /// that the main window learns of the loss from the next read.
    int IsOpen() override;
    /// True when the last open went through a "++" adapter.
    bool UsesAdapter() const;
    /// What the adapter of the last open said: what answered, or why not.
    const std::string& AdapterMessage() const { return openMessage; }
    /// True when the adapter went away (its port failed).
    bool ReadFailureMeansLoss() const override;
    /// Begins opening the device with a GpibSettings record (through the adapter at its
    /// `adapterPort` when its controller is the adapter, `name` is then unused). The open goes
    /// on in the background; its result comes as EVT_GPIB_OPENED (every control enabled on
    /// success, disabled on failure).
    void OpenDevice(const char* name, void* settings);
    /// The primary address of the instrument in use (or being opened).
    int Address() const { return session.Settings().adr1; }
    /// An open was asked for and its result has not come yet.
    bool IsOpening() override { return session.IsOpening(); }
    /// The result of the last open that ended.
    GpibResult LastOpenResult() const { return lastOpenResult; }
    /// Waits up to `ms` until the instrument's queued requests are done, then shows their
    /// results (for tests: the window itself never waits); false when they were not done.
    bool WaitForInstrument(int ms = 10000);
    /// Reads the instrument on every call while "Auto read" is ticked, or after a click on
    /// "Read" until that read has ended; else 0 without touching the bus. -1 once the
    /// adapter was lost.
    int ReadDevice(char* buf, int len) override;
    /// Device clear when open; "Auto read" enabled and "Read" disabled afterwards. True.
    bool SendBreak() override;
    void SetEosIndex(int index) override;
    void SelectEos(const wxString& text) override;
    void SetInputMode(InputMode mode) override;
    /// Shows the live status word, serial poll byte, bus lines and error (`force` unused);
    /// a poll byte that requests service (RQS) goes into the history of polls.
    void UpdateStatus(bool force) override;
    /// Queues the bytes for the instrument: `len` when open (a failure is said in the message
    /// line when it comes), else 0.
    int WriteDevice(const char* buf, int len) override;

    /// Number of indicators in each group.
    enum { STATUS_BITS = 14, DEVICE_BITS = 6, LINE_BITS = 8 };

    /// Indicator of one status bit, in the order DCAS ... ERR.
    wxStaticText* GetStatusLabel(int i) const { return statusLabels[i]; }
    /// Indicator of one serial poll bit, in the order QYE ... OPER.
    wxStaticText* GetDeviceLabel(int i) const { return deviceLabels[i]; }
    /// Indicator of one bus line, in the order DAV ... EOI.
    wxStaticText* GetLineLabel(int i) const { return lineLabels[i]; }
    /// The error code and its mnemonic.
    wxStaticText* GetErrorNumber() const { return errorNumber; }
    wxStaticText* GetErrorName() const { return errorName; }
    wxButton* GetReadButton() const { return readButton; }
    wxCheckBox* GetAutoRead() const { return autoRead; }
    /// A read asked for with "Read" has not ended yet.
    bool IsReadRequested() const { return readRequested; }
    /// The status byte, event status, poll history and instrument commands.
    GpibStatusView* GetStatusView() const { return statusView; }
    /// The serial polls recorded so far, newest first.
    const GpibPollHistory& GetPollHistory() const { return pollHistory; }

    /// Asks for a serial poll, made after a read under way; the byte is recorded when it
    /// comes, a missing answer said in the message line. False when nothing is open.
    bool SerialPoll();
    /// Asks the instrument "*ESR?"; the register is shown decoded when the answer comes.
    /// False when nothing is open.
    bool QueryEventStatus();
    /// Starts looking for instruments in the background, one address a step.
    void StartFinding();
    /// Stops a search; what was found so far stays listed.
    void StopFinding();
    /// True while a search runs.
    bool IsFinding() const { return finding; }
    /// The instruments found by the last search: address and *IDN? answer.
    const std::vector<std::pair<int, std::string>>& GetFound() const { return found; }
    /// Talks to the instrument at `pad` from now on: the device is opened there again in the
    /// background and the main window told when it is (EVT_GPIB_ADDRESS); when nothing
    /// answers there it goes back where it was. False when the address check refuses it.
    bool UseAddress(int pad);
    /// Asked before an address is taken: why `pad` may not be used (another connection has it
    /// open), or an empty text when it may.
    void SetAddressCheck(std::function<wxString(int pad)> check) { addressCheck = std::move(check); }

private:
    /// "Read": one read, until it has ended; both read controls greyed meanwhile.
    void OnRead(wxCommandEvent& event);
    /// "Auto read" ticked or unticked: "Read" is offered only while it is unticked.
    void OnAutoRead(wxCommandEvent& event);
    void OnSerialPoll(wxCommandEvent& event);
    void OnEventStatus(wxCommandEvent& event);
    /// "Device Clear", "Trigger", "Go To Local".
    void OnInstrumentCommand(wxCommandEvent& event);
    void OnFind(wxCommandEvent& event);
    /// A found instrument chosen: its address is used.
    void OnFound(wxCommandEvent& event);
    /// An open ended: controls, and then `afterOpen` or the main window (EVT_GPIB_OPENED).
    void Opened(GpibResult result, const std::string& message);
    /// Shows what a status refresh found.
    void ShowStatus(const InstrumentStatus& status);
    /// A search ended (or was stopped): what it found is listed.
    void FindingEnded(const InstrumentSession::Found& found, bool told);
    /// Tells the session how to read: Auto, Once after "Read", or Off.
    void ApplyReading();
    /// Sends a text for the main window's message line.
    void Say(const wxString& text);
    /// The entry of the found instruments that is the one in use, or wxNOT_FOUND.
    int FoundInUse() const;
    /// Adds a poll to the history and shows it.
    void RecordPoll(int stb, PollCause cause);
    /// True after the adapter was lost while the panel had it open.
    bool AdapterLost() const;

    wxGPIB gpibDevice;             ///< the instrument through the GPIB library
    GpibAdapter adapterDevice;   ///< the instrument through a "++" adapter
    wxGPIB_x* device = &gpibDevice;  ///< the one the last open chose (the session drives it)
    InstrumentSession session;   ///< the worker that talks to it
    GpibResult lastOpenResult = GpibResult::NoController;
    std::string openMessage;     ///< what the adapter said at the last open
    /// What follows the open under way when the panel asked for it itself (an address
    /// change); empty when the main window did.
    std::function<void(GpibResult)> afterOpen;
    bool moving = false;         ///< an address change's open is under way
    wxStaticText* statusLabels[STATUS_BITS] = {};
    wxStaticText* deviceLabels[DEVICE_BITS] = {};
    wxStaticText* lineLabels[LINE_BITS] = {};
    wxStaticText* errorNumber = nullptr;
    wxStaticText* errorName = nullptr;
    wxCheckBox* autoRead = nullptr;
    wxButton* readButton = nullptr;
    bool readRequested = false;
    int shownLines = 0;  ///< the line status word the labels show
    int shownError = 0;  ///< the error code the labels show
    GpibStatusView* statusView = nullptr;
    std::function<wxString(int)> addressCheck;
    GpibPollHistory pollHistory;
    bool opened = false;         ///< the last open succeeded and no close came since
    std::string openedName;      ///< the board name of the last open
    GpibSettings openedSettings; ///< the settings of the last open
    bool finding = false;  ///< a search runs
    std::vector<std::pair<int, std::string>> found;

    wxDECLARE_EVENT_TABLE();
};
