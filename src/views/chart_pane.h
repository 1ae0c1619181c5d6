#pragma once
/// The chart pane beside the output view: which numbers to chart, follow or not, clear, and
/// the chart itself.

#include <wx/panel.h>

#include "widgets/window_ids.h"

class ChartView;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxSpinCtrl;
class wxSpinEvent;

class ChartPane : public wxPanel {
public:
    ChartPane(wxWindow* parent, wxWindowID id = wxID_ANY);

    ChartView* GetChart() const { return chart; }
    /// Forgets the chart's points.
    void ClearChart();

private:
    /// The number choice or the field changed: the chart takes them from the next line.
    void OnPick(wxCommandEvent& event);
    void OnField(wxSpinEvent& event);
    void OnFollowBox(wxCommandEvent& event);
    void OnClear(wxCommandEvent& event);
    /// The chart started or stopped following: the box shows it.
    void OnFollowing(wxCommandEvent& event);
    void ApplyPick();

    ChartView* chart = nullptr;
    wxChoice* pick = nullptr;
    wxSpinCtrl* field = nullptr;
    wxCheckBox* follow = nullptr;
};
