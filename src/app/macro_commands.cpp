#include "app/macro_commands.h"

#include <wx/menu.h>

#include "app/command_ids.h"
#include "app/my_frame.h"
#include "model/macro.h"
#include "model/setup.h"
#include "settings/settings_dialog.h"

void MacroCommands::Send(int index)
{
    if (index < 0 || index >= kMacroCount || !Setup.macros[index].IsUsed())
        return;
    Connection& connection = frame.GetConnection();
    if (!connection.IsOpen()) {
        frame.ShowMessage(
            wxString::Format("Macro %d was not sent: no connection is open", index + 1));
        return;
    }
    connection.SendLine(MacroBytes(Setup.macros[index]));
}

void MacroCommands::UpdateMenu()
{
    wxMenuBar* bar = frame.GetMenuBar();
    for (int i = 0; bar && i < kMacroCount; ++i) {
        if (wxMenuItem* item = bar->FindItem(ID_MACRO_FIRST + i)) {
            item->SetItemLabel(MacroMenuLabel(i, Setup.macros[i]));
            item->Enable(Setup.macros[i].IsUsed());
        }
    }
}

void MacroCommands::OnMacro(wxCommandEvent& event)
{
    Send(event.GetId() - ID_MACRO_FIRST);
}

void MacroCommands::OnEditMacros(wxCommandEvent&)
{
    frame.EditSettings(kMacrosPage);
}
