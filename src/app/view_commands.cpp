#include "app/view_commands.h"

#include <wx/menu.h>
#include <wx/textctrl.h>

#include "app/command_ids.h"
#include "app/my_frame.h"
#include "model/setup.h"
#include "views/console.h"
#include "views/data_view.h"

void ViewCommands::ShowSettings()
{
    wxDView* view = frame.GetView();
    wxMenuBar* bar = frame.GetMenuBar();
    const bool hex = Setup.viewas != 0;
    view->SetViewMode(hex ? 1 : 0);
    frame.SetStatusText(hex ? "HEX" : "ASCII", 0);
    bar->Check(hex ? ID_VIEW_HEX : ID_VIEW_ASCII, true);
    frame.SetToolPressed(ID_VIEW_ASCII, !hex);
    frame.SetToolPressed(ID_VIEW_HEX, hex);
    // A paused auto-scroll (the user scrolled back) shows as off until it follows again.
    frame.SetToolPressed(ID_AUTOSCROLL, view->IsFollowing());
    bar->Check(ID_AUTOSCROLL, view->IsFollowing());
    view->SetJoinCrLf(Setup.joincrlf);
    view->SetTimestamps(Setup.timestamps);
    bar->Check(ID_JOIN_CRLF, Setup.joincrlf);
    bar->Check(ID_TIMESTAMPS, Setup.timestamps);
    view->RefreshView();
}

void ViewCommands::OnClear(wxCommandEvent&)
{
    frame.GetView()->ClearData();
    frame.GetView()->RefreshView();
    frame.GetConnection().ClearReceivedBytes();
}

void ViewCommands::OnViewChange(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_VIEW_HEX: Setup.viewas = 1; break;
    case ID_VIEW_ASCII: Setup.viewas = 0; break;
    case ID_AUTOSCROLL:
        Setup.refresh = event.IsChecked();
        frame.GetView()->SetAutoScroll(Setup.refresh);
        break;
    case ID_JOIN_CRLF: Setup.joincrlf = event.IsChecked(); break;
    case ID_TIMESTAMPS: Setup.timestamps = event.IsChecked(); break;
    default: return;
    }
    frame.Update();
}

void ViewCommands::OnFollowing(wxCommandEvent& event)
{
    frame.SetToolPressed(ID_AUTOSCROLL, event.GetInt() != 0);
    frame.GetMenuBar()->Check(ID_AUTOSCROLL, event.GetInt() != 0);
}

void ViewCommands::OnFind(wxCommandEvent& event)
{
    wxDView* view = frame.GetView();
    if (event.GetId() == wxID_FIND || !view->IsFindBarShown()) {
        view->ShowFindBar();
        return;
    }
    view->Find(event.GetId() == ID_FIND_NEXT);
}

wxTextCtrl* ViewCommands::FocusedText() const
{
    auto* text = wxDynamicCast(wxWindow::FindFocus(), wxTextCtrl);
    return text && wxGetTopLevelParent(text) == &frame ? text : nullptr;
}

void ViewCommands::OnCopy(wxCommandEvent&)
{
    // A field of the window other than the input line (the find bar's) copies its own
    // selection; otherwise the output view's selection goes first, then the input line's.
    Console* console = frame.GetConsole();
    wxTextCtrl* text = FocusedText();
    if (text && text != console) {
        if (text->CanCopy())
            text->Copy();
        return;
    }
    if (!frame.GetView()->HasSelection() && console->CanCopy()) {
        console->Copy();
        return;
    }
    wxString why; // also when nothing is selected anywhere
    if (!frame.GetView()->CopySelection(&why))
        frame.ShowMessage(why);
}

void ViewCommands::OnCut(wxCommandEvent&)
{
    // The output view keeps its data: only text fields are cut, the input line by default.
    wxTextCtrl* text = FocusedText();
    if (!text)
        text = frame.GetConsole();
    if (text->CanCut())
        text->Cut();
}

void ViewCommands::OnPaste(wxCommandEvent&)
{
    wxTextCtrl* text = FocusedText();
    if (!text) {
        text = frame.GetConsole();
        text->SetFocus();
    }
    text->Paste();
}

void ViewCommands::OnSelectAll(wxCommandEvent&)
{
    if (wxTextCtrl* text = FocusedText())
        text->SelectAll();
    else
        frame.GetView()->SelectAll();
}

bool ViewCommands::HandleKey(wxKeyEvent& event)
{
    // Wherever the keyboard is in the main window (mostly the console), Shift+PageUp and
    // Shift+PageDown page the output view and Ctrl+Shift+Home and End go to its start and
    // end, as in terminals. Dialogs get their keys untouched.
    if (wxGetTopLevelParent(wxDynamicCast(event.GetEventObject(), wxWindow)) != &frame)
        return false;
    const int mods = event.GetModifiers();
    const int key = event.GetKeyCode();
    Console* console = frame.GetConsole();
    wxDView* view = frame.GetView();
    // The editing keys do the same wherever the keyboard is (a text field's own copy would
    // miss the output view's selection). In raw mode the input line sends them.
    static const struct {
        int key;
        int command;
    } editing[] = {{'C', wxID_COPY}, {'X', wxID_CUT}, {'V', wxID_PASTE}, {'A', wxID_SELECTALL}};
    if (mods == wxMOD_CONTROL && !(console->IsRaw() && FocusedText() == console)) {
        for (const auto& e : editing)
            if (key == e.key) {
                frame.ProcessCommand(e.command);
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
