// The input console: raw keys and cooked lines become console events; cooked-hex decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "model/cooked_hex.h"
#include "support/test_helpers.h"
#include "views/console.h"

namespace {

/// Stands in for the main window: receives the console's events through its event table.
class EventFrame : public wxFrame {
public:
    // The frame registers itself nowhere else: it sees console events because they travel up the
    // parent chain until a window's event table takes them.
    EventFrame() : wxFrame(nullptr, wxID_ANY, "console test", wxPoint(0, 0), wxSize(500, 300)) {}
    // One received event, copied out field by field, because the event object itself need not
    // outlive the handler.
    struct Seen {
        wxEventType type;
        int id;
        int character;
        std::string bytes;
        wxString line;
    };
    // Events in order of arrival. It grows until a test clears it, so a test with several stages
    // clears it before counting again, or counts on from the earlier total.
    std::vector<Seen> seen;

private:
    void OnConsole(wxConsoleEvent& e)
    {
        // Both event types land here, and each record takes all the fields, so a test must check
        // the type to know whether the bytes or the line matter. There is no Skip, so the event
        // ends at this frame.
        seen.push_back({e.GetEventType(), e.GetId(), e.GetCharacter(), e.GetBytes(), e.GetLine()});
    }
    wxDECLARE_EVENT_TABLE();
};

// Character events are taken from any id, line events from 6016 alone. A console created with
// another id would still record its keys, but its lines would be missed.
wxBEGIN_EVENT_TABLE(EventFrame, wxFrame)
    EVT_CONSOLE_CHAR(wxID_ANY, EventFrame::OnConsole)
    EVT_CONSOLE_LINE(6016, EventFrame::OnConsole)
wxEND_EVENT_TABLE()

class ConsoleTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Created with new and held by a plain pointer, because wxWidgets deletes top-level
        // windows itself once Destroy is called. The panel and the console belong to the frame and
        // go with it.
        frame = new EventFrame;
        auto* splitter = new wxPanel(frame);
        // The id must match the line entry in the event table. No mode is set here: the tests that
        // never call SetRaw rely on the console starting in cooked mode.
        console = new Console(splitter, 6016, wxEmptyString, wxDefaultPosition, wxSize(400, 200),
                              wxTE_MULTILINE | wxHSCROLL);
        frame->Show();
        PumpEvents();
    }
    void TearDown() override
    {
        // Destroy may put off the actual deletion until the event loop is idle, so the events are
        // pumped afterwards to let the frame go before the next test builds its own.
        frame->Destroy();
        PumpEvents();
    }
    /// Delivers a synthesised character event to the console (Unicode only when given).
    void Key(int code, int unicode)
    {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = code;
        event.m_uniChar = unicode;
        event.SetEventObject(console);
        event.SetId(console->GetId());
        // ProcessEvent runs the handlers before it returns, so whatever the key sends is already
        // in the frame's list when Key returns and no pumping is needed.
        console->GetEventHandler()->ProcessEvent(event);
    }
    /// Delivers a synthesised character event to the console.
    void Key(int code)
    {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = code;
        // Codes below 256 double as their own character, so 'x' gives 'x'. Special keys such as
        // WXK_UP lie above that range and get 0, which is WXK_NONE.
        event.m_uniChar = code < 256 ? code : 0;
        event.SetEventObject(console);
        event.SetId(console->GetId());
        console->GetEventHandler()->ProcessEvent(event);
    }

    EventFrame* frame = nullptr;
    Console* console = nullptr;
};

} // namespace

