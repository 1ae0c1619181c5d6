/*
 * Lays out a panel of read-only status fields, command buttons, a list of found instruments and a
 * list of past polls, and fills them through its Show methods. It handles no events itself: the
 * buttons and the choice carry ids, and their command events travel up to the parent windows. The
 * found list serves two uses, progress while a search runs and results afterwards, so the order of
 * ShowFinding and ShowFound matters.
 */
#include "panels/gpib_status_view.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "widgets/window_ids.h"
#include "widgets/accessible.h"

namespace {

/// A read-only field with a caption before it; both carry the caption for assistive tools.
wxTextCtrl* AddField(wxWindow* parent, wxSizer* sizer, const wxString& caption,
                     const wxString& tip, int width)
{
    sizer->Add(new wxStaticText(parent, wxID_ANY, caption), 0, wxALIGN_CENTER_VERTICAL);
    auto* field = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxSize(width, -1),
                                 wxTE_READONLY);
    field->SetToolTip(tip);
    SetAccessibleName(field, caption);
    sizer->Add(field, 0, wxALIGN_CENTER_VERTICAL);
    return field;
}

} // namespace

GpibStatusView::GpibStatusView(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "gpib status")
{
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Instrument"));
    auto* left = new wxBoxSizer(wxVERTICAL);

    // Two fields a row, the found list under them: the row fits an 800 pixel window.
    auto* fields = new wxFlexGridSizer(4, 2, 6);
    statusByte = AddField(this, fields, _("Status byte"),
                          _("The status byte of the last serial poll, decoded"), 170);
    eventStatus = AddField(this, fields, _("Event status"),
                           _("The standard event status register (*ESR?), decoded"), 170);
    // Starts the grid's second row: each AddField call adds a caption and a field, so the two
    // calls above took all four cells of the first.
    fields->Add(new wxStaticText(this, wxID_ANY, _("Found")), 0, wxALIGN_CENTER_VERTICAL);
    found = new wxChoice(this, ID_FOUND, wxDefaultPosition, wxSize(220, -1));
    found->SetToolTip(_("Instruments found on the bus: choose one to talk to it"));
    SetAccessibleName(found, _("Instruments found"));
    fields->Add(found, 0, wxALIGN_CENTER_VERTICAL);
    left->Add(fields);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto addButton = [&](int buttonId, const wxString& label, const wxString& tip) {
        auto* button = new wxButton(this, buttonId, label, wxDefaultPosition, wxDefaultSize,
                                    wxBU_EXACTFIT);
        button->SetToolTip(tip);
        buttons->Add(button, 0, wxRIGHT, 2);
        return button;
    };
    addButton(ID_SERIAL_POLL, _("Serial poll"), _("Reads the instrument's status byte"));
    addButton(ID_EVENT_STATUS, _("*ESR?"), _("Asks the instrument for its event status"));
    addButton(ID_DEVICE_CLEAR, _("Device Clear"), _("Sends the instrument a device clear"));
    addButton(ID_TRIGGER, _("Trigger"), _("Sends the instrument a group execute trigger"));
    addButton(ID_GO_LOCAL, _("Go To Local"), _("Returns the instrument to local control"));
    // Kept in a member because ShowFinding changes its label; the other buttons are told apart by
    // id alone.
    findButton = addButton(ID_FIND, _("Find instruments"),
                           _("Asks every address on the bus whether an instrument answers"));
    left->Add(buttons, 0, wxTOP, 4);
    box->Add(left);

    // As wide as the window leaves it, and never so wide that it widens the window.
    history = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(200, 60));
    history->SetToolTip(_("The last serial polls, newest first"));
    SetAccessibleName(history, _("Serial polls"));
    box->Add(history, 1, wxEXPAND | wxLEFT, 6);

    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(box, 1, wxEXPAND | wxLEFT, 4);
    SetSizer(sizer);
    sizer->SetSizeHints(this);
}

void GpibStatusView::ShowPolls(const GpibPollHistory& polls)
{
    if (polls.Size() == 0) {
        // ChangeValue sends no text event, unlike SetValue. The empty case returns before At(0) is
        // asked for a poll that is not there.
        statusByte->ChangeValue("");
        history->Clear();
        return;
    }
    // Entry 0 is the newest poll, so the field shows the same poll as the list's first line.
    statusByte->ChangeValue(StatusByteText(polls.At(0).stb));
    wxArrayString lines;
    for (size_t i = 0; i < polls.Size(); ++i)
        lines.Add(GpibPollHistory::Line(polls.At(i)));
    history->Set(lines);
}

void GpibStatusView::ShowEventStatus(int esr)
{
    eventStatus->ChangeValue(EventStatusText(esr));
}

void GpibStatusView::ShowEventStatusText(const wxString& text)
{
    // Shares its field with ShowEventStatus: the later call wins.
    eventStatus->ChangeValue(text);
}

void GpibStatusView::ShowFound(const std::vector<std::pair<int, std::string>>& instruments)
{
    found->Clear();
    // The address is attached as client data so that it need not be parsed from the label: {5, ""}
    // gives "5: (no answer to *IDN?)", untranslated, with "5" attached. The control owns these
    // data objects and deletes them on Clear.
    for (const auto& instrument : instruments)
        found->Append(wxString::Format("%d: %s", instrument.first,
                                       instrument.second.empty()
                                           ? wxString(_("(no answer to *IDN?)"))
                                           : wxString::FromUTF8(instrument.second)),
                      new wxStringClientData(wxString::Format("%d", instrument.first)));
}

void GpibStatusView::ShowFinding(bool finding, const wxString& progress)
{
    findButton->SetLabel(finding ? _("Stop finding") : _("Find instruments"));
    if (finding) {
        // The single progress line replaces earlier results and, unlike a found instrument, has no
        // client data. When the search ends the line stays until ShowFound clears it.
        found->Clear();
        found->Append(progress);
        found->SetSelection(0);
    }
    // The two labels differ in width, so the button row is laid out again.
    Layout();
}
