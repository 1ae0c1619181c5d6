// The settings dialog as the main window opens it: pages, enabled states, OK and Cancel, and
// the hex view's colours after OK.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include "model/setup.h"
#include "port_tree.h"
#include "settings/logging_page.h"
#include "settings/macros_page.h"
#include "settings/outbar.h"
#include "settings/outbar_dialog.h"
#include "settings/port_selector.h"
#include "settings/settings_dialog.h"
#include "support/pty_pair.h"
#include "support/test_frame.h"
#include "support/test_helpers.h"
#include "views/data_view.h"
#include "views/data_win.h"
#include "widgets/accessible.h"

/// What the test does with the settings dialog while it is "shown"; returns the button.
class ExpectSettings : public wxExpectModalBase<wxOutbarDialog, ExpectSettings> {
public:
    // Takes the test's steps as a function, so that each test can write them in place and capture
    // its own record and flags.
    explicit ExpectSettings(std::function<int(wxOutbarDialog*)> act) : act(std::move(act)) {}

protected:
    // Called in place of the modal loop while wxTEST_DIALOG is active. The returned id is what
    // ShowModal gives its caller, so wxID_OK and wxID_CANCEL act like the buttons.
    int OnInvoked(wxOutbarDialog* dialog) const override { return act(dialog); }

private:
    std::function<int(wxOutbarDialog*)> act;
};

namespace {

/// Every field of the record, written out, so that two records compare field by field.
std::string Dump(const SetupRecord& s)
{
    // The tests compare whole records through this text, so a field left out here could change
    // without any of them failing. The int casts print the small integer fields as numbers; a
    // uint8_t would otherwise come out as a character.
    std::ostringstream out;
    out << s.winport << '|' << s.serial.baudrate << ',' << s.serial.parity << ','
        << int(s.serial.wordlen) << ',' << int(s.serial.stopbits) << ',' << int(s.serial.rtscts)
        << ',' << int(s.serial.xonxoff) << '|' << s.eos << ',' << static_cast<int>(s.term) << '|' << s.gpib.adr1
        << ',' << s.gpib.adr2 << ',' << s.gpib.timeout << ',' << int(s.gpib.eot) << ','
        << int(s.gpib.eosChar) << ',' << int(s.gpib.eosMode) << '|' << s.page << '|'
        << s.logfile << '|' << s.connect << s.refresh << s.viewas << '|' << s.sashpos << ','
        << s.xpos << ',' << s.ypos << ',' << s.width << ',' << s.height << '|' << s.tbtext << '|'
        << s.keepmib;
    // std::hex stays set on the stream, so each rule switches back to decimal; otherwise the macro
    // intervals below would be printed in hex.
    for (ColourRule rule : s.c)
        out << '|' << std::hex << rule << std::dec;
    // The brackets keep empty parts visible, so text in the name and the same text in the macro
    // body give different output.
    for (const Macro& m : s.macros)
        out << "|[" << m.name << "][" << m.text << "][" << m.every << ']';
    return out.str();
}

/// A record with a value other than the default in every field the dialog shows.
SetupRecord Edited()
{
    SetupRecord s;
    s.winport = "/dev/ttyUSB3";
    s.serial.baudrate = 115200;
    s.gpib.adr1 = 7;
    s.gpib.adr2 = 3;
    s.logfile = "capture/run 2.dat";
    s.keepmib = 1024;
    s.c[0] = MakeColourRule(0x30, 0x39, 3, true);
    // A reversed range, 200 down to 100, in a disabled rule: the dialog has to carry it through as
    // it is, without swapping or dropping the bounds.
    s.c[1] = MakeColourRule(200, 100, 5, false);
    s.c[2] = MakeColourRule(0x41, 0x5A, 4, true);
    s.c[3] = MakeColourRule(7, 9, 7, false);
    s.c[4] = MakeColourRule(0x10, 0x7F, 6, true);
    s.macros[0] = {"Identify", "*IDN?"};
    // Quotes, a two-byte UTF-8 character and dollar signs, which must survive the way into the
    // text fields and back.
    s.macros[3] = {"it's \"quoted\" \xC2\xB5", "VOLT 1.5;$FF$$"};
    s.macros[8] = {"", "text without a name", 1500};
    return s;
}

template <typename T>
T* Control(wxOutbarDialog* dialog, int page, int id)
{
    // The search starts at the page and not at the dialog, because the pages reuse the same ids:
    // 10001 exists on the serial, GPIB, logging and colour pages. A missing page or a control of
    // another class gives null.
    wxOutbarPanel* panel = dialog->GetPage(page);
    return panel ? dynamic_cast<T*>(panel->FindWindow(id)) : nullptr;
}

/// Changes something on every page that has controls.
void EditEverything(wxOutbarDialog* dialog)
{
    // The edits go to the logging, colour and macro pages. The two connection pages stay as
    // loaded, so they must store their old values beside the new ones.
    Control<wxTextCtrl>(dialog, 2, 10001)->SetValue("elsewhere.log");
    Control<wxSpinCtrl>(dialog, 2, 10003)->SetValue(2048);
    // Each rule takes four ids, so the check boxes are 10001, 10005, 10009, 10013 and 10017.
    // Toggling, not setting, makes a change whatever the record held.
    for (int id = 10001; id <= 10017; id += 4)
        Control<wxCheckBox>(dialog, 3, id)->SetValue(!Control<wxCheckBox>(dialog, 3, id)->GetValue());
    for (int k = 0; k < 4; ++k) {
        // For rule k the lower bound is 10002 + 4k and the upper bound 10003 + 4k, so k = 2 gives
        // 10010 and 10011. One bound is typed in decimal and the other in hex (0x0B is 11), which
        // makes the range 99..11, reversed on purpose.
        Control<wxTextCtrl>(dialog, 3, 10002 + 4 * k)->SetValue("99");
        Control<wxTextCtrl>(dialog, 3, 10003 + 4 * k)->SetValue("0x0B");
        Control<wxChoice>(dialog, 3, 10004 + 4 * k)->SetSelection(2);
    }
    Control<wxChoice>(dialog, 3, 10018)->SetSelection(1);
    Control<wxTextCtrl>(dialog, kMacrosPage, MacroNameId(0))->SetValue("Reset");
    Control<wxTextCtrl>(dialog, kMacrosPage, MacroTextId(0))->SetValue("*RST");
    Control<wxTextCtrl>(dialog, kMacrosPage, MacroTextId(4))->SetValue("$1B@");
    Control<wxSpinCtrl>(dialog, kMacrosPage, MacroEveryId(4))->SetValue(250);
    // Macro 8 is emptied in all three fields. In the record from Edited() it has a text and an
    // interval, so this covers removing a macro.
    Control<wxSpinCtrl>(dialog, kMacrosPage, MacroEveryId(8))->SetValue(0);
    Control<wxTextCtrl>(dialog, kMacrosPage, MacroNameId(8))->SetValue("");
    Control<wxTextCtrl>(dialog, kMacrosPage, MacroTextId(8))->SetValue("");
}

} // namespace

