#pragma once
/// The GPIB control panel: owns the GPIB device, shows its status word, the instrument's
/// serial poll byte, the bus lines and the last error, and decides when to read.

#include "io/gpib.h"
#include "io/gpib_adapter.h"
#include "panels/module_base.h"

class wxButton;
class wxCheckBox;
class wxStaticText;

/// Ids of the panel's own controls; their events are handled by the panel itself.
enum {
    ID_AUTO_READ = 6000,  ///< "Auto read" check box
    ID_READ = 6001,       ///< "Read" button
};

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
    /// Always 0 (cooked).
    int GetInputMode() override;
    int IsOpen() override;
    /// True when the last open went through a "++" adapter.
    bool UsesAdapter() const;
    /// The adapter of the last open: what answered, why not, or that it was lost.
    const wxGpibAdapter& Adapter() const { return adapterDevice; }
    /// True when the adapter went away (its port failed).
    bool ReadFailureMeansLoss() const override;
    /// Opens the device with a GpibSettings record (through the adapter at its
    /// `adapterPort` when its controller is the adapter, `name` is then unused); every control enabled on success,
    /// disabled on failure; the device's result (0, -1, -2, -3).
    int OpenDevice(const char* name, void* settings) override;
    /// Reads the instrument on every call while "Auto read" is ticked, or after a click on
    /// "Read" until that read has ended; else 0 without touching the bus.
    int ReadDevice(char* buf, int len) override;
    /// Device clear when open; "Auto read" enabled and "Read" disabled afterwards. 0.
    int SendBreak() override;
    void SetEosIndex(int index) override;
    void SelectEos(const wxString& text) override;
    void SetInputMode(int index) override;
    /// Shows the live status word, serial poll byte, bus lines and error (`force` unused).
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

private:
    /// "Read": one read, until it has ended; both read controls greyed meanwhile.
    void OnRead(wxCommandEvent& event);
    /// "Auto read" ticked or unticked: "Read" is offered only while it is unticked.
    void OnAutoRead(wxCommandEvent& event);

    wxGPIB gpibDevice;             ///< the instrument through the GPIB library
    wxGpibAdapter adapterDevice;   ///< the instrument through a "++" adapter
    wxGPIB_x* device = &gpibDevice;  ///< the one the last open chose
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

    wxDECLARE_EVENT_TABLE();
};