TEST_F(ConsoleTest, RawKeysSendTheirBytesOrTerminalSequences)
{
    console->SetRaw(true);
    struct Case {
        int key;
        int unicode;
        std::string bytes;
    };
    // Key code and character are given separately because either may decide the result. Delete
    // carries character 127 yet must give a sequence, and keypad Enter has no character yet must
    // give a carriage return. The function key numbers have gaps: F5 is 15 but F6 is 17, and F10
    // is 21 but F11 is 23.
    const Case cases[] = {
        {'a', 'a', "a"},
        {WXK_RETURN, WXK_RETURN, "\r"},
        {WXK_NUMPAD_ENTER, WXK_NONE, "\r"},
        {WXK_BACK, WXK_BACK, "\b"},
        {WXK_ESCAPE, WXK_ESCAPE, "\x1b"},
        {WXK_CONTROL_C, WXK_CONTROL_C, "\x03"},
        {0xE9, 0xE9, "\xe9"},                // é, Latin-1
        {WXK_NONE, 0x20AC, "?"},              // €: above U+00FF, never NUL
        {WXK_UP, WXK_NONE, "\x1b[A"},
        {WXK_DOWN, WXK_NONE, "\x1b[B"},
        {WXK_RIGHT, WXK_NONE, "\x1b[C"},
        {WXK_LEFT, WXK_NONE, "\x1b[D"},
        {WXK_NUMPAD_LEFT, WXK_NONE, "\x1b[D"},
        {WXK_HOME, WXK_NONE, "\x1b[H"},
        {WXK_END, WXK_NONE, "\x1b[F"},
        {WXK_INSERT, WXK_NONE, "\x1b[2~"},
        {WXK_DELETE, WXK_DELETE, "\x1b[3~"},
        {WXK_PAGEUP, WXK_NONE, "\x1b[5~"},
        {WXK_PAGEDOWN, WXK_NONE, "\x1b[6~"},
        {WXK_F1, WXK_NONE, "\x1bOP"},
        {WXK_F4, WXK_NONE, "\x1bOS"},
        {WXK_F5, WXK_NONE, "\x1b[15~"},
        {WXK_F6, WXK_NONE, "\x1b[17~"},
        {WXK_F10, WXK_NONE, "\x1b[21~"},
        {WXK_F11, WXK_NONE, "\x1b[23~"},
        {WXK_F12, WXK_NONE, "\x1b[24~"},
    };
    for (const Case& c : cases)
        Key(c.key, c.unicode);
    // One event per key, even where a sequence has several bytes. A mismatch stops the test here,
    // because the loop below pairs events and cases by index.
    ASSERT_EQ(frame->seen.size(), std::size(cases));
    for (size_t i = 0; i < frame->seen.size(); ++i) {
        EXPECT_EQ(frame->seen[i].type, wxEVT_CONSOLE_CHAR);
        EXPECT_EQ(frame->seen[i].bytes, cases[i].bytes) << i;
        // The character is the first byte as a value from 0 to 255. Without the cast, the byte E9
        // would compare as -23 instead of 233 where char is signed.
        EXPECT_EQ(frame->seen[i].character, static_cast<uint8_t>(cases[i].bytes[0])) << i;
        EXPECT_EQ(frame->seen[i].id, 6016);
    }

    // Keys without a byte meaning send nothing at all.
    frame->seen.clear();
    // F13 marks the upper end of the function keys that have a sequence: F12 above sends one.
    for (int key : {WXK_SHIFT, WXK_CONTROL, WXK_CAPITAL, WXK_F13, WXK_MENU})
        Key(key, WXK_NONE);
    EXPECT_TRUE(frame->seen.empty());
}

TEST_F(ConsoleTest, RawCtrlKeysGoToTheDeviceAloneOtherKeysToTheFieldToo)
{
    // Whether the key went on to the field and the window's menu keys after the console.
    auto passedOn = [&](int code, bool ctrl) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = code;
        event.m_uniChar = code;
        event.m_controlDown = ctrl;
        event.SetEventObject(console);
        console->GetEventHandler()->ProcessEvent(event);
        // A handler that calls Skip lets the event go on to later handlers and the native field.
        // An unset flag therefore means the console kept the key to itself.
        return event.GetSkipped();
    };
    console->SetRaw(true);
    EXPECT_FALSE(passedOn(WXK_CONTROL_L, true)); // not Clear Output
    EXPECT_FALSE(passedOn(WXK_CONTROL_Q, true)); // not Exit
    EXPECT_FALSE(passedOn(WXK_CONTROL_V, true)); // not a paste into the field
    EXPECT_TRUE(passedOn('a', false));            // typed keys still show
    EXPECT_TRUE(passedOn(WXK_RETURN, false));
    // All five keys reach the device, whether passed on or not: being kept from the field and
    // being sent are separate matters.
    ASSERT_EQ(frame->seen.size(), 5u);
    // A Ctrl key sends the letter's place in the alphabet: L is the 12th, so 0x0C, Q the 17th,
    // 0x11, and V the 22nd, 0x16.
    EXPECT_EQ(frame->seen[0].bytes, "\x0c");
    EXPECT_EQ(frame->seen[1].bytes, "\x11");
    EXPECT_EQ(frame->seen[2].bytes, "\x16");

    // Cooked: the Ctrl keys are the field's and the window's (copy, cut, paste, menus).
    console->SetRaw(false);
    frame->seen.clear();
    EXPECT_TRUE(passedOn(WXK_CONTROL_C, true));
    EXPECT_TRUE(passedOn(WXK_CONTROL_L, true));
    EXPECT_TRUE(frame->seen.empty());
}