TEST(SettingsDialogTest, OpensOnTheFirstPageWithBarPageAndHeadlineAgreeing)
{
    SetupRecord record;
    // Set at the end of the steps, so the test fails if the dialog was never shown or the steps
    // did not run through.
    bool checked = false;
    wxTEST_DIALOG(ShowSettingsDialog(nullptr, &record, true, true),
                  ExpectSettings([&](wxOutbarDialog* dialog) -> int {
                      EXPECT_EQ(dialog->GetTitle(), "Settings Dialog");
                      EXPECT_EQ(dialog->GetPageCount(), 5);
                      const char* const labels[] = {"RS232 Settings", "GPIB Settings",
                                                    "Logging", "Colors", "Macros"};
                      for (int i = 0; i < 5; ++i) {
                          wxWindow* item = dialog->GetBar()->FindWindow(6000 + i);
                          if (!item) {
                              // ADD_FAILURE and continue stand in for an ASSERT, which returns
                              // without a value and so can't be used in a function that returns
                              // int.
                              ADD_FAILURE() << "no bar item " << i;
                              continue;
                          }
                          EXPECT_EQ(item->GetName(), labels[i]);
                          EXPECT_EQ(dialog->GetPage(i)->IsShown(), i == 0) << i;
                      }
                      EXPECT_EQ(dialog->GetCurrentPage(), 0);
                      // The bar's selection, the visible page and the headline are checked
                      // separately, since each could go out of step with the others.
                      EXPECT_EQ(dialog->GetBar()->GetSelected()->GetName(), "RS232 Settings");
                      EXPECT_EQ(dialog->GetHeadline()->GetLabel(), "RS232 Connection Settings");
                      EXPECT_NE(Control<wxTextCtrl>(dialog, 2, 10001), nullptr);
                      EXPECT_NE(Control<wxChoice>(dialog, 3, 10018), nullptr);
                      checked = true;
                      return wxID_CANCEL;
                  }));
    EXPECT_TRUE(checked);
}

