/*
 * Turns key presses and pastes in a text field into events for the console's grandparent window.
 * In raw mode each key with a byte meaning leaves at once through SendRawKey; otherwise text is
 * edited in the field and leaves line by line through SendLines and SendLine, which also feeds the
 * history that Recall walks. Both paths end in Deliver, which runs the handlers before it returns.
 * The history, the recall index and the draft must change together, so SendLine and SetHistory
 * reset the last two whenever they touch the first.
 */
#include "views/console.h"

#include <algorithm>

#include "widgets/accessible.h"

wxIMPLEMENT_DYNAMIC_CLASS(wxConsoleEvent, wxEvent);

wxDEFINE_EVENT(wxEVT_CONSOLE_CHAR, wxConsoleEvent);
wxDEFINE_EVENT(wxEVT_CONSOLE_LINE, wxConsoleEvent);

std::string RawKeyBytes(int key_code, int unicode)
{
    struct Sequence {
        int key;
        const char* bytes;
    };
    static const Sequence sequences[] = {
        {WXK_UP, "\x1b[A"},      {WXK_NUMPAD_UP, "\x1b[A"},
        {WXK_DOWN, "\x1b[B"},    {WXK_NUMPAD_DOWN, "\x1b[B"},
        {WXK_RIGHT, "\x1b[C"},   {WXK_NUMPAD_RIGHT, "\x1b[C"},
        {WXK_LEFT, "\x1b[D"},    {WXK_NUMPAD_LEFT, "\x1b[D"},
        {WXK_HOME, "\x1b[H"},    {WXK_NUMPAD_HOME, "\x1b[H"},
        {WXK_END, "\x1b[F"},     {WXK_NUMPAD_END, "\x1b[F"},
        {WXK_INSERT, "\x1b[2~"}, {WXK_NUMPAD_INSERT, "\x1b[2~"},
        {WXK_DELETE, "\x1b[3~"}, {WXK_NUMPAD_DELETE, "\x1b[3~"},
        {WXK_PAGEUP, "\x1b[5~"}, {WXK_NUMPAD_PAGEUP, "\x1b[5~"},
        {WXK_PAGEDOWN, "\x1b[6~"}, {WXK_NUMPAD_PAGEDOWN, "\x1b[6~"},
        {WXK_F1, "\x1bOP"},      {WXK_F2, "\x1bOQ"},
        {WXK_F3, "\x1bOR"},      {WXK_F4, "\x1bOS"},
        {WXK_F5, "\x1b[15~"},    {WXK_F6, "\x1b[17~"},
        {WXK_F7, "\x1b[18~"},    {WXK_F8, "\x1b[19~"},
        {WXK_F9, "\x1b[20~"},    {WXK_F10, "\x1b[21~"},
        {WXK_F11, "\x1b[23~"},   {WXK_F12, "\x1b[24~"},
        {WXK_NUMPAD_ENTER, "\r"},
    };
    // The table comes before the range test below: cursor and function keys lie above WXK_START
    // and would yield nothing, and Delete would go out as the bare byte 0x7F.
    for (const Sequence& s : sequences)
        if (s.key == key_code)
            return s.bytes;
    // Characters, Return, Tab, Backspace, Escape and Ctrl combinations send their code;
    // the toolkit gives characters above U+00FF only as Unicode.
    if (key_code >= WXK_START || (key_code == WXK_NONE && unicode == WXK_NONE))
        return std::string(); // a key without a byte meaning (Shift, Caps Lock, ...)
    // The Unicode value counts only when there is no key code. For example, U+20AC arriving that
    // way exceeds 0xFF and is sent as '?'.
    int ch = key_code != WXK_NONE ? key_code : unicode;
    if (ch < 0 || ch > 0xFF)
        ch = '?';
    return std::string(1, static_cast<char>(ch));
}

namespace {
/// Line ends as the field keeps them: CR LF and CR become LF.
wxString UnixLineEnds(wxString text)
{
    // CR LF must go first: replacing CR alone beforehand would turn one CR LF into two line ends
    // and send an extra empty line.
    text.Replace("\r\n", "\n");
    text.Replace("\r", "\n");
    return text;
}
} // namespace

wxConsoleEvent::wxConsoleEvent(wxObject* object) : wxEvent(0, wxEVT_CONSOLE_CHAR)
{
    SetEventObject(object);
}

wxBEGIN_EVENT_TABLE(Console, wxTextCtrl)
    EVT_CHAR(Console::OnChar)
    EVT_TEXT_PASTE(wxID_ANY, Console::OnPaste)
wxEND_EVENT_TABLE()

Console::Console(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                 const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style, wxDefaultValidator, "text")
{
    SetAccessibleName(this, "Input");
}

void Console::OnChar(wxKeyEvent& event)
{
    int code = event.GetKeyCode();
    if (code == WXK_NUMPAD_ENTER)
        code = WXK_RETURN;
    if (raw) {
        const bool sent = SendRawKey(event);
        // A Ctrl key sent in raw mode belongs to the device alone: the field does not copy,
        // paste or select with it, and no menu key (Ctrl+L clears, Ctrl+Q quits) acts on it.
        if (sent && event.ControlDown() && !event.AltDown())
            return;
        // Skipping lets the field handle the key as well, so a typed character is both sent and
        // shown.
        event.Skip();
        return;
    }
    // Shift still counts as plain; Up or Down with Ctrl or Alt is left to the field.
    const bool plain = !event.HasAnyModifiers() || event.GetModifiers() == wxMOD_SHIFT;
    if (code == WXK_RETURN) {
        SendEdited();
        return;
    }
    if (plain && (code == WXK_UP || code == WXK_NUMPAD_UP)) {
        Recall(-1);
        return;
    }
    if (plain && (code == WXK_DOWN || code == WXK_NUMPAD_DOWN)) {
        Recall(1);
        return;
    }
    event.Skip();
}

