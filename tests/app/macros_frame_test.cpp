// The Macros menu of the main window: what a slot sends, how the menu shows the slots, and
// the settings dialog's macros page reached from the menu.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/menu.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include "app/frame_fixture.h"
#include "settings/macros_page.h"
#include "settings/outbar_dialog.h"
#include "settings/settings_dialog.h"

namespace {

/// Plays the settings dialog: checks it opened on the macros page, fills slot 2, answers.
class AnswerMacros : public wxExpectModalBase<wxOutbarDialog, AnswerMacros> {
public:
    // The flag belongs to the caller and has to outlive the dialog. OnInvoked is const, so it
    // reports through this pointer and not through a member of its own.
    AnswerMacros(int button, bool* seen) : button(button), seen(seen) {}

protected:
    int OnInvoked(wxOutbarDialog* dialog) const override
    {
        *seen = dialog->GetCurrentPage() == kMacrosPage;
        wxOutbarPanel* page = dialog->GetPage(kMacrosPage);
        // Slots count from zero in the ids, so 1 is slot 2. A missing page, a missing field or a
        // control of another type all end as null and are caught together below.
        auto* name = page ? dynamic_cast<wxTextCtrl*>(page->FindWindow(MacroNameId(1))) : nullptr;
        auto* text = page ? dynamic_cast<wxTextCtrl*>(page->FindWindow(MacroTextId(1))) : nullptr;
        if (!name || !text) {
            // The function must return a button, so a fatal assertion cannot be used here. The
            // failure is recorded and Cancel lets the dialog end.
            ADD_FAILURE() << "no fields for slot 2";
            return wxID_CANCEL;
        }
        name->SetValue("Trigger & read");
        text->SetValue("*TRG;$0A");
        // The fields are filled whichever button is answered, so a Cancel also shows that typed
        // text is thrown away.
        return button;
    }

private:
    int button;
    bool* seen;
};

// The position is the EOS index given to the panel: 0 is a line feed, 2 is carriage return and
// line feed, 4 adds nothing. The order must stay in step with the panel's choices.
const char* const eos_bytes[] = {"\n", "\r", "\r\n", "\n\r", ""};

TEST_F(Frame, MacroSendsItsBytesWithTheEosOfATypedLine)
{
    SetupRecord r = ::Setup;
    r.macros[0] = {"Identify", "*IDN?"};
    // Decoded, this is five bytes: A, the byte FF, one dollar sign from the doubled one, the
    // space, and a carriage return. The slot has no name, which must not keep it from being sent.
    r.macros[2] = {"", "A$FF$$ $0d"};
    Store(r);
    Start();

    // Disconnected: nothing goes out, and the window says why.
    Command(ID_MACRO_FIRST);
    EXPECT_EQ(frame->GetMessageText(), "Macro 1 was not sent: no connection is open");
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    // The macro refused before the connection was opened must not have been queued and sent now.
    EXPECT_EQ(pty.ReceiveAll(100), "");

    auto* panel = ActiveTab().GetSerialPanel();
    const std::string macro3 = "A\xFF$ \r";
    for (InputMode mode : {InputMode::Cooked, InputMode::CookedHex, InputMode::Raw}) {
        // escapes count in every input mode
        for (int eos = 0; eos < 5; ++eos) {
            SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + " eos " +
                         std::to_string(eos));
            panel->SetInputMode(mode);
            panel->SetEosIndex(eos);
            Command(ID_MACRO_FIRST + 2);
            const std::string want = macro3 + eos_bytes[eos];
            // Exactly the expected number of bytes is read, so a surplus byte from this macro
            // would come first in the next read and fail the comparison there.
            EXPECT_EQ(pty.Receive(want.size()), want);
            Command(ID_MACRO_FIRST);
            EXPECT_EQ(pty.Receive(5 + std::strlen(eos_bytes[eos])),
                      std::string("*IDN?") + eos_bytes[eos]);
        }
    }
    // The same text typed as a cooked-hex line goes out the same way.
    panel->SetInputMode(InputMode::CookedHex);
    // Index 2 ends the line with carriage return and line feed, hence the two bytes added to the
    // macro's five.
    panel->SetEosIndex(2);
    SendLine("A$FF$$ $0d");
    EXPECT_EQ(pty.Receive(macro3.size() + 2), macro3 + "\r\n");
    // An unused slot sends nothing.
    Command(ID_MACRO_FIRST + 1);
    EXPECT_EQ(pty.ReceiveAll(100), "");
}

