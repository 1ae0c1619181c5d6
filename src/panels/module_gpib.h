#pragma once
/// The GPIB control panel: owns the GPIB device, shows its status word, the instrument's
/// serial poll byte, the bus lines and the last error, and decides when to read.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/timer.h>

#include "io/gpib.h"
#include "io/gpib_adapter.h"
#include "io/gpib_status.h"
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
    /// The adapter of the last open: what answered, why not, or that it was lost.
    const GpibAdapter& Adapter() const { return adapterDevice; }
    /// True when the adapter went away (its port failed).
    bool ReadFailureMeansLoss() const override;
    /// Opens the device with a GpibSettings record (through the adapter at its
    /// `adapterPort` when its controller is the adapter, `name` is then unused); every
    /// control enabled on success, disabled on failure; the device's result.
    GpibResult OpenDevice(const char* name, void* settings);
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
    /// Writes within 100 ms; the bytes whose writes completed by then, else 0.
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

    /// Serial-polls the instrument and records the byte; false when it did not answer.
    bool SerialPoll();
    /// Asks the instrument "*ESR?" and shows the register decoded; false without an answer.
    bool QueryEventStatus();
    /// Starts looking for instruments, one address a step; a running search stops.
    void StartFinding();
    /// Stops a search; what was found so far stays listed.
    void StopFinding();
    /// True while a search runs.
    bool IsFinding() const { return findStep >= 0; }
    /// One step of a search: asks the next address, or the next found instrument for its
    /// identity. False when the search has ended.
    bool FindStep();
    /// The instruments found by the last search: address and *IDN? answer.
    const std::vector<std::pair<int, std::string>>& GetFound() const { return found; }
    /// Talks to the instrument at `pad` from now on: the device is opened there again and
    /// the main window told (EVT_GPIB_ADDRESS). False when it does not open there, or when
    /// the address check refuses it (the device then stays where it was).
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
    void OnFindTimer(wxTimerEvent& event);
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
    wxGPIB_x* device = &gpibDevice;  ///< the one the last open chose
    wxStaticText* statusLabels[STATUS_BITS] = {};
    wxStaticText* deviceLabels[DEVICE_BITS] = {};
    wxStaticText* lineLabels[LINE_BITS] = {};
    wxStaticText* errorNumber = nullptr;
    wxStaticText* errorName = nullptr;
    wxCheckBox* autoRead = nullptr;
    wxButton* readButton = nullptr;
    bool readRequested = false;
    bool pollWanted = false;  ///< a poll asked for while a read was under way, made next update
    int shownLines = 0;  ///< the line status word the labels show
    int shownError = 0;  ///< the error code the labels show
    GpibStatusView* statusView = nullptr;
    std::function<wxString(int)> addressCheck;
    GpibPollHistory pollHistory;
    bool opened = false;         ///< the last open succeeded and no close came since
    std::string openedName;      ///< the board name of the last open
    GpibSettings openedSettings; ///< the settings of the last open
    wxTimer findTimer;
    int findStep = -1;  ///< next step of a search: 1..30 the address to ask, 31 on the identities; -1 none
    size_t identityNext = 0;  ///< the found instrument asked for its identity next
    std::vector<std::pair<int, std::string>> found;

    wxDECLARE_EVENT_TABLE();
};