bool Console::SendRawKey(const wxKeyEvent& event)
{
    wxConsoleEvent out(this);
    out.SetId(GetId());
    out.SetEventType(wxEVT_CONSOLE_CHAR);
    out.SetBytes(RawKeyBytes(event.GetKeyCode(), event.GetUnicodeKey()));
    if (out.GetBytes().empty())
        return false;
    Deliver(out);
    return true;
}

void Console::Deliver(wxConsoleEvent& event)
{
    wxWindow* parent = GetParent();
    if (wxWindow* target = parent ? parent->GetParent() : nullptr)
        target->GetEventHandler()->ProcessEvent(event);
}

void Console::SendLines(const wxString& text)
{
    // Text "a\nb\n" sends "a", "b" and an empty line, and empty text sends one empty line, so a
    // caller that wants no trailing empty line must cut the last LF.
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        SendLine(text.substr(start, end == wxString::npos ? wxString::npos : end - start));
        if (end == wxString::npos)
            return;
        start = end + 1;
    }
}

void Console::SendLine(const wxString& line)
{
    // An empty line is sent (its line end alone) but not kept, nor a repeat of the last.
    if (!line.empty() && (history.empty() || history.back() != line)) {
        history.push_back(line);
        if (history.size() > kHistoryKept)
            history.erase(history.begin(), history.end() - kHistoryKept);
    }
    // Trimming shifts the indices, so an older recall position would name another line.
    recalled = history.size();
    draft.clear();
    wxConsoleEvent out(this);
    out.SetId(GetId());
    out.SetEventType(wxEVT_CONSOLE_LINE);
    out.SetLine(line);
    Deliver(out);
}

void Console::SendEdited()
{
    const wxString text = UnixLineEnds(GetValue());
    // Emptied before sending, so whatever a handler writes into the field survives. ChangeValue
    // raises no text event.
    ChangeValue(wxEmptyString);
    SendLines(text);
}

void Console::Recall(int step)
{
    if (step < 0 && recalled == 0)
        return;
    if (step > 0 && recalled >= history.size())
        return;
    // With history {a, b} and "c" being typed, Up saves "c" and shows b (index 1), then a (index
    // 0); two Downs show b, then "c" again. Changes made to a recalled line are not kept when
    // moving on.
    if (recalled >= history.size())
        draft = GetValue();
    recalled = step < 0 ? recalled - 1 : recalled + 1;
    ChangeValue(recalled < history.size() ? history[recalled] : draft);
    SetInsertionPointEnd();
}

void Console::SetRaw(bool on)
{
    // Only leaving raw mode clears the field; a repeated call with false keeps the line being
    // edited.
    if (raw && !on)
        ChangeValue(wxEmptyString);
    raw = on;
}

void Console::SetHistory(std::vector<wxString> lines)
{
    if (lines.size() > kHistoryKept)
        lines.erase(lines.begin(), lines.end() - kHistoryKept);
    history = std::move(lines);
    recalled = history.size();
    draft.clear();
}

void Console::TypeKey(wxKeyEvent& event)
{
    // Read before SetFocus, which would change the answer. The caret moves to the end only if the
    // focus was elsewhere.
    const bool had_focus = HasFocus();
    SetFocus();
    if (raw) {
        SendRawKey(event);
        return;
    }
    const wxChar ch = event.GetUnicodeKey();
    // Control characters such as Return and Tab only bring the focus here; they neither send nor
    // insert anything.
    if (ch == WXK_NONE || ch < 0x20 || ch == 0x7F)
        return;
    if (!had_focus)
        SetInsertionPointEnd();
    WriteText(wxString(ch));
}

void Console::InsertPasted(const wxString& text)
{
    WriteText(UnixLineEnds(text));
    // Every line the paste completed is sent; the rest is the line being edited.
    const wxString value = GetValue();
    const size_t last_end = value.rfind('\n');
    if (last_end == wxString::npos)
        return;
    // Taken before ChangeValue replaces the text. Pasting "x\ny" into "ab" after the a gives
    // "ax\nyb" with the caret at 4; "yb" stays, and the caret becomes 4 - 3 = 1, still after the
    // y.
    const long caret = GetInsertionPoint();
    const wxString rest = value.substr(last_end + 1);
    ChangeValue(rest);
    SetInsertionPoint(std::max(0L, caret - static_cast<long>(last_end + 1)));
    // The last LF is left out, otherwise SendLines would add an empty line.
    SendLines(value.substr(0, last_end));
}

void Console::OnPaste(wxClipboardTextEvent& event)
{
    // Stays empty in raw mode or when the clipboard gives no text, which leads to the field's own
    // paste below.
    wxString text;
    if (!raw && wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
            text = data.GetText();
        wxTheClipboard->Close();
    }
    // Text without a line end is pasted by the field itself, to be sent with Return.
    if (text.find_first_of("\r\n") == wxString::npos) {
        event.Skip();
        return;
    }
    InsertPasted(text);
}
