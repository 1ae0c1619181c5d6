// The serial settings page: loading and storing the line settings, values the page does not
// offer, the port when the page is enabled or disabled.
#include <gtest/gtest.h>

#include <string>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>

#include "model/setup.h"
#include "port_tree.h"
#include "settings/port_selector.h"
#include "settings/rs232_page.h"
#include "support/pty_pair.h"
#include "support/test_frame.h"
#include "support/test_helpers.h"

namespace {

/// A serial page on a frame, scanning a made-up tree with one pseudo-terminal as ttyUSB0.
class Rs232PageTest : public testing::Test {
protected:
    // The device joins the tree before the page is built, so whatever search the page makes can
    // already find it.
    void SetUp() override
    {
        usb0 = tree.Add("ttyUSB0", pty.path());
        // The frame destroys its child windows, so the fixture holds a plain pointer and must not
        // delete the page itself.
        page = new rs232(frame.get(), wxID_ANY);
        frame->Show();
        PumpEvents();
    }

    // A missing id or a control of another class gives null. This also returns the baud rate box,
    // which relies on wxComboBox deriving from wxChoice, as it does in wxGTK.
    wxChoice* Choice(int id) { return dynamic_cast<wxChoice*>(page->FindWindow(id)); }
    wxCheckBox* Check(int id) { return dynamic_cast<wxCheckBox*>(page->FindWindow(id)); }
    wxPortSelector* Port() { return dynamic_cast<wxPortSelector*>(page->FindWindow(10001)); }
    wxComboBox* Baudrate() { return dynamic_cast<wxComboBox*>(page->FindWindow(10002)); }
    std::string Shown(int id)
    {
        if (id == 10002) // the baud rate is a text of its own
            return Baudrate()->GetValue().empty() ? "<none>" : Baudrate()->GetValue().ToStdString();
        wxChoice* choice = Choice(id);
        return choice->GetSelection() == wxNOT_FOUND ? "<none>"
                                                     : choice->GetStringSelection().ToStdString();
    }

    PortTree tree;
    PtyPair pty;
    std::string usb0;
    rs232* page = nullptr;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"serial", wxPoint(0, 0), wxSize(500, 400)};
};

} // namespace

TEST_F(Rs232PageTest, ControlsAndTheirEntries)
{
    ASSERT_NE(Port(), nullptr);
    EXPECT_EQ(Port()->GetId(), 10001);
    // The lists are compared as vectors, so the order of the entries counts as well as their text.
    const struct {
        int id;
        std::vector<std::string> entries;
    } choices[] = {
        {10002, {"921600", "460800", "230400", "115200", "57600", "38400", "19200", "9600",
                 "4800", "2400", "1200", "600", "300", "150"}},
        {10003, {"8", "7", "6", "5"}},
        {10004, {"None", "Odd", "Even"}},
        {10005, {"1", "2"}},
    };
    for (const auto& c : choices) {
        // Leaves the test at once, because the loop below would go through a null pointer.
        ASSERT_NE(Choice(c.id), nullptr) << c.id;
        std::vector<std::string> got;
        for (const wxString& s : Choice(c.id)->GetStrings())
            got.push_back(s.ToStdString());
        EXPECT_EQ(got, c.entries) << c.id;
    }
    EXPECT_NE(Check(10006), nullptr);
    EXPECT_NE(Check(10007), nullptr);
}