TEST_F(Frame, MacrosMenuNamesTheSlotsAndFollowsTheDialog)
{
    SetupRecord r = ::Setup;
    r.macros[0] = {"Identify", "*IDN?"};
    Store(r);
    Start();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar->FindMenu("Macros"), wxNOT_FOUND);
    for (int i = 0; i < kMacroCount; ++i) {
        wxMenuItem* item = bar->FindItem(ID_MACRO_FIRST + i);
        ASSERT_NE(item, nullptr) << i;
        // GetAccel hands over a new entry that the caller has to delete.
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        ASSERT_TRUE(accel) << i;
        EXPECT_EQ(accel->GetFlags(), wxACCEL_CTRL) << i;
        // Slot 0 has the key 1, slot 1 the key 2 and so on; the sum gives a digit only for the
        // first nine slots.
        EXPECT_EQ(accel->GetKeyCode(), '1' + i) << i;
        EXPECT_EQ(item->IsEnabled(), i == 0) << i;
    }
    // This text comes without the accelerator and the mnemonic marks, so Ctrl+1 is not part of it.
    EXPECT_EQ(bar->FindItem(ID_MACRO_FIRST)->GetItemLabelText(), "1 Identify");
    EXPECT_EQ(bar->FindItem(ID_MACRO_FIRST + 1)->GetItemLabelText(), "2 (empty)");

    bool on_macros_page = false;
    // The macro runs the command and lets AnswerMacros answer the modal dialog in place of a user.
    // Cancel comes first, while slot 2 is still empty, so that any change it let through would
    // show.
    wxTEST_DIALOG(Command(ID_EDIT_MACROS), AnswerMacros(wxID_CANCEL, &on_macros_page));
    EXPECT_TRUE(on_macros_page);
    EXPECT_FALSE(bar->FindItem(ID_MACRO_FIRST + 1)->IsEnabled());
    EXPECT_FALSE(::Setup.macros[1].IsUsed());

    wxTEST_DIALOG(Command(ID_EDIT_MACROS), AnswerMacros(wxID_OK, &on_macros_page));
    EXPECT_EQ(::Setup.macros[1].name, "Trigger & read");
    EXPECT_EQ(::Setup.macros[1].text, "*TRG;$0A");
    EXPECT_TRUE(bar->FindItem(ID_MACRO_FIRST + 1)->IsEnabled());
    // A single ampersand in a menu label marks a mnemonic and would be stripped here, so seeing it
    // shows that the menu escapes the name.
    EXPECT_EQ(bar->FindItem(ID_MACRO_FIRST + 1)->GetItemLabelText(), "2 Trigger & read");

    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    // Index 4 adds no EOS, so the line feed received is the macro's own $0A: five characters and
    // one byte make the six read.
    ActiveTab().GetSerialPanel()->SetEosIndex(4);
    Command(ID_MACRO_FIRST + 1);
    EXPECT_EQ(pty.Receive(6), "*TRG;\n");

    // The close stores the new slot in the settings file.
    frame->Close(true);
    // The closed window deletes itself while events are pumped, so the pointer is dropped first.
    frame = nullptr;
    PumpEvents();
    // A fresh record is filled from the file, because ::Setup would show only what is in memory.
    SetupRecord read;
    ASSERT_TRUE(LoadSettingsFile(settings_file, read));
    EXPECT_EQ(read.macros[1].text, "*TRG;$0A");
    EXPECT_EQ(read.macros[0].name, "Identify");
}

TEST_F(Frame, MacroTableThatCannotBeReadIsSaidInTheWindow)
{
    // This puts a complete settings file in place, so that the macros table is the one thing wrong
    // with it.
    Store(::Setup);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(settings_file.c_str(), &db), SQLITE_OK);
    // The new table has the right name but no columns for a slot's name and text, so it exists and
    // still cannot be read as macros.
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE macros; CREATE TABLE macros (id integer);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    Start();
    EXPECT_NE(frame->GetMessageText().find("the macros cannot be read"), wxString::npos)
        << frame->GetMessageText();
    // The window still starts, and the slots are shown as empty.
    EXPECT_EQ(frame->GetMenuBar()->FindItem(ID_MACRO_FIRST)->GetItemLabelText(), "1 (empty)");
}

} // namespace
