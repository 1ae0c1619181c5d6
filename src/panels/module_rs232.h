#pragma once
/// The serial control panel: owns the serial port (a local one, or one reached over the
/// network), shows its six lines and the quick settings.

#include <string>

#include "io/net_port.h"
#include "io/receive_thread.h"
#include "io/serial_port.h"
#include "panels/module_base.h"

class awxLed;
class wxCheckBox;
class wxChoice;
class wxStaticText;

class wxModuleRS232 : public wxModuleBase {
public:
    wxModuleRS232(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);
    /// A panel whose port runs on other platform calls (a test double).
    wxModuleRS232(wxWindow* parent, wxWindowID id, SerialPlatform& platform);
    ~wxModuleRS232() override;

    void CreateControls() override;
    int CloseDevice() override;
    int GetEosIndex() override;
    wxString GetEos() override;
    InputMode GetInputMode() override;
    int IsOpen() override;
    /// Opens `name` (a serial port, or a socket:// or rfc2217:// network port) with a
    /// SerialSettings record (null: the settings of the last open); Ok, or why not. A network
    /// port connects in the background: Connecting, and PollOpen finishes it.
    PortStatus OpenDevice(const char* name, void* settings);
    /// Never waits: Connecting while the connect of OpenDevice runs, else how it ended (the
    /// port is open on Ok).
    PortStatus PollOpen();
    /// A connect of OpenDevice runs.
    bool IsOpening() override { return connectingOpen; }
    int ReadDevice(char* buf, int len) override;
    bool SendBreak() override;
    void SetEosIndex(int index) override;
    void SelectEos(const wxString& text) override;
    void SetInputMode(InputMode mode) override;
    void UpdateStatus(bool force) override;
    /// Five times a second while the open port has modem lines; 0 for one without (a
    /// pseudo-terminal, raw TCP), whose display changes only with arriving data.
    int GetStatusInterval() override;
    int WriteDevice(const char* buf, int len) override;
    void SetReceiveQueue(ReceiveQueue* queue) override { receiveQueue = queue; }
    bool HasReceiveThread() const override { return receiver.IsRunning(); }
    bool ReadFailureMeansLoss() const override { return true; }
    bool CanReopen() override;
    bool Reopen() override;
    void AbandonReopen() override;

    /// Raises or drops DTR and shows it at once.
    void SetDtr(bool on);
    /// DTR as the port holds it: raised by the open, then as last set.
    bool GetDtr() const { return dtrState; }
    /// RTS as the port holds it: raised by the open without the handshake, then as last set.
    bool GetRts() const { return rtsState; }
    /// Raises or drops RTS and shows it at once.
    void SetRts(bool on);
    /// Changes the speed of the open port; false when closed or the rate is refused (also
    /// when the driver would run at another rate). The choice shows the rate in use after.
    bool ChangeBaudrate(int rate);
    /// The rate of the port opened last, as in use.
    int GetBaudrate();
    /// The "Baudrate" choice.
    wxChoice* GetBaudChoice() const { return baudChoice; }
    /// The port the next open uses (its short name shown, the whole in the tip) and the
    /// rate it opens at, shown while the port is closed.
    void ShowPort(const wxString& name, const wxString& full, int rate);
    /// True while the open port is raw TCP: no lines and no rate apply (the panel says "n/a").
    bool IsRawTcp();

    /// Whether a lost port is reopened when it comes back (the "Reconnect" box).
    bool GetReconnect() const;
    void SetReconnect(bool on);

    /// The six lamps: RTS, DTR, CTS, DSR, DCD, RI.
    awxLed* GetLed(int i) const { return leds[i]; }
    /// The port opened last: the local serial port, or the network port for a
    /// socket:// or rfc2217:// name.
    wxSerialPort_x& GetDevice() { return *device; }
    /// The network port (its connect timeout can be changed before opening).
    NetPort& GetNetPort() { return netPort; }

    /// The line error counts in the order shown.
    enum { ERR_FRAMING, ERR_OVERRUN, ERR_PARITY, ERR_BREAK, ERR_COUNT };
    /// What the error display shows for one kind: a count, "n/a" or "-" (nothing known yet).
    wxString GetErrorText(int kind) const;
    /// The window that shows one kind's count.
    wxStaticText* GetErrorTextWindow(int kind) const { return errorTexts[kind]; }
    /// True while the display shows counts (the port's driver keeps them).
    bool ErrorCountsAvailable() const { return errorsShown == ERRORS_COUNTED; }
    /// True while the error display is lit red (any count is non-zero).
    bool ErrorsLit() const { return errorsLit; }

private:
    /// Reads the line error counts and shows them when they changed.
    void UpdateLineErrors();
    /// Shows four counts (ERR_ order), or "n/a" with an explaining tip when `available` is false.
    void ShowLineErrors(bool available, const int* counts);

    /// What the error display shows.
    enum { ERRORS_UNKNOWN, ERRORS_COUNTED, ERRORS_UNAVAILABLE };

    /// Shows the lamps as lines of the port, or all greyed out as "n/a" (raw TCP).
    void ShowLinesApplicable(bool applicable);
    /// Selects the rate in use in the "Baudrate" choice.
    void ShowBaudrate();
    /// Takes the output lines as the open left them.
    void TakeOutputLines();
    /// Raises or drops one output line, remembers it and shows it at once.
    void SetLine(int line, bool on, bool& state);
    /// What follows an open that ended: the controls, the lamps, the receive thread.
    void FinishOpen(const PortStatus& opened, const char* name);
    /// The descriptor the receive thread waits on.
    int DeviceHandle() const;

    enum { LED_RTS, LED_DTR, LED_CTS, LED_DSR, LED_DCD, LED_RI, LED_COUNT };

    wxSerialPort port;
    NetPort netPort;
    wxSerialPort_x* device = &port;       ///< the one of the two opened last
    bool connectingOpen = false;          ///< a network connect of OpenDevice is under way
    std::string connectingName;           ///< the port it connects to
    ReceiveQueue* receiveQueue = nullptr; ///< not owned; none: the port is polled
    ReceiveThread receiver;               ///< declared after the port: ends before it closes
    awxLed* leds[LED_COUNT] = {};
    int shownLines = 0;        ///< the line state the lamps show
    bool linesApplicable = true; ///< false while the lamps say "n/a" (raw TCP)
    bool dtrState = false;
    bool rtsState = false;
    wxChoice* baudChoice = nullptr;
    wxStaticText* portText = nullptr; ///< the port the panel opens
    int storedRate = 0;               ///< the rate the next open uses, shown while closed
    /// The entries of the "Baudrate" choice's fixed list.
    static constexpr unsigned kListedRates = 14;
    wxChoice* eosChoice = nullptr;
    wxChoice* inputChoice = nullptr;
    wxCheckBox* reconnectBox = nullptr;
    std::string openedName;       ///< the port as last opened, for a reconnect to reopen
    SerialSettings openedSettings; ///< its line settings then
    wxStaticText* errorLabels[ERR_COUNT] = {};
    wxStaticText* errorTexts[ERR_COUNT] = {};
    int errorsShown = ERRORS_UNKNOWN;
    bool errorsLit = false;
    int shownCounts[ERR_COUNT] = {};
};