TEST(SettingsDialogTest, EveryPageFitsThePageAreaAndNoLabelIsClipped)
{
  // Also with the notes on the greyed pages.
  for (bool connected : {false, true}) {
    SCOPED_TRACE(connected ? "connected" : "not connected");
    SetupRecord record;
    // While connected both flags are false, which greys the serial and the GPIB page and puts a
    // note on each; those notes take room that the layout must have.
    wxTEST_DIALOG(ShowSettingsDialog(nullptr, &record, !connected, !connected),
                  ExpectSettings([&](wxOutbarDialog* dialog) -> int {
                      wxSize area = dialog->GetPanel()->GetSize();
                      for (int i = 0; i < dialog->GetPageCount(); ++i) {
                          wxOutbarPanel* page = dialog->GetPage(i);
                          EXPECT_EQ(page->GetPosition(), wxPoint(0, 0));
                          EXPECT_LE(page->GetSize().x, area.x) << "page " << i;
                          EXPECT_LE(page->GetSize().y, area.y) << "page " << i;
                          for (wxWindow* child : page->GetChildren()) {
                              wxRect r = child->GetRect();
                              // A child's rectangle is relative to its page, so it is compared
                              // with a rectangle of the page's size at the origin, not with the
                              // page's own position.
                              EXPECT_TRUE(wxRect(page->GetSize()).Contains(r))
                                  << "page " << i << ": " << child->GetLabel();
                              // Other controls only have to lie inside the page; the text
                              // measurement applies to labels.
                              if (!dynamic_cast<wxStaticText*>(child))
                                  continue;
                              // Measured apart from the label, in the label's own font.
                              wxScreenDC screen;
                              screen.SetFont(child->GetFont());
                              wxSize text = screen.GetTextExtent(child->GetLabel());
                              EXPECT_GE(r.width, text.x) << child->GetLabel();
                              EXPECT_GE(r.height, text.y) << child->GetLabel();
                          }
                      }
                      return wxID_CANCEL;
                  }));
  }
}

TEST(SettingsDialogTest, ConnectionPagesAreEnabledOnlyWhenTheyCanBeUsed)
{
    struct Case {
        bool enableSerial, gpibPresent, serialPage, gpibPage;
        const char* serialNote; ///< what the page says about its greyed controls
        const char* gpibNote;
    };
    // With the serial side locked, the GPIB page is disabled even when a board is present. The
    // last case shows which note wins when both reasons hold: the one about disconnecting.
    const Case cases[] = {
        {true, true, true, true, "", ""},
        {true, false, true, false, "", "No GPIB board was found at start"},
        {false, true, false, false, "Disconnect to change the port", "Disconnect to change the port"},
        {false, false, false, false, "Disconnect to change the port", "Disconnect to change the port"},
    };
    // A page without a note window gives an empty string, the same as a note with no text, so ""
    // in the table covers both.
    auto note = [](wxWindow* page) {
        wxWindow* label = wxWindow::FindWindowByName("note", page);
        return label ? label->GetLabel() : wxString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enableSerial << c.gpibPresent);
        SetupRecord record;
        wxTEST_DIALOG(ShowSettingsDialog(nullptr, &record, c.enableSerial, c.gpibPresent),
                      ExpectSettings([&](wxOutbarDialog* dialog) -> int {
                          EXPECT_EQ(dialog->GetPage(0)->IsEnabled(), c.serialPage);
                          EXPECT_EQ(dialog->GetPage(1)->IsEnabled(), c.gpibPage);
                          EXPECT_EQ(note(dialog->GetPage(0)), c.serialNote);
                          EXPECT_EQ(note(dialog->GetPage(1)), c.gpibNote);
                          EXPECT_EQ(note(dialog->GetPage(2)), "");
                          EXPECT_TRUE(dialog->GetPage(2)->IsEnabled());
                          EXPECT_TRUE(dialog->GetPage(3)->IsEnabled());
                          // Asks a control inside the page, because it would also count as
                          // disabled if a parent above it were.
                          EXPECT_TRUE(Control<wxTextCtrl>(dialog, 2, 10001)->IsEnabled());
                          return wxID_OK;
                      }));
    }
}

