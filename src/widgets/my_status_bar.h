#pragma once
/// The main window's status bar: eight fields, a log button and a log LED.

#include <wx/button.h>
#include <wx/statusbr.h>

#include "widgets/cached_attributes.h"
#include "widgets/window_ids.h"

class awxLed;

/// The answer time as the status bar shows it: "Answer: 12.3 ms", from a second up
/// "Answer: 1.21 s".
wxString FormatAnswerTime(double milliseconds);

/// Status bar with text fields 0 to 4, the log button in field 5, the log LED in field 6 and
/// the answer time in field 7.
class MyStatusBar : public CachedAttributes<wxStatusBar> {
public:
    /// Number of fields.
    static constexpr int FIELDS = 9;
    /// Field that says how the output view shows the data ("ASCII", "HEX").
    static constexpr int MODE_FIELD = 0;
    /// Field that describes the connection: line settings and port, or GPIB address.
    static constexpr int CONNECTION_FIELD = 1;
    /// Field that says the connection's state ("Connected", "Disconnected", ...).
    static constexpr int STATE_FIELD = 2;
    /// Field that names the file a running log writes to.
    static constexpr int LOG_FILE_FIELD = 3;
    /// Field that counts the bytes received, or logged while a log runs.
    static constexpr int COUNT_FIELD = 4;
    /// Number of text fields, the first ones: mode to count.
    static constexpr int TEXT_FIELDS = COUNT_FIELD + 1;
    /// Field that holds the log button.
    static constexpr int LOG_BUTTON_FIELD = 5;
    /// Field that holds the log LED.
    static constexpr int LOG_LED_FIELD = 6;
    /// Field that shows how long the device took to answer the last line sent.
    static constexpr int ANSWER_FIELD = 7;
    /// Field that says what is polled, without width while nothing is.
    static constexpr int POLL_FIELD = 8;

    explicit MyStatusBar(wxWindow* parent);


    /// Blinks the log LED while on, switches it off otherwise.
    void ShowLogging(bool on);
    /// Shows the log button as on ("Stop Log") or off ("Start Log").
    void SetLogButton(bool on);
    /// Moves the log button and the log LED onto their fields.
    void PlaceControls();
    /// Shows that the last line sent has no answer yet.
    void ShowAnswerWaiting();
    /// Shows the time the device took to answer the last line sent, in milliseconds.
    void ShowAnswer(double milliseconds);
    /// Empties the answer field (no line sent yet).
    void ClearAnswer();
    /// Shows what is polled ("Polling MEAS? every 500 ms") in the last field, which is as wide
    /// as that text; an empty text hides the field.
    void ShowPolling(const wxString& text);
    /// What the polling field says; empty when nothing is polled.
    wxString GetPollingText() const { return GetStatusText(POLL_FIELD); }
    /// What the answer field says ("" before the first line is sent).
    wxString GetAnswerText() const;
    /// Widens a fixed-width text field so that `text` fits in it (never narrows it).
    void FitFieldTo(int field, const wxString& text);
    /// The tooltip over a field (the whole of what its short text stands for, such as the
    /// exact byte count); empty for none.
    void SetFieldTip(int field, const wxString& tip);
    /// A field's text as drawn in `room` pixels: a path in it loses folders from its middle
    /// first (the device's name stays whole), then the text is cut in the middle.
    wxString FitFieldText(int field, wxDC& dc, int room) const;
    /// The text field `field` shows now, as fitted to its width.
    wxString GetShownText(int field) const;
    /// The tooltip over field `field`: the tip set for it, what the answer time means, or a
    /// shortened text whole.
    wxString GetFieldTip(int field) const;

    /// The log button.
    wxButton* GetLogButton() const { return logButton; }
    /// The log LED.
    awxLed* GetLogLed() const { return logLed; }
    /// The log button's own on/off state.
    bool IsLogButtonOn() const { return logButtonOn; }

protected:
    /// Draws a field when it lies in the area being painted.
    void DrawField(wxDC& dc, int i, int textHeight) override;
    /// Draws a field's text as FitFieldText shortens it.
    void DrawFieldText(wxDC& dc, const wxRect& rect, int i, int textHeight) override;
    /// A field's text changed: shown (a text wider than its field is shortened in the
    /// middle, with the whole text as the field's tooltip), and given to assistive tools.
    void DoUpdateStatusText(int field) override;

private:
    /// Gives assistive tools the fields' texts as shown, left to right, as one text.
    void UpdateAccessibleText();
    /// Sets the answer field's text when it differs from what it says.
    void SetAnswerText(const wxString& text);
    void OnMotion(wxMouseEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLogButton(wxCommandEvent& event);

    wxButton* logButton = nullptr;
    awxLed* logLed = nullptr;
    bool logButtonOn = false;
    wxString fieldTips[FIELDS]; ///< the tooltips set with SetFieldTip

    wxDECLARE_EVENT_TABLE();
};
