/*
 * Lays out the controls above the chart and keeps the two in step. A change of the number choice
 * or the field goes through ApplyPick to the chart as one NumberPick. The follow state travels
 * both ways: the box sets it in the chart, and the chart reports its own changes, such as a drag
 * that pauses it, by wxEVT_CHART_FOLLOWING, which sets the box. The controls' start values have to
 * match the chart's defaults, because the constructor sends none of them.
 */
#include "views/chart_pane.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/wrapsizer.h>
#include <wx/spinctrl.h>

#include "views/chart_view.h"
#include "widgets/accessible.h"

ChartPane::ChartPane(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "chartpane")
{
    // The controls wrap onto more rows in a narrow pane: the pane needs no more width than
    // the chart's axes.
    auto* row = new wxWrapSizer(wxHORIZONTAL);
    const wxString choices[] = {"Every number", "First number only", "Field N"};
    pick = new wxChoice(this, ID_CHART_PICK, wxDefaultPosition, wxDefaultSize, 3, choices);
    pick->SetSelection(0);
    SetAccessibleName(pick, "Chart numbers");
    pick->SetToolTip("Which numbers of each received line are charted: every number (the n-th "
                     "number is series n), the first only, or the first number of field N "
                     "(fields are separated by commas, semicolons, tabs or spaces)");
    row->Add(pick, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxBOTTOM, 4);
    field = new wxSpinCtrl(this, ID_CHART_FIELD, "1", wxDefaultPosition, wxSize(130, -1),
                           wxSP_ARROW_KEYS, 1, 99, 1);
    SetAccessibleName(field, "Chart field");
    field->SetToolTip("N of \"Field N\"");
    // Fits the start choice "Every number"; ApplyPick enables the field once "Field N" is chosen.
    field->Enable(false);
    row->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxBOTTOM, 8);
    follow = new wxCheckBox(this, ID_CHART_FOLLOW, "Follow newest");
    follow->SetValue(true);
    follow->SetToolTip("Keep the newest points in view; untick (or drag the chart) to look back");
    row->Add(follow, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxBOTTOM, 8);
    auto* clear = new wxButton(this, ID_CHART_CLEAR, "Clear chart");
    row->Add(clear, 0, wxALIGN_CENTER_VERTICAL | wxBOTTOM, 4);

    chart = new ChartView(this, wxID_ANY);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);
    top->Add(chart, 1, wxEXPAND);
    SetSizer(top);

    pick->Bind(wxEVT_CHOICE, &ChartPane::OnPick, this);
    field->Bind(wxEVT_SPINCTRL, &ChartPane::OnField, this);
    follow->Bind(wxEVT_CHECKBOX, &ChartPane::OnFollowBox, this);
    clear->Bind(wxEVT_BUTTON, &ChartPane::OnClear, this);
    chart->Bind(wxEVT_CHART_FOLLOWING, &ChartPane::OnFollowing, this);
}

void ChartPane::ClearChart()
{
    chart->Clear();
}

// Reads both controls afresh, so either handler can call it. Selections 1 and 2 are places in the
// constructor's `choices`, so a new order there needs a change here; anything else, even no
// selection, means every number.
void ChartPane::ApplyPick()
{
    NumberPick p;
    p.mode = pick->GetSelection() == 1   ? NumberPick::first_only
             : pick->GetSelection() == 2 ? NumberPick::one_field
                                         : NumberPick::every_number;
    p.field = field->GetValue();
    field->Enable(p.mode == NumberPick::one_field);
    chart->SetPick(p);
}

void ChartPane::OnPick(wxCommandEvent&)
{
    ApplyPick();
}

void ChartPane::OnField(wxSpinEvent&)
{
    ApplyPick();
}

void ChartPane::OnFollowBox(wxCommandEvent& event)
{
    chart->SetFollowing(event.IsChecked());
}

void ChartPane::OnClear(wxCommandEvent&)
{
    ClearChart();
}

// SetValue sends no wxEVT_CHECKBOX, so a change reported by the chart does not come back through
// OnFollowBox.
void ChartPane::OnFollowing(wxCommandEvent& event)
{
    follow->SetValue(event.GetInt() != 0);
}
