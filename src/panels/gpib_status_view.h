#pragma once
/// The instrument's status on the GPIB panel: the last serial poll byte in words, the
/// standard event status, the history of polls, the commands that address the instrument
/// and the instruments found on the bus.

#include <string>
#include <utility>
#include <vector>

#include <wx/panel.h>

#include "io/gpib_status.h"

class wxButton;
class wxChoice;
class wxListBox;
class wxTextCtrl;

/// Shows what the GPIB panel learns; its buttons' events go up to the panel.
class GpibStatusView : public wxPanel {
public:
    GpibStatusView(wxWindow* parent, wxWindowID id = wxID_ANY);

    /// The byte of the newest poll, in hex and decoded; the history as it is now.
    void ShowPolls(const GpibPollHistory& history);
    /// The standard event status register in hex and decoded.
    void ShowEventStatus(int esr);
    /// Instead of the event status: why there is none (the instrument did not answer).
    void ShowEventStatusText(const wxString& text);
    /// The instruments found: address and *IDN? answer of each.
    void ShowFound(const std::vector<std::pair<int, std::string>>& found);
    /// While a search runs "Find instruments" reads "Stop finding" and the progress shows.
    void ShowFinding(bool finding, const wxString& progress = wxString());

    wxTextCtrl* GetStatusByte() const { return statusByte; }
    wxTextCtrl* GetEventStatus() const { return eventStatus; }
    wxListBox* GetHistory() const { return history; }
    wxChoice* GetFound() const { return found; }
    wxButton* GetFindButton() const { return findButton; }

private:
    wxTextCtrl* statusByte = nullptr;
    wxTextCtrl* eventStatus = nullptr;
    wxListBox* history = nullptr;
    wxChoice* found = nullptr;
    wxButton* findButton = nullptr;
};
