#pragma once
/// The output view's commands from the View and Edit menus and the view tools: text or hex,
/// scrolling, joined CR LF, timestamps, clearing, finding, the clipboard and the scroll keys.

class ConnectionTab;
class wxCommandEvent;
class wxKeyEvent;
class wxTextCtrl;

class ViewCommands {
public:
    explicit ViewCommands(ConnectionTab& tab) : tab(tab) {}

    /// Brings the view, the view menu items and the view tools in line with the settings
    /// record.
    void ShowSettings();

    /// "Clear Output": empties the view and the byte count.
    void OnClear(wxCommandEvent& event);
    /// Hex or text, auto-scroll, joined CR LF, timestamps: the record and the view follow.
    void OnViewChange(wxCommandEvent& event);
    /// The page started or stopped following the data: the Scroll tool and menu show it.
    void OnFollowing(wxCommandEvent& event);
    /// "Find...", "Find next", "Find previous".
    void OnFind(wxCommandEvent& event);
    /// Copies the focused field's selection (other than the input line's), else the output
    /// view's, else the input line's.
    void OnCopy(wxCommandEvent& event);
    /// Cuts in the focused text field, or in the input line.
    void OnCut(wxCommandEvent& event);
    /// Pastes into the focused text field, or into the input line.
    void OnPaste(wxCommandEvent& event);
    /// Selects all of the focused text field, or of the output view.
    void OnSelectAll(wxCommandEvent& event);
    /// The editing and scroll keys that work wherever the keyboard is in the window (mostly
    /// the input line); true when `event` was one of them and is done.
    bool HandleKey(wxKeyEvent& event);

private:
    /// The text field of the window that has the keyboard, or null.
    wxTextCtrl* FocusedText() const;

    ConnectionTab& tab;
};
