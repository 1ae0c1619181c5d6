#pragma once
/// The Macros menu's commands: send a slot's command, edit the macros, name the items.

class MyFrame;
class wxCommandEvent;

class MacroCommands {
public:
    explicit MacroCommands(MyFrame& frame) : frame(frame) {}

    /// Sends macro slot `index` (0 based) as a line with the active panel's EOS; says in the
    /// message line why it was not sent (no connection). An unused slot sends nothing.
    void Send(int index);
    /// Gives the Macros menu's items the slots' names; unused slots are greyed.
    void UpdateMenu();

    /// A slot's menu item.
    void OnMacro(wxCommandEvent& event);
    /// "Edit Macros...": the settings dialog on the macros page.
    void OnEditMacros(wxCommandEvent& event);

private:
    MyFrame& frame;
};