TEST_F(Rs232PageTest, LoadShowsAndStoreGivesBackTheLineSettings)
{
    // Stored values, what the choices show, and what storing them without an edit gives.
    struct Case {
        // Plain ints, so that the table can also hold values such as -1 that no choice offers; the
        // loop narrows the word length and stop bits for the record.
        int baudrate, wordlen, parity, stopbits;
        const char *baudText, *wordText, *parityText, *stopText;
        int baudOut, wordOut, parityOut, stopOut;
    };
    const Case cases[] = {
        {19200, 8, 0, 1, "19200", "8", "None", "1", 19200, 8, 0, 1},
        {115200, 7, 2, 2, "115200", "7", "Even", "2", 115200, 7, 2, 2},
        {921600, 5, 1, 1, "921600", "5", "Odd", "1", 921600, 5, 1, 1},
        {150, 6, 0, 2, "150", "6", "None", "2", 150, 6, 0, 2},
        // Not offered: no selection, and the stored value stays; a free rate is shown as typed.
        {12345, 9, 3, 3, "12345", "<none>", "<none>", "<none>", 12345, 9, 3, 3},
        {0, 4, 4, 0, "<none>", "<none>", "<none>", "<none>", 0, 4, 4, 0},
        {49, 8, 0, 1, "<none>", "8", "None", "1", 49, 8, 0, 1},
        // A parity the device has no letter for is never handed on.
        {9600, 8, 7, 1, "9600", "8", "<none>", "1", 9600, 8, 0, 1},
        {9600, 8, -1, 1, "9600", "8", "<none>", "1", 9600, 8, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baudrate << " " << c.wordlen << " " << c.parity
                                        << " " << c.stopbits);
        SetupRecord record;
        record.serial.baudrate = c.baudrate;
        record.serial.wordlen = uint8_t(c.wordlen);
        record.serial.parity = c.parity;
        record.serial.stopbits = uint8_t(c.stopbits);
        // The same record is loaded and then stored into. Parity 3 has no entry and comes back as
        // 3, while parity 7 comes back as 0, so an empty choice alone doesn't tell which of the
        // two happens.
        page->LoadSettings(record);
        EXPECT_EQ(Shown(10002), c.baudText);
        EXPECT_EQ(Shown(10003), c.wordText);
        EXPECT_EQ(Shown(10004), c.parityText);
        EXPECT_EQ(Shown(10005), c.stopText);
        EXPECT_TRUE(page->StoreSettings(record));
        EXPECT_EQ(record.serial.baudrate, c.baudOut);
        EXPECT_EQ(record.serial.wordlen, c.wordOut);
        EXPECT_EQ(record.serial.parity, c.parityOut);
        EXPECT_EQ(record.serial.stopbits, c.stopOut);
    }
}

