#pragma once
/// The find bar under the output view: what to look for, which way, and how the search goes.

#include <functional>
#include <string>

#include <wx/panel.h>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

/// A row of controls: the text or hex bytes to find, match case, previous, next, a progress
/// gauge with a stop button while a search runs, a status text and a close button.
class FindBar : public wxPanel {
public:
    explicit FindBar(wxWindow* parent);

    /// Called with true for "Next", false for "Previous" (also Return and Shift+Return).
    std::function<void(bool forward)> onFind;
    /// Called by the stop button.
    std::function<void()> onStop;
    /// Called by the close button and Escape.
    std::function<void()> onClose;

    /// What to look for, as typed.
    wxString GetText() const;
    void SetText(const wxString& text);
    /// True when the text is hex bytes.
    bool IsHex() const;
    void SetHex(bool hex);
    bool MatchCase() const;
    void SetMatchCase(bool on);
    /// Shows the status text (found, not found, why).
    void SetStatus(const wxString& text);
    wxString GetStatus() const;
    /// While a search runs: the gauge at this fraction and the stop button; hidden when done.
    void ShowProgress(bool running, double fraction);
    /// Puts the keyboard into the text field with its text selected.
    void FocusText();

    wxTextCtrl* GetTextField() const { return text; }

private:
    void OnKey(wxKeyEvent& event);

    wxTextCtrl* text = nullptr;
    wxChoice* kind = nullptr;
    wxCheckBox* matchCase = nullptr;
    wxButton* previous = nullptr;
    wxButton* next = nullptr;
    wxGauge* gauge = nullptr;
    wxButton* stop = nullptr;
    wxStaticText* status = nullptr;
    wxButton* close = nullptr;
};