TEST(SettingsDialogTest, PagesShowTheRecord)
{
    SetupRecord record = Edited();
    wxTEST_DIALOG(ShowSettingsDialog(nullptr, &record, true, true),
                  ExpectSettings([&](wxOutbarDialog* dialog) -> int {
                      EXPECT_EQ(Control<wxTextCtrl>(dialog, 2, 10001)->GetValue(),
                                "capture/run 2.dat");
                      EXPECT_TRUE(Control<wxCheckBox>(dialog, 3, 10001)->GetValue());
                      EXPECT_EQ(Control<wxTextCtrl>(dialog, 3, 10002)->GetValue(), "0x30");
                      // Id 10007 is the upper bound of the second rule (10003 + 4). Its value 100
                      // is shown in hex as 0x64, and below the reversed lower bound it still
                      // appears unchanged.
                      EXPECT_EQ(Control<wxTextCtrl>(dialog, 3, 10007)->GetValue(), "0x64");
                      // The colour choice of rule k is 10004 + 4k, so 10012 belongs to the third
                      // rule, and its selection is the colour number given to MakeColourRule.
                      EXPECT_EQ(Control<wxChoice>(dialog, 3, 10012)->GetSelection(), 4);
                      EXPECT_TRUE(Control<wxCheckBox>(dialog, 3, 10017)->GetValue());
                      EXPECT_EQ(Control<wxChoice>(dialog, 3, 10018)->GetSelection(), 6);
                      // Decoded explicitly as UTF-8; a conversion from a plain char string would
                      // depend on the locale.
                      EXPECT_EQ(Control<wxTextCtrl>(dialog, kMacrosPage, MacroNameId(3))
                                    ->GetValue(),
                                wxString::FromUTF8("it's \"quoted\" \xC2\xB5"));
                      EXPECT_EQ(Control<wxTextCtrl>(dialog, kMacrosPage, MacroTextId(3))
                                    ->GetValue(),
                                "VOLT 1.5;$FF$$");
                      EXPECT_EQ(Control<wxTextCtrl>(dialog, kMacrosPage, MacroNameId(8))
                                    ->GetValue(),
                                "");
                      EXPECT_EQ(Control<wxTextCtrl>(dialog, kMacrosPage, MacroTextId(1))
                                    ->GetValue(),
                                "");
                      EXPECT_EQ(Control<wxSpinCtrl>(dialog, kMacrosPage, MacroEveryId(8))
                                    ->GetValue(),
                                1500);
                      EXPECT_EQ(Control<wxSpinCtrl>(dialog, kMacrosPage, MacroEveryId(0))
                                    ->GetValue(),
                                0);
                      return wxID_CANCEL;
                  }));
}

TEST(SettingsDialogTest, MacroFieldsAreNamedForScreenReaders)
{
    SetupRecord record;
    // The last argument picks the page to open on; the calls that leave it out start on page 0.
    wxTEST_DIALOG(ShowSettingsDialog(nullptr, &record, true, true, kMacrosPage),
                  ExpectSettings([&](wxOutbarDialog* dialog) -> int {
                      EXPECT_EQ(dialog->GetCurrentPage(), kMacrosPage);
                      EXPECT_EQ(dialog->GetHeadline()->GetLabel(),
                                "Macros sent with Ctrl+1 to Ctrl+9");
                      for (int i = 0; i < kMacroCount; ++i) {
                          // Macros are indexed from 0 but named from 1, matching the keys: index 0
                          // is "Macro 1", sent with Ctrl+1.
                          const wxString n = wxString::Format("Macro %d ", i + 1);
                          EXPECT_EQ(GetAccessibleName(Control<wxTextCtrl>(
                                        dialog, kMacrosPage, MacroNameId(i))),
                                    n + "name");
                          EXPECT_EQ(GetAccessibleName(Control<wxTextCtrl>(
                                        dialog, kMacrosPage, MacroTextId(i))),
                                    n + "text");
                          EXPECT_EQ(GetAccessibleName(Control<wxSpinCtrl>(
                                        dialog, kMacrosPage, MacroEveryId(i))),
                                    n + "every");
                      }
                      return wxID_CANCEL;
                  }));
}

