#include "widgets/my_status_bar.h"

#include <algorithm>

#include <wx/control.h>
#include <wx/dcclient.h>

#include "widgets/accessible.h"
#include "widgets/awx_led.h"
#include "widgets/short_text.h"

namespace {
/// The room left of a field's text, as the toolkit's own drawing leaves it.
constexpr int text_margin = 2;
} // namespace

wxBEGIN_EVENT_TABLE(MyStatusBar, wxStatusBar)
    EVT_ERASE_BACKGROUND(MyStatusBar::OnEraseBackground)
    EVT_SIZE(MyStatusBar::OnSize)
    EVT_MOTION(MyStatusBar::OnMotion)
    EVT_BUTTON(ID_LOG_BUTTON, MyStatusBar::OnLogButton)
wxEND_EVENT_TABLE()

MyStatusBar::MyStatusBar(wxWindow* parent)
    : CachedAttributes<wxStatusBar>(parent, wxID_ANY, wxSTB_SIZEGRIP | wxSTB_ELLIPSIZE_MIDDLE,
                  wxEmptyString)
{
    // The connection (field 1) takes most of what the fixed fields leave: its rate and its
    // device's name are what a narrow window must still show. The byte count is a few
    // figures with a unit; the lamp needs its own 16 pixels.
    static const int widths[FIELDS] = {50, -3, 100, -1, 64, 80, 24, 130, 0};
    SetFieldsCount(FIELDS, widths);
    SetMinHeight(20);
    logButton = new wxButton(this, ID_LOG_BUTTON, "Start Log", wxDefaultPosition,
                             wxSize(80, 20), 0, wxDefaultValidator, "button");
    logLed = new awxLed(this, wxID_ANY, wxPoint(0, 0), wxSize(16, 16), awxLED_RED);
    logLed->SetToolTip("Logging");
    SetAccessibleName(this, "Status");
    PlaceControls();
}

void MyStatusBar::DoUpdateStatusText(int field)
{
    // Only the field is drawn again, with the next frame: the toolkit's own version paints
    // the whole window at once for every text.
    // In a bar narrower than its fixed fields, a field can lie outside it or have no width.
    wxRect rect;
    if (GetFieldRect(field, rect)) {
        rect.Intersect(wxRect(GetClientSize()));
        if (!rect.IsEmpty())
            Refresh(true, &rect);
    }
    UpdateAccessibleText();
}

void MyStatusBar::UpdateAccessibleText()
{
    wxString all;
    for (int i = 0; i < GetFieldsCount(); ++i) {
        const wxString part = GetStatusText(i);
        if (!part.empty())
            all += (all.empty() ? "" : " | ") + part;
    }
    SetAccessibleDescription(this, all);
}

wxString FormatAnswerTime(double milliseconds)
{
    // Milliseconds up to a second, then seconds; the same three figures either way.
    if (milliseconds >= 1000.0)
        return wxString::Format("Answer: %.2f s", milliseconds / 1000.0);
    return wxString::Format("Answer: %.1f ms", milliseconds);
}

void MyStatusBar::ShowLogging(bool on)
{
    logLed->SetState(on ? awxLED_BLINK : awxLED_OFF);
}

void MyStatusBar::FitFieldTo(int field, const wxString& text)
{
    if (field < 0 || field >= GetFieldsCount())
        return;
    const int current = GetStatusWidth(field);
    // The field's own padding and border on both sides come on top of the text.
    const int need = GetTextExtent(text).x + 2 * GetBorderX() + 12;
    if (current <= 0 || current >= need)
        return; // a proportional field takes its share; a wide enough one stays
    int widths[FIELDS];
    for (int i = 0; i < FIELDS; ++i)
        widths[i] = GetStatusWidth(i);
    widths[field] = need;
    SetStatusWidths(FIELDS, widths);
    PlaceControls();
}

void MyStatusBar::PlaceControls()
{
    wxRect rect;
    if (logButton && GetFieldRect(LOG_BUTTON_FIELD, rect))
        logButton->SetSize(rect, wxSIZE_AUTO);
    if (logLed && GetFieldRect(LOG_LED_FIELD, rect))
        logLed->SetSize(rect, wxSIZE_AUTO);
}

void MyStatusBar::SetAnswerText(const wxString& text)
{
    // Drawn in its field like the other texts: a label window of its own made the toolkit
    // lay the whole window out again at every answer.
    if (text != GetStatusText(ANSWER_FIELD))
        SetStatusText(text, ANSWER_FIELD);
}

void MyStatusBar::ShowAnswerWaiting()
{
    SetAnswerText("Answer: waiting");
}

void MyStatusBar::ShowAnswer(double milliseconds)
{
    SetAnswerText(FormatAnswerTime(milliseconds));
}

void MyStatusBar::ClearAnswer()
{
    SetAnswerText("");
}

