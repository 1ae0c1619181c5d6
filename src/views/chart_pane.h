#pragma once
/// The chart pane beside the output view: which numbers to chart, follow or not, clear, and
/// the chart itself.

#include <wx/panel.h>

class ChartView;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxSpinCtrl;
class wxSpinEvent;

class ChartPane : public wxPanel {
public:
    /// Window ids of the pane's controls.
    enum {
        ID_CHART_PICK = 6200,  ///< "Every number", "First number only", "Field N"
        ID_CHART_FIELD,        ///< N of "Field N"
        ID_CHART_FOLLOW,       ///< "Follow newest"
        ID_CHART_CLEAR,        ///< "Clear chart"
    };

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