TEST(SettingsDialogTest, MacroIntervalsShowTheirLargestValueWhole)
{
    SetupRecord record;
    wxTEST_DIALOG(ShowSettingsDialog(nullptr, &record, true, true, kMacrosPage),
                  ExpectSettings([&](wxOutbarDialog* dialog) -> int {
                      const wxString largest = wxString::Format("%d", kMacroEveryMax);
                      for (int i = 0; i < kMacroCount; ++i) {
                          auto* every = Control<wxSpinCtrl>(dialog, kMacrosPage, MacroEveryId(i));
                          // The largest allowed interval is the widest number the field must show,
                          // so a width that fits it fits the smaller ones too.
                          every->SetValue(kMacroEveryMax);
                          // As wide as the toolkit needs for it, its arrows included.
                          const int needed = std::max(every->GetSizeFromText(largest).x,
                                                      every->GetBestSize().x);
                          EXPECT_GE(every->GetSize().x, needed) << "macro " << i + 1;
                      }
                      return wxID_CANCEL;
                  }));
}

TEST(SettingsDialogTest, CancelAfterEditingLeavesTheRecordAsItWas)
{
    const SetupRecord records[] = {SetupRecord(), Edited()};
    for (const SetupRecord& original : records) {
        SetupRecord record = original;
        // Starts as the opposite of the expected result, so the check below fails if the call
        // never assigns it.
        bool result = true;
        wxTEST_DIALOG(result = ShowSettingsDialog(nullptr, &record, true, true),
                      ExpectSettings([&](wxOutbarDialog* dialog) -> int {
                          // The edits change the controls alone. The record must stay untouched
                          // both while they are made and when the dialog closes with Cancel.
                          EditEverything(dialog);
                          return wxID_CANCEL;
                      }));
        EXPECT_FALSE(result);
        EXPECT_EQ(Dump(record), Dump(original));
    }
}

TEST(SettingsDialogTest, OkWithoutEditsWritesTheSameValuesBack)
{
    const SetupRecord records[] = {SetupRecord(), Edited()};
    for (const SetupRecord& original : records) {
        // With a connection open the serial page is disabled, with none it is enabled, and storing
        // takes different paths in the port box. In both the edited record's port must come back
        // without any "(missing)" suffix.
        for (bool open : {false, true}) {
            SetupRecord record = original;
            bool result = false;
            wxTEST_DIALOG(result = ShowSettingsDialog(nullptr, &record, !open, true),
                          ExpectSettings([](wxOutbarDialog*) -> int { return wxID_OK; }));
            EXPECT_TRUE(result);
            EXPECT_EQ(Dump(record), Dump(original));
        }
    }
}

TEST(SettingsDialogTest, OkStoresTheEditsOfEveryPage)
{
    SetupRecord record = Edited();
    // A copy of the starting record, so whatever is not overwritten below, such as macro 3 and the
    // port, is expected to stay as it was.
    SetupRecord expected = record;
    expected.logfile = "elsewhere.log";
    expected.keepmib = 2048;
    // Each enabled bit toggled, ranges 99..11, colour 2; the Rest range stays, colour 1.
    expected.c[0] = MakeColourRule(99, 11, 2, false);
    expected.c[1] = MakeColourRule(99, 11, 2, true);
    expected.c[2] = MakeColourRule(99, 11, 2, false);
    expected.c[3] = MakeColourRule(99, 11, 2, true);
    // The edits give the last rule no range, so it keeps 0x10..0x7F while its enabled bit goes
    // from true to false and its colour from 6 to 1.
    expected.c[4] = MakeColourRule(0x10, 0x7F, 1, false);
    expected.macros[0] = {"Reset", "*RST"};
    expected.macros[4] = {"", "$1B@", 250};
    // With name and text cleared and the interval at 0, the macro must equal a default one and
    // keep nothing of its old 1500.
    expected.macros[8] = Macro();
    bool result = false;
    wxTEST_DIALOG(result = ShowSettingsDialog(nullptr, &record, true, true),
                  ExpectSettings([](wxOutbarDialog* dialog) -> int {
                      EditEverything(dialog);
                      return wxID_OK;
                  }));
    EXPECT_TRUE(result);
    EXPECT_EQ(Dump(record), Dump(expected));
}