TEST_F(ConsoleTest, CookedReturnSendsTheEditedLineAndEmptiesTheField)
{
    struct Case { const char* name; wxString text; long caret; std::vector<int> keys; wxString line; };
    const Case cases[] = {
        {"typed query", "*IDN?", 5, {WXK_RETURN}, "*IDN?"},
        {"caret inside the line", "MEAS?", 2, {WXK_RETURN}, "MEAS?"},
        {"empty line: its line end alone", "", 0, {WXK_RETURN}, ""},
        {"keypad enter", "MEAS?", 5, {WXK_NUMPAD_ENTER}, "MEAS?"},
        {"other keys send nothing", "abc", 3, {'x', WXK_LEFT, WXK_F2}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame->seen.clear();
        console->ChangeValue(c.text);
        // With the caret at 2 in "MEAS?", Return must still send the whole line, neither "ME" nor
        // a line split in two.
        console->SetInsertionPoint(c.caret);
        for (int key : c.keys)
            Key(key);
        // The first key tells this case from the others. Its expected line is not compared, since
        // no event may come at all.
        if (c.keys[0] == 'x') {
            EXPECT_TRUE(frame->seen.empty());
            continue;
        }
        ASSERT_EQ(frame->seen.size(), 1u);
        EXPECT_EQ(frame->seen[0].type, wxEVT_CONSOLE_LINE);
        EXPECT_EQ(frame->seen[0].line, c.line);
        EXPECT_EQ(console->GetValue(), "");
    }
}

TEST_F(ConsoleTest, UpAndDownRecallEarlierLinesAndReturnSendsExactlyTheEditedOne)
{
    // Lines enter the history by way of Return, as they do when typed, so this also exercises what
    // is kept and what is left out.
    auto type = [&](const wxString& text) {
        console->ChangeValue(text);
        console->SetInsertionPointEnd();
        Key(WXK_RETURN);
    };
    type("*IDN?");
    type("MEAS?");
    type("MEAS?"); // a repeat is kept once
    type("");      // an empty line is sent, not kept
    EXPECT_EQ(console->GetHistory(), (std::vector<wxString>{"*IDN?", "MEAS?"}));

    // Up then Return sends the recalled line again, once, and nothing else.
    frame->seen.clear();
    // This unsent text must survive the walk through the history. From here the field goes MEAS?,
    // *IDN?, *IDN? again at the oldest, MEAS?, and then back to this text.
    console->ChangeValue("half typ");
    Key(WXK_UP);
    EXPECT_EQ(console->GetValue(), "MEAS?");
    Key(WXK_UP);
    EXPECT_EQ(console->GetValue(), "*IDN?");
    Key(WXK_UP); // the oldest stays
    EXPECT_EQ(console->GetValue(), "*IDN?");
    Key(WXK_DOWN);
    EXPECT_EQ(console->GetValue(), "MEAS?");
    Key(WXK_DOWN); // past the newest: the line being typed
    EXPECT_EQ(console->GetValue(), "half typ");
    Key(WXK_UP);
    Key(WXK_RETURN);
    ASSERT_EQ(frame->seen.size(), 1u);
    EXPECT_EQ(frame->seen[0].line, "MEAS?");
    EXPECT_EQ(console->GetValue(), "");

    // A second Up and Return sends the same line again, not a bare line end.
    Key(WXK_UP);
    // Sending a recalled line again starts the walk afresh, so Up gives the newest line, not the
    // one before it.
    Key(WXK_RETURN);
    ASSERT_EQ(frame->seen.size(), 2u);
    EXPECT_EQ(frame->seen[1].line, "MEAS?");

    // A recalled line edited is sent as edited; the earlier one stays as it was.
    Key(WXK_UP);
    console->AppendText(":VOLT");
    Key(WXK_RETURN);
    EXPECT_EQ(frame->seen.back().line, "MEAS?:VOLT");
    // The edited line is added as a new entry, while resending "MEAS?" twice added none, as it
    // equalled the newest.
    EXPECT_EQ(console->GetHistory(), (std::vector<wxString>{"*IDN?", "MEAS?", "MEAS?:VOLT"}));

    // In raw mode Up is the device's.
    console->SetRaw(true);
    frame->seen.clear();
    Key(WXK_UP);
    ASSERT_EQ(frame->seen.size(), 1u);
    EXPECT_EQ(frame->seen[0].bytes, "\x1b[A");
}

TEST_F(ConsoleTest, TheHistoryKeepsTheNewestLines)
{
    std::vector<wxString> lines;
    for (size_t i = 0; i < Console::kHistoryKept + 5; ++i)
        lines.push_back(wxString::Format("line %zu", i));
    console->SetHistory(lines);
    ASSERT_EQ(console->GetHistory().size(), Console::kHistoryKept);
    EXPECT_EQ(console->GetHistory().front(), "line 5");
    console->ChangeValue("new");
    Key(WXK_RETURN);
    ASSERT_EQ(console->GetHistory().size(), Console::kHistoryKept);
    EXPECT_EQ(console->GetHistory().front(), "line 6");
    EXPECT_EQ(console->GetHistory().back(), "new");
    Key(WXK_UP);
    EXPECT_EQ(console->GetValue(), "new");
}

TEST_F(ConsoleTest, APasteSendsEachLineItCompletesInOrder)
{
    struct Case {
        const char* name;
        wxString before;  ///< the field's text, the caret at its end
        wxString pasted;
        std::vector<wxString> lines;
        wxString after;
    } const cases[] = {
        {"three lines", "", "*RST\n*CLS\n*IDN?\n", {"*RST", "*CLS", "*IDN?"}, ""},
        {"a rest stays", "", "MEAS?\nREAD", {"MEAS?"}, "READ"},
        {"typed start joins", "SYST:", "ERR?\r\nINIT\r", {"SYST:ERR?", "INIT"}, ""},
        {"an empty line in it is sent", "", "a\n\nb", {"a", ""}, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame->seen.clear();
        console->ChangeValue(c.before);
        console->SetInsertionPointEnd();
        // Hands the text straight to the console, so line splitting is tested without the
        // clipboard. In "ERR?\r\nINIT\r" the CR LF counts as one end, or an empty line would
        // appear between the two, and the lone CR ends "INIT".
        console->InsertPasted(c.pasted);
        ASSERT_EQ(frame->seen.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(frame->seen[i].type, wxEVT_CONSOLE_LINE);
            EXPECT_EQ(frame->seen[i].line, c.lines[i]) << i;
        }
        EXPECT_EQ(console->GetValue(), c.after);
    }
}

TEST_F(ConsoleTest, ThePasteCommandSendsTheLinesOfTheClipboard)
{
    ASSERT_TRUE(wxTheClipboard->Open());
    // The clipboard takes ownership of the data object, so it is not deleted here. It is closed
    // again before pasting so that the console can open it.
    wxTheClipboard->SetData(new wxTextDataObject("*CLS\n*IDN?\nRE"));
    wxTheClipboard->Close();
    console->SetFocus();
    console->Paste();
    // The paste may complete later through the event loop, hence the wait. The wait accepts two or
    // more events, and the next check makes sure there are exactly two.
    ASSERT_TRUE(PumpUntil([&] { return frame->seen.size() >= 2; }));
    EXPECT_EQ(frame->seen.size(), 2u);
    EXPECT_EQ(frame->seen[0].line, "*CLS");
    EXPECT_EQ(frame->seen[1].line, "*IDN?");
    EXPECT_EQ(console->GetValue(), "RE");

    // One line without its end is pasted as it is: Return sends it.
    frame->seen.clear();
    console->ChangeValue("");
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("MEAS?"));
    wxTheClipboard->Close();
    console->Paste();
    // No event is expected, so the wait watches the field instead. Only once the text has arrived
    // does an empty event list prove anything.
    ASSERT_TRUE(PumpUntil([&] { return console->GetValue() == "MEAS?"; }));
    EXPECT_TRUE(frame->seen.empty());

    // In raw mode the field pastes as ever.
    console->SetRaw(true);
    console->ChangeValue("");
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("a\nb"));
    wxTheClipboard->Close();
    console->Paste();
    // The line end stays in the field as text, where cooked mode would have sent "a" and kept "b".
    ASSERT_TRUE(PumpUntil([&] { return console->GetValue() == "a\nb"; }));
    EXPECT_TRUE(frame->seen.empty());
}

