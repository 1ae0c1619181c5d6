#include "views/console.h"

wxIMPLEMENT_DYNAMIC_CLASS(wxConsoleEvent, wxEvent);

wxDEFINE_EVENT(wxEVT_CONSOLE_CHAR, wxConsoleEvent);
wxDEFINE_EVENT(wxEVT_CONSOLE_LINE, wxConsoleEvent);

wxConsoleEvent::wxConsoleEvent(wxObject* object) : wxEvent(0, wxEVT_CONSOLE_CHAR)
{
    SetEventObject(object);
}

wxBEGIN_EVENT_TABLE(Console, wxTextCtrl)
    EVT_CHAR(Console::OnChar)
wxEND_EVENT_TABLE()

Console::Console(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                 const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style, wxDefaultValidator, "text")
{
}

void Console::OnChar(wxKeyEvent& event)
{
    int code = event.GetKeyCode();
    if (code == WXK_NUMPAD_ENTER)
        code = WXK_RETURN;
    wxConsoleEvent out(this);
    out.SetId(GetId());
    bool send = false;
    if (raw) {
        out.SetEventType(wxEVT_CONSOLE_CHAR);
        out.SetCharacter(static_cast<uint8_t>(code & 0xFF));
        send = true;
    } else if (code == WXK_RETURN) {
        long column = 0, lineNo = 0;
        if (!PositionToXY(GetInsertionPoint(), &column, &lineNo))
            lineNo = GetNumberOfLines() - 1;
        out.SetEventType(wxEVT_CONSOLE_LINE);
        out.SetLine(GetLineText(lineNo));
        send = true;
    }
    wxWindow* parent = GetParent();
    wxWindow* target = parent ? parent->GetParent() : nullptr;
    if (send && target)
        target->GetEventHandler()->ProcessEvent(out);
    event.Skip();
}