TEST(SettingsDialogTest, AnEmptyLogFieldStoresAnEmptyName)
{
    SetupRecord record;
    wxTEST_DIALOG(ShowSettingsDialog(nullptr, &record, true, true),
                  ExpectSettings([](wxOutbarDialog* dialog) -> int {
                      EXPECT_EQ(Control<wxTextCtrl>(dialog, 2, 10001)->GetValue(), "log.dat");
                      // The field starts with the default name, so this shows that an emptied
                      // field is stored as empty and is not filled with the default again.
                      Control<wxTextCtrl>(dialog, 2, 10001)->Clear();
                      return wxID_OK;
                  }));
    EXPECT_EQ(record.logfile, "");
}

TEST(SettingsDialogTest, TheHexViewDrawsTheNewColoursAfterOk)
{
    SetupRecord record;
    record.c[4] = MakeColourRule(0x00, 0x50, 0, false); // a Rest range that is not 0..255
    TestFrame frame("view", wxPoint(0, 0), wxSize(900, 300));
    // The test hands the rules to the view here and nowhere else; after OK it just asks for a
    // refresh and expects the new colours.
    auto* view = new wxDView(frame.get(), wxID_ANY, wxDefaultPosition, wxDefaultSize, record.c, 0);
    frame->Show();
    PumpEvents();
    view->SetViewMode(1);
    // The bytes fall on different outcomes of the rules set below: one in rule 1 alone, one in
    // both rule 1 and rule 3, one at the upper end of rule 3, one in the Rest range and two beyond
    // it.
    const unsigned char bytes[] = {0x30, 0x35, 0x41, 0x45, 0x7F, 0x96};
    view->AppendData(bytes, sizeof bytes);
    view->RefreshView();

    wxDataWin* win = view->GetDataWin();
    auto cells = [&] {
        // Reads the view's own bitmap and not the screen, so the result doesn't depend on what
        // covers the window.
        wxImage img = win->GetBacking().ConvertToImage();
        std::vector<wxColour> inks;
        int w = win->GetCellWidth(), h = win->GetCharSize().y;
        for (int i = 0; i < int(sizeof bytes); ++i) {
            // The most strongly inked pixel of the cell.
            int best = -1;
            wxColour ink(255, 255, 255);
            for (int y = 0; y < h && y < img.GetHeight(); ++y)
                for (int x = 4 + i * w; x < 4 + (i + 1) * w && x < img.GetWidth(); ++x) {
                    // Cell i covers the pixels from 4 + i * w up to 4 + (i + 1) * w; with a width
                    // of 20, byte 2 lies at 44 to 63. The limits on the image size stop the reads
                    // at its edge.
                    int r = img.GetRed(x, y), g = img.GetGreen(x, y), b = img.GetBlue(x, y);
                    // The score is the distance from white, from 0 to 765 for black. Smoothed
                    // glyph edges are mixed with the background, so the highest score lies nearest
                    // to the true text colour.
                    if (3 * 255 - r - g - b > best) {
                        best = 3 * 255 - r - g - b;
                        ink.Set(r, g, b);
                    }
                }
            inks.push_back(ink);
        }
        return inks;
    };
    // Adds up the differences of the three channels and allows less than 40, since smoothing may
    // keep a thin glyph from reaching the full colour. A negative palette index stands for black,
    // the colour of bytes that match no rule.
    auto near = [](const wxColour& a, int palette) {
        wxColour b = palette < 0 ? wxColour(0, 0, 0)
                                 : wxColour(RulePalette[palette].red, RulePalette[palette].green,
                                            RulePalette[palette].blue);
        return std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) +
                   std::abs(a.Blue() - b.Blue()) < 40;
    };
    // Taken before the dialog opens, so the colours found later can't have been there from the
    // start.
    for (const wxColour& ink : cells())
        EXPECT_TRUE(near(ink, -1)) << "all black before";

    bool result = false;
    wxTEST_DIALOG(result = ShowSettingsDialog(frame.get(), &record, true, true),
                  ExpectSettings([](wxOutbarDialog* dialog) -> int {
                      // Rule 1: 30..39 green; rule 2 reversed (colours nothing); rule 3
                      // 35..41 blue, overlapping rule 1 on 35..39; Rest grey.
                      Control<wxCheckBox>(dialog, 3, 10001)->SetValue(true);
                      Control<wxTextCtrl>(dialog, 3, 10002)->SetValue("0x30");
                      // The trailing h marks hex. Read as decimal, 39 would be 0x27 and the range
                      // 0x30..0x27 reversed, and byte 0x30 would not turn green.
                      Control<wxTextCtrl>(dialog, 3, 10003)->SetValue("39h");
                      Control<wxChoice>(dialog, 3, 10004)->SetSelection(3);
                      Control<wxCheckBox>(dialog, 3, 10005)->SetValue(true);
                      // 0x7F is 127 and 0x96 is 150, both between 100 and 200. If the reversed
                      // bounds were swapped, these two bytes would take colour 5 and not stay
                      // black.
                      Control<wxTextCtrl>(dialog, 3, 10006)->SetValue("200");
                      Control<wxTextCtrl>(dialog, 3, 10007)->SetValue("100");
                      Control<wxChoice>(dialog, 3, 10008)->SetSelection(5);
                      Control<wxCheckBox>(dialog, 3, 10009)->SetValue(true);
                      // This range starts inside rule 1, so byte 0x35 matches both rules and shows
                      // that the earlier one decides.
                      Control<wxTextCtrl>(dialog, 3, 10010)->SetValue("0x35");
                      Control<wxTextCtrl>(dialog, 3, 10011)->SetValue("0x41");
                      Control<wxChoice>(dialog, 3, 10012)->SetSelection(4);
                      Control<wxCheckBox>(dialog, 3, 10017)->SetValue(true);
                      Control<wxChoice>(dialog, 3, 10018)->SetSelection(6);
                      return wxID_OK;
                  }));
    // Without OK there are no new rules to look for, so the pixel checks would only add noise.
    ASSERT_TRUE(result);
    view->RefreshView();
    std::vector<wxColour> after = cells();
    // 30 green, 35 green (rule 1 wins), 41 blue, 45 grey (Rest), 7F and 96 outside the
    // Rest range kept at 00..50: black.
    const int expected[] = {3, 3, 4, 6, -1, -1};
    // The index ties the three lists together: byte i, its drawn colour and its expected palette
    // entry, where -1 means black.
    for (int i = 0; i < int(sizeof bytes); ++i)
        EXPECT_TRUE(near(after[i], expected[i]))
            << "byte " << i << " drawn " << after[i].GetAsString(wxC2S_HTML_SYNTAX);
    // Enabling the Rest rule and choosing its colour must leave the bounds alone, even though they
    // differ from 0..255.
    EXPECT_EQ(record.c[4], MakeColourRule(0x00, 0x50, 6, true));
}