TEST_F(ConsoleTest, TypedKeysReachTheFieldAndTheFrame)
{
    // The simulator produces real input, which goes to whichever window has the focus, so the
    // frame is raised and the console focused before any key is sent.
    frame->Raise();
    console->SetFocus();
    PumpEvents();
    wxUIActionSimulator sim;
    sim.Text("*IDN?");
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return !frame->seen.empty(); }));
    EXPECT_EQ(frame->seen[0].line, "*IDN?");
    // Simulated keys arrive through the event loop, so the field is polled too instead of being
    // read once.
    EXPECT_TRUE(PumpUntil([&] { return console->GetValue() == ""; }));

    console->SetRaw(true);
    frame->seen.clear();
    sim.Char('a');
    ASSERT_TRUE(PumpUntil([&] { return !frame->seen.empty(); }));
    EXPECT_EQ(frame->seen[0].character, 0x61);
    EXPECT_TRUE(PumpUntil([&] { return console->GetValue() == "a"; }));
    // What raw mode showed was sent: back in cooked mode the line starts empty.
    console->SetRaw(false);
    EXPECT_EQ(console->GetValue(), "");
}

TEST(ConsoleEvent, NewCloneAndByName)
{
    wxConsoleEvent fresh;
    EXPECT_EQ(fresh.GetId(), 0);
    EXPECT_EQ(fresh.GetEventType(), wxEVT_CONSOLE_CHAR);
    EXPECT_EQ(fresh.GetEventObject(), nullptr);
    EXPECT_NE(wxEVT_CONSOLE_CHAR, wxEVT_CONSOLE_LINE);

    fresh.SetCharacter(0xAB);
    fresh.SetLine("line");
    // wxWidgets clones an event to queue it. The cast fails if Clone yields a base class object,
    // and the two checks after it fail if the copy loses the class's own fields.
    std::unique_ptr<wxEvent> copy(fresh.Clone());
    auto* cloned = dynamic_cast<wxConsoleEvent*>(copy.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->GetCharacter(), 0xAB);
    EXPECT_EQ(cloned->GetLine(), "line");

    // Creation by name works through the wxWidgets class registry, so it needs the event class to
    // be declared there as dynamic.
    std::unique_ptr<wxObject> made(wxCreateDynamicObject("wxConsoleEvent"));
    EXPECT_NE(dynamic_cast<wxConsoleEvent*>(made.get()), nullptr);
    EXPECT_TRUE(made->IsKindOf(wxCLASSINFO(wxEvent)));
}