void MyStatusBar::DrawField(wxDC& dc, int i, int textHeight)
{
    // The toolkit's paint draws every field, measuring and shortening each text; only those
    // in the area to paint need it (a changed text repaints its own field).
    wxRect rect;
    if (GetFieldRect(i, rect) && GetUpdateRegion().Contains(rect) == wxOutRegion)
        return;
    CachedAttributes<wxStatusBar>::DrawField(dc, i, textHeight);
}

void MyStatusBar::DrawFieldText(wxDC& dc, const wxRect& rect, int i, int textHeight)
{
    const wxString text = FitFieldText(i, dc, rect.width - 2 * text_margin);
    if (text.empty())
        return;
    wxDCClipper clip(dc, rect);
    dc.DrawText(text, rect.x + text_margin, rect.y + (rect.height - textHeight) / 2);
}

wxString MyStatusBar::FitFieldText(int field, wxDC& dc, int room) const
{
    const wxString text = GetStatusText(field);
    if (text.empty() || dc.GetTextExtent(text).x <= room)
        return text;
    const std::string fitted = FitPathText(std::string(text.utf8_str()), [&](const std::string& s) {
        return dc.GetTextExtent(wxString::FromUTF8(s.c_str())).x <= room;
    });
    return wxControl::Ellipsize(wxString::FromUTF8(fitted.c_str()), dc, wxELLIPSIZE_MIDDLE, room,
                                wxELLIPSIZE_FLAGS_EXPAND_TABS);
}

wxString MyStatusBar::GetShownText(int field) const
{
    wxRect rect;
    if (field < 0 || field >= GetFieldsCount() || !GetFieldRect(field, rect))
        return wxString();
    wxClientDC dc(const_cast<MyStatusBar*>(this));
    dc.SetFont(GetFont());
    return FitFieldText(field, dc, rect.width - 2 * text_margin);
}

void MyStatusBar::SetFieldTip(int field, const wxString& tip)
{
    if (field >= 0 && field < FIELDS)
        fieldTips[field] = tip;
}

wxString MyStatusBar::GetFieldTip(int field) const
{
    if (field >= 0 && field < FIELDS && !fieldTips[field].empty())
        return fieldTips[field];
    if (field == ANSWER_FIELD)
        return "Answer time: from the last byte of the last line, macro or raw key sent to the "
               "first byte received after it. Serial lines are timed by the receive thread as "
               "the bytes arrive; GPIB as its reads are polled (every 50 ms).";
    wxRect rect;
    if (field < 0 || field >= GetFieldsCount() || !GetFieldRect(field, rect))
        return wxString();
    // A text shortened to fit its field, as the field draws it, has its whole text as tip.
    const wxString text = GetStatusText(field);
    return GetShownText(field) != text ? text : wxString();
}

void MyStatusBar::OnMotion(wxMouseEvent& event)
{
    const wxString tip = GetFieldTip(GetFieldFromPoint(event.GetPosition()));
    if (tip.empty())
        UnsetToolTip();
    else if (tip != GetToolTipText())
        SetToolTip(tip);
    event.Skip();
}

void MyStatusBar::ShowPolling(const wxString& text)
{
    if (text == GetStatusText(POLL_FIELD))
        return;
    // A field without width never holds text: the text goes first, the width after it.
    if (text.empty())
        SetStatusText(text, POLL_FIELD);
    int widths[FIELDS];
    for (int i = 0; i < FIELDS; ++i)
        widths[i] = GetStatusWidth(i);
    // The text and the field's padding on both sides; nothing while nothing is polled.
    // (GTK draws the text a little wider than the window font measures it.)
    widths[POLL_FIELD] = text.empty() ? 0 : GetTextExtent(text).x * 6 / 5 + 2 * GetBorderX() + 24;
    SetStatusWidths(FIELDS, widths);
    if (!text.empty())
        SetStatusText(text, POLL_FIELD);
    PlaceControls();
}

wxString MyStatusBar::GetAnswerText() const
{
    return GetStatusText(ANSWER_FIELD);
}

void MyStatusBar::OnEraseBackground(wxEraseEvent& event)
{
    PlaceControls();
    event.Skip();
}

void MyStatusBar::OnSize(wxSizeEvent& event)
{
    PlaceControls();
    event.Skip();
}

void MyStatusBar::SetLogButton(bool on)
{
    logButtonOn = on;
    logButton->SetLabel(on ? "Stop Log" : "Start Log");
}

void MyStatusBar::OnLogButton(wxCommandEvent&)
{
    // The button asks the window for the log command (checked = start); the window then
    // sets the button and the lamp from what really happened.
    wxCommandEvent command(wxEVT_MENU, ID_LOG);
    command.SetInt(logButtonOn ? 0 : 1);
    command.SetEventObject(this);
    if (GetParent() && GetParent()->GetEventHandler()->ProcessEvent(command))
        return;
    // Nobody runs a log: the button only switches its own label and lamp.
    SetLogButton(!logButtonOn);
    logLed->SetState(logButtonOn ? awxLED_BLINK : awxLED_OFF);
}