TEST(SettingsDialogTest, WithAConnectionOpenTheDisabledPagesStoreWhatTheyShow)
{
    PortTree tree;
    PtyPair pty;
    tree.Add("ttyUSB0", pty.path()); // free, but not to be probed while connected
    SetupRecord record = Edited();
    record.winport = "/dev/ttyUSB3";
    record.serial.parity = 3; // mark: not offered, kept
    record.gpib.timeout = 17;
    record.gpib.eosMode = 0x15;
    record.gpib.eosChar = 10;
    SetupRecord expected = record;
    // 0x15 is binary 10101. The lowest bit is lost and the other two stay, giving 10100 or 0x14.
    // This is the one field where the record is expected to change.
    expected.gpib.eosMode = 0x14; // the page holds only the three EOS bits
    // The GPIB board is present here, so the page's disabled controls come from the open
    // connection and not from missing hardware.
    wxTEST_DIALOG(ShowSettingsDialog(nullptr, &record, false, true),
                  ExpectSettings([](wxOutbarDialog* dialog) -> int {
                      auto* port = Control<wxPortSelector>(dialog, 0, 10001);
                      EXPECT_FALSE(port->IsEnabled());
                      // ttyUSB0 is in the tree too; a single entry shows that the disabled page
                      // lists the stored port and does not search.
                      EXPECT_EQ(port->GetCount(), 1u);
                      EXPECT_EQ(port->GetValue(), "/dev/ttyUSB3");
                      EXPECT_FALSE(Control<wxSpinCtrl>(dialog, 1, 10001)->IsEnabled());
                      // The record's timeout is an index and not a number of seconds: 17 selects
                      // the entry "1000s".
                      EXPECT_EQ(Control<wxChoice>(dialog, 1, 10002)->GetStringSelection(),
                                "1000s");
                      EXPECT_EQ(Control<wxTextCtrl>(dialog, 1, 10007)->GetValue(), "10");
                      return wxID_OK;
                  }));
    // Covers the fields not looked at in the dialog, above all parity 3, which has no entry in the
    // choice and must still come back.
    EXPECT_EQ(Dump(record), Dump(expected));
}

