#pragma once
/// Sizes an output view to a page of so many columns and rows, for the tests that draw one.

#include <gtest/gtest.h>
#include <wx/scrolbar.h>

#include "support/test_helpers.h"
#include "views/data_view.h"
#include "views/data_win.h"

/// Sizes the view so that its data window holds the given columns and rows.
inline void SetPage(wxDView* view, unsigned columns, unsigned rows)
{
    wxDataWin* win = view->GetDataWin();
    const wxSize ch = win->GetCharSize();
    // GTK settles the scroll bar's width over a few event rounds: size until it holds.
    PumpUntil([&] {
        int bar = view->GetScrollBar()->GetSize().x;
        view->SetSize(int(columns) * ch.x + ch.x / 2 + bar, int(rows) * ch.y + ch.y / 2);
        view->Layout();
        PumpEvents();
        return win->GetColumns() == columns && win->GetRows() == rows;
    });
    ASSERT_EQ(win->GetColumns(), columns);
    ASSERT_EQ(win->GetRows(), rows);
}
