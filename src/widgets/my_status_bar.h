#pragma once
/// The main window's status bar: eight fields, a log button and a log LED.

#include <wx/button.h>
#include <wx/statusbr.h>

class awxLed;

/// Status bar with text fields 0 to 4, the log button in field 5 and the log LED in field 6.
class MyStatusBar : public wxStatusBar {
public:
    /// Number of fields.
    static constexpr int FIELDS = 8;
    /// Field that holds the log button.
    static constexpr int LOG_BUTTON_FIELD = 5;
    /// Field that holds the log LED.
    static constexpr int LOG_LED_FIELD = 6;
    /// Window id of the log button.
    static constexpr int ID_LOG_BUTTON = 5101;
    /// The main window's log command, which the log button issues.
    static constexpr int ID_LOG_COMMAND = 6009;

    explicit MyStatusBar(wxWindow* parent);

    /// Blinks the log LED while on, switches it off otherwise.
    void ShowLogging(bool on);
    /// Shows the log button as on ("Stop Log") or off ("Start Log").
    void SetLogButton(bool on);
    /// Moves the log button and the log LED onto their fields.
    void PlaceControls();

    /// The log button.
    wxButton* GetLogButton() const { return logButton; }
    /// The log LED.
    awxLed* GetLogLed() const { return logLed; }
    /// The log button's own on/off state.
    bool IsLogButtonOn() const { return logButtonOn; }

private:
    void OnEraseBackground(wxEraseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLogButton(wxCommandEvent& event);

    wxButton* logButton = nullptr;
    awxLed* logLed = nullptr;
    bool logButtonOn = false;

    wxDECLARE_EVENT_TABLE();
};