TEST(SettingsDialogTest, ThePortPickedOnTheSerialPageIsStored)
{
    PortTree tree;
    PtyPair first, second;
    std::string usb0 = tree.Add("ttyUSB0", first.path());
    std::string usb1 = tree.Add("ttyUSB1", second.path());
    SetupRecord record;
    // The second port is stored and the first is picked later, so leaving the selection alone
    // would fail the test.
    record.winport = usb1;
    wxTEST_DIALOG(ShowSettingsDialog(nullptr, &record, true, true),
                  ExpectSettings([&](wxOutbarDialog* dialog) -> int {
                      auto* port = Control<wxPortSelector>(dialog, 0, 10001);
                      EXPECT_TRUE(port->IsEnabled());
                      EXPECT_EQ(port->GetCount(), 2u);
                      EXPECT_EQ(port->GetValue(), usb1);
                      // Entry 0 is ttyUSB0, so the ports are listed in the order of their names
                      // here.
                      port->SetSelection(0);
                      Control<wxChoice>(dialog, 0, 10002)->SetStringSelection("115200");
                      return wxID_OK;
                  }));
    // The record gets the name that the tree returned, not the path of the pseudo-terminal behind
    // it.
    EXPECT_EQ(record.winport, usb0);
    EXPECT_EQ(record.serial.Text(), "8N1 115200");
}

TEST(LoggingPageTest, BrowseFillsTheFieldWithTheChosenFile)
{
    TestFrame frame("log", wxPoint(0, 0), wxSize(500, 200));
    auto* page = new logging(frame.get(), wxID_ANY);
    frame->Show();
    PumpEvents();
    SetupRecord record;
    page->LoadSettings(record);
    auto* text = dynamic_cast<wxTextCtrl*>(page->FindWindow(10001));
    wxWindow* browse = page->FindWindow(10002);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->GetLabel(), "Browse");
    EXPECT_EQ(text->GetValue(), "log.dat");

    // Sends the click straight to the button's handler, with no mouse or focus needed. As a
    // command event it travels on to the parent, so the page can handle it too.
    auto press = [&] {
        wxCommandEvent click(wxEVT_BUTTON, 10002);
        click.SetEventObject(browse);
        browse->GetEventHandler()->ProcessEvent(click);
    };
    const std::string chosen = "/tmp/chosen/run.dat";
    std::vector<wxString> offered;
    // The chooser below captures this by reference, so changing it between two presses changes
    // what the next one returns.
    wxString answer = chosen;
    // The chooser is a global, so the old one is put back after the presses. The checks in between
    // are EXPECTs, which don't leave the test early and skip that step.
    LogFileChooser saved = log_file_chooser;
    // Takes the place of the file dialog, which would wait for a user. It gets the page as its
    // parent and the field's present text, and returns the chosen path or an empty string for a
    // cancelled dialog.
    log_file_chooser = [&](wxWindow* parent, const wxString& current) {
        EXPECT_EQ(parent, page);
        offered.push_back(current);
        return answer;
    };
    press();
    EXPECT_EQ(text->GetValue(), chosen);
    answer.clear(); // cancelled
    press();
    // An empty answer means no choice was made, so the field must keep its text and not be
    // cleared.
    EXPECT_EQ(text->GetValue(), chosen);
    log_file_chooser = saved;
    // Checked before the elements are read, since indexing past the end would be undefined.
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], "log.dat");
    // The second press offers the path from the first. Nothing was stored in between, so the page
    // takes it from the field and not from the record.
    EXPECT_EQ(offered[1], chosen);

    EXPECT_TRUE(page->StoreSettings(record));
    EXPECT_EQ(record.logfile, chosen);
}
