#include "app/view_commands.h"

#include <wx/menu.h>
#include <wx/textctrl.h>

#include "widgets/window_ids.h"
#include "app/connection_tab.h"
#include "model/setup.h"
#include "views/console.h"
#include "views/data_view.h"
#include "widgets/my_status_bar.h"

void ViewCommands::ShowSettings()
{
    wxDView* view = tab.GetView();
    wxMenuBar* bar = tab.GetMenuBar();
    const bool hex = tab.Settings().viewas != 0;
    view->SetViewMode(hex ? 1 : 0);
    tab.SetStatusText(hex ? "HEX" : "ASCII", MyStatusBar::MODE_FIELD);
    if (bar)
        bar->Check(hex ? ID_VIEW_HEX : ID_VIEW_ASCII, true);
    tab.SetToolPressed(ID_VIEW_ASCII, !hex);
    tab.SetToolPressed(ID_VIEW_HEX, hex);
    // A paused auto-scroll (the user scrolled back) shows as off until it follows again.
    tab.SetToolPressed(ID_AUTOSCROLL, view->IsFollowing());
    if (bar)
        bar->Check(ID_AUTOSCROLL, view->IsFollowing());
    view->SetJoinCrLf(tab.Settings().joincrlf);
    view->SetTimestamps(tab.Settings().timestamps);
    if (bar) {
        bar->Check(ID_JOIN_CRLF, tab.Settings().joincrlf);
        bar->Check(ID_TIMESTAMPS, tab.Settings().timestamps);
        bar->Check(ID_SHOW_SENT, tab.Settings().showsent);
    }
    view->RefreshView();
}

void ViewCommands::OnClear(wxCommandEvent&)
{
    tab.GetView()->ClearData();
    tab.GetView()->RefreshView();
    tab.GetConnection().ClearReceivedBytes();
}

void ViewCommands::OnViewChange(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_VIEW_HEX: tab.Settings().viewas = 1; break;
    case ID_VIEW_ASCII: tab.Settings().viewas = 0; break;
    case ID_AUTOSCROLL:
        tab.Settings().refresh = event.IsChecked();
        tab.GetView()->SetAutoScroll(tab.Settings().refresh);
        break;
    case ID_JOIN_CRLF: tab.Settings().joincrlf = event.IsChecked(); break;
    case ID_TIMESTAMPS: tab.Settings().timestamps = event.IsChecked(); break;
    case ID_SHOW_SENT: tab.Settings().showsent = event.IsChecked(); break;
    default: return;
    }
    tab.ShowState();
}

void ViewCommands::OnFollowing(wxCommandEvent& event)
{
    tab.SetToolPressed(ID_AUTOSCROLL, event.GetInt() != 0);
    if (wxMenuBar* bar = tab.GetMenuBar())
        bar->Check(ID_AUTOSCROLL, event.GetInt() != 0);
}

void ViewCommands::OnFind(wxCommandEvent& event)
{
    wxDView* view = tab.GetView();
    if (event.GetId() == wxID_FIND || !view->IsFindBarShown()) {
        view->ShowFindBar();
        return;
    }
    view->Find(event.GetId() == ID_FIND_NEXT);
}

wxTextCtrl* ViewCommands::FocusedText() const
{
    auto* text = wxDynamicCast(wxWindow::FindFocus(), wxTextCtrl);
    return text && tab.InMainWindow(text) ? text : nullptr;
}

void ViewCommands::OnCopy(wxCommandEvent&)
{
    // A field of the window other than the input line (the find bar's) copies its own
    // selection; otherwise the output view's selection goes first, then the input line's.
    Console* console = tab.GetConsole();
    wxTextCtrl* text = FocusedText();
    if (text && text != console) {
        if (text->CanCopy())
            text->Copy();
        return;
    }
    if (!tab.GetView()->HasSelection() && console->CanCopy()) {
        console->Copy();
        return;
    }
    wxString why; // also when nothing is selected anywhere
    if (!tab.GetView()->CopySelection(&why))
        tab.ShowMessage(why);
}

void ViewCommands::OnCut(wxCommandEvent&)
{
    // The output view keeps its data: only text fields are cut, the input line by default.
    wxTextCtrl* text = FocusedText();
    if (!text)
        text = tab.GetConsole();
    if (text->CanCut())
        text->Cut();
}

void ViewCommands::OnPaste(wxCommandEvent&)
{
    wxTextCtrl* text = FocusedText();
    if (!text) {
        text = tab.GetConsole();
        text->SetFocus();
    }
    text->Paste();
}

void ViewCommands::OnSelectAll(wxCommandEvent&)
{
    if (wxTextCtrl* text = FocusedText())
        text->SelectAll();
    else
        tab.GetView()->SelectAll();
}

bool ViewCommands::HandleKey(wxKeyEvent& event)
{
    // Wherever the keyboard is in the main window (mostly the console), Shift+PageUp and
    // Shift+PageDown page the output view and Ctrl+Shift+Home and End go to its start and
    // end, as in terminals. Dialogs get their keys untouched.
    if (!tab.InMainWindow(wxDynamicCast(event.GetEventObject(), wxWindow)))
        return false;
    const int mods = event.GetModifiers();
    const int key = event.GetKeyCode();
    Console* console = tab.GetConsole();
    wxDView* view = tab.GetView();
    // The editing keys do the same wherever the keyboard is (a text field's own copy would
    // miss the output view's selection). In raw mode the input line sends them.
    static const struct {
        int key;
        int command;
    } editing[] = {{'C', wxID_COPY}, {'X', wxID_CUT}, {'V', wxID_PASTE}, {'A', wxID_SELECTALL}};
    if (mods == wxMOD_CONTROL && !(console->IsRaw() && FocusedText() == console)) {
        for (const auto& e : editing)
            if (key == e.key) {
                tab.ProcessCommand(e.command);
                return true;
            }
    }
    if (mods == wxMOD_SHIFT && (key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEUP)) {
        view->ScrollByPages(-1);
        return true;
    }
    if (mods == wxMOD_SHIFT && (key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN)) {
        view->ScrollByPages(1);
        return true;
    }
    if (mods == (wxMOD_CONTROL | wxMOD_SHIFT) && (key == WXK_HOME || key == WXK_NUMPAD_HOME)) {
        view->ScrollToStart();
        return true;
    }
    if (mods == (wxMOD_CONTROL | wxMOD_SHIFT) && (key == WXK_END || key == WXK_NUMPAD_END)) {
        view->ScrollToEnd();
        return true;
    }
    return false;
}