TEST_F(Rs232PageTest, ATypedBaudRateIsTakenWhenItIsOneAndRefusedWithTheReasonOtherwise)
{
    ASSERT_NE(Baudrate(), nullptr);
    const struct {
        const char* typed;
        int stored;          ///< the record's rate after storing (9600 before)
        const char* reason;  ///< shown on the page, empty for good input
    } cases[] = {
        {"250000", 250000, ""},
        {" 31250 ", 31250, ""},
        {"74880", 74880, ""},
        {"115200", 115200, ""},
        {"12000000", 12000000, ""},
        {"", 9600, ""}, // empty keeps the stored rate
        {"0x3D090", 9600, "The baud rate takes digits only"},
        {"fast", 9600, "The baud rate takes digits only"},
        {"-9600", 9600, "The baud rate takes digits only"},
        {"49", 9600, "The baud rate must lie between 50 and 12000000"},
        {"20000000", 9600, "The baud rate must lie between 50 and 12000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SetupRecord record;
        record.serial.baudrate = 9600;
        page->LoadSettings(record);
        // The page is shared by all cases, so this also shows that loading removed the refusal
        // left by the case before.
        EXPECT_TRUE(page->CheckInput());
        // SetValue sends a text event, which ChangeValue would not, and the check while typing
        // depends on it.
        Baudrate()->SetValue(c.typed); // as typed: the page checks while typing
        PumpEvents();
        EXPECT_EQ(page->GetProblem().ToStdString(), c.reason);
        // An empty field passes the check, just like a good rate; what sets it apart is that the
        // stored 9600 stays.
        EXPECT_EQ(page->CheckInput(), std::string(c.reason).empty());
        wxWindow* shown = page->FindWindow("problem");
        ASSERT_NE(shown, nullptr);
        // The label stays visible with an empty text when there is nothing to report.
        EXPECT_TRUE(shown->IsShown());
        wxString label = shown->GetLabel();
        label.Replace("\n", " "); // wrapped to the page
        EXPECT_EQ(label.ToStdString(), c.reason);
        // Storing returns true even for refused text and leaves the rate alone: "49" keeps 9600.
        // Whether the input is good has to be asked from CheckInput.
        EXPECT_TRUE(page->StoreSettings(record));
        EXPECT_EQ(record.serial.baudrate, c.stored);
    }
    // Loading again clears the reason.
    SetupRecord record;
    // The last case, 20000000, left a range message on the page, so an empty reason here comes
    // from loading. 19200 is the rate of a default record.
    page->LoadSettings(record);
    EXPECT_EQ(page->GetProblem(), "");
    EXPECT_EQ(Shown(10002), "19200");
}

TEST_F(Rs232PageTest, EditsAreStored)
{
    SetupRecord record;
    record.serial.baudrate = 12345; // not offered
    record.serial.parity = 4;
    record.serial.rtscts = 1;
    // The record starts with a rate and a parity that are not offered and with rtscts set, so each
    // edit below changes what the page holds.
    page->LoadSettings(record);
    EXPECT_TRUE(Check(10006)->GetValue());
    EXPECT_FALSE(Check(10007)->GetValue());
    Choice(10002)->SetStringSelection("115200");
    Choice(10003)->SetStringSelection("7");
    Choice(10004)->SetStringSelection("Odd");
    Choice(10005)->SetStringSelection("2");
    Check(10006)->SetValue(false);
    Check(10007)->SetValue(true);
    page->StoreSettings(record);
    // The text is word length, parity letter and stop bits, then the rate: 7, Odd and 2 give
    // "7O2".
    EXPECT_EQ(record.serial.Text(), "7O2 115200");
    EXPECT_EQ(record.serial.rtscts, 0);
    EXPECT_EQ(record.serial.xonxoff, 1);
}

TEST_F(Rs232PageTest, EnabledPageSearchesAndSelectsTheStoredPort)
{
    // An empty stored port selects the one found. A stored port that is not found is still shown,
    // with a suffix that must not reach the record.
    const struct {
        std::string stored, shown, port;
    } cases[] = {
        {"", usb0, usb0},
        {usb0, usb0, usb0},
        {"/dev/ttyUSB3", "/dev/ttyUSB3 (missing)", "/dev/ttyUSB3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SetupRecord record;
        record.winport = c.stored;
        page->LoadSettings(record);
        EXPECT_EQ(Port()->GetValue(), c.shown);
        // Replaces the loaded name, so the expected port can only come from what the page stores.
        record.winport = "overwritten";
        page->StoreSettings(record);
        EXPECT_EQ(record.winport, c.port);
    }
    // A path typed over the selection is stored as typed.
    Port()->ChangeValue("/tmp/vpty/ttyV1");
    SetupRecord record;
    // The record is new, so the typed path can't be left over from an earlier load.
    page->StoreSettings(record);
    EXPECT_EQ(record.winport, "/tmp/vpty/ttyV1");
}

TEST_F(Rs232PageTest, DisabledPageShowsTheStoredPortAloneAndStoresWhatItShows)
{
    SetupRecord record;
    record.winport = "/dev/ttyUSB3";
    record.serial.baudrate = 57600;
    record.serial.parity = 1;
    record.serial.xonxoff = 1;
    // Disabled before loading, because loading behaves differently then: an enabled page would
    // search and show this port with the "(missing)" suffix.
    page->Enable(false);
    page->LoadSettings(record);
    EXPECT_FALSE(Port()->IsEnabled());
    // The choice itself was never disabled; wxWidgets reports a child as disabled while its parent
    // is.
    EXPECT_FALSE(Choice(10002)->IsEnabled());
    // ttyUSB0 is in the tree as well, so a count of one shows that found ports are not listed
    // here.
    EXPECT_EQ(Port()->GetCount(), 1u);
    EXPECT_EQ(Port()->GetString(0), "/dev/ttyUSB3");
    EXPECT_EQ(Port()->GetSelection(), 0);
    SetupRecord stored;
    // Stored into a new record, so the values must come from the disabled controls and not from
    // the loaded record.
    page->StoreSettings(stored);
    EXPECT_EQ(stored.winport, "/dev/ttyUSB3");
    EXPECT_EQ(stored.serial.baudrate, 57600);
    EXPECT_EQ(stored.serial.parity, 1);
    EXPECT_EQ(stored.serial.xonxoff, 1);
}
