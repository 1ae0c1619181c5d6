#pragma once
/// The input console: a text field that turns keystrokes into console events.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/clipbrd.h>
#include <wx/textctrl.h>

/// Event of the console: one byte of a raw keystroke or the text of a cooked line.
class wxConsoleEvent : public wxEvent {
public:
    explicit wxConsoleEvent(wxObject* object = nullptr);
    wxConsoleEvent(const wxConsoleEvent& other) = default;

    wxEvent* Clone() const override { return new wxConsoleEvent(*this); }

    uint8_t GetCharacter() const { return character; }
    void SetCharacter(uint8_t c)
    {
        character = c;
        bytes.assign(1, static_cast<char>(c));
    }
    /// What a raw keystroke sends: its byte, a terminal sequence, or nothing.
    const std::string& GetBytes() const { return bytes; }
    void SetBytes(const std::string& b)
    {
        bytes = b;
        character = b.empty() ? 0 : static_cast<uint8_t>(b[0]);
    }
    const wxString& GetLine() const { return line; }
    void SetLine(const wxString& text) { line = text; }

private:
    uint8_t character = 0;
    std::string bytes;
    wxString line;

    wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(wxConsoleEvent);
};

/// Any key in raw mode; carries the byte.
wxDECLARE_EVENT(wxEVT_CONSOLE_CHAR, wxConsoleEvent);
/// Return in the cooked modes; carries the caret's line.
wxDECLARE_EVENT(wxEVT_CONSOLE_LINE, wxConsoleEvent);

typedef void (wxEvtHandler::*wxConsoleEventFunction)(wxConsoleEvent&);
#define wxConsoleEventHandler(func) wxEVENT_HANDLER_CAST(wxConsoleEventFunction, func)
/// Event table entry for raw keystrokes of the console with the given id (or wxID_ANY).
#define EVT_CONSOLE_CHAR(id, fn) wx__DECLARE_EVT1(wxEVT_CONSOLE_CHAR, id, wxConsoleEventHandler(fn))
/// Event table entry for cooked lines of the console with the given id (or wxID_ANY).
#define EVT_CONSOLE_LINE(id, fn) wx__DECLARE_EVT1(wxEVT_CONSOLE_LINE, id, wxConsoleEventHandler(fn))

/// The bytes a key sends in raw mode: a character's byte ('?' above U+00FF), the usual
/// terminal sequence for cursor, editing and function keys, nothing for other keys.
std::string RawKeyBytes(int key_code, int unicode);

/// The input line: in the cooked modes a command line (Return sends the edited line, Up and
/// Down recall earlier ones), in raw mode every key goes out at once. Sends its events to its
/// grandparent (the tab).
class Console : public wxTextCtrl {
public:
    /// Earlier lines kept for Up and Down.
    static constexpr size_t kHistoryKept = 100;

    Console(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
            long style = wxTE_MULTILINE | wxHSCROLL);

    /// Raw mode sends every key at once; otherwise Return sends the edited line. What raw
    /// mode showed was sent already: back in a cooked mode the field starts empty.
    void SetRaw(bool on);
    bool IsRaw() const { return raw; }
    /// Puts pasted text in at the caret as if typed, each line end a Return: every line it
    /// completes is sent, in order; the part after its last line end stays in the field.
    void InsertPasted(const wxString& text);
    /// A key typed elsewhere in the window (the output view) is typed here: the field takes
    /// the keyboard and the key, at the end of the edited line.
    void TypeKey(wxKeyEvent& event);

    /// The lines sent so far, oldest first (at most kHistoryKept).
    const std::vector<wxString>& GetHistory() const { return history; }
    /// Starts with these earlier lines (oldest first); the newest kHistoryKept are kept.
    void SetHistory(std::vector<wxString> lines);

private:
    void OnChar(wxKeyEvent& event);
    /// A paste holding line ends, in the cooked modes: its lines are sent (InsertPasted).
    void OnPaste(wxClipboardTextEvent& event);
    /// Sends a line as a line event and keeps it for Up and Down.
    void SendLine(const wxString& line);
    /// Hands an event to the tab (the console's splitter's parent).
    void Deliver(wxConsoleEvent& event);
    /// Sends each LF-separated line of `text` (the last one too, empty or not).
    void SendLines(const wxString& text);
    /// Sends the edited line (each line, should the field hold more) and empties the field.
    void SendEdited();
    /// Up (`step` -1) or Down (+1): the field shows the earlier or later line; past the
    /// newest, the line that was being typed.
    void Recall(int step);
    /// Sends a key's bytes as a raw keystroke; false when the key has none.
    bool SendRawKey(const wxKeyEvent& event);

    bool raw = false;
    std::vector<wxString> history;
    size_t recalled = 0; ///< the history line the field shows; history.size() while typing
    wxString draft;      ///< the line being typed when Up was first pressed

    wxDECLARE_EVENT_TABLE();
};