TEST(CookedHex, Decode)
{
    // `kept`: a '$' that is no escape went out as typed.
    struct Case { std::string line, bytes; bool kept; };
    // "$$$41$" shows the order of reading, left to right: "$$" gives "$", "$41" gives "A", and the
    // last "$" has no digits and stays. Literals such as "\xFF" "f" are split because a hex escape
    // would otherwise swallow the following digit, and the NUL case is built by length because a
    // literal would end at it.
    const Case cases[] = {
        {"A$41B", "AAB", false},
        {"$$", "$", false},
        {"$0d$0a", "\r\n", false},
        {"AB$0d", "AB\r", false},
        {"$$41", "$41", false},
        {"$41", "A", false},
        {"$fff", "\xFF" "f", false},
        {"$00", std::string(1, '\0'), false},
        {"$aF$Af", "\xAF\xAF", false},
        {"plain", "plain", false},
        {"cost $5", "cost $5", true},
        {"X$PY", "X$PY", true},
        {"$4x", "$4x", true},
        {"$4G1", "$4G1", true},
        {"$G1", "$G1", true},
        {"ab$", "ab$", true},
        {"ab$4", "ab$4", true},
        {"$\xC1" "1", "$\xC1" "1", true},
        {"$$$41$", "$A$", true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so the test fails unless the decoder
        // writes the flag in both outcomes.
        bool kept = !c.kept;
        EXPECT_EQ(DecodeCookedHex(c.line, &kept), c.bytes) << c.line;
        EXPECT_EQ(kept, c.kept) << c.line;
    }
    // From wide text, U+00E9 fits in one byte and becomes E9, while U+20AC does not and becomes
    // "?". The flag may be left out.
    EXPECT_EQ(DecodeCookedHex(wxString(L"A$41\u00e9\u20ac")), "AA\xE9?");
    EXPECT_EQ(DecodeCookedHex("$31"), "1");
}
