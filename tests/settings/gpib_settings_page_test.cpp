// The GPIB settings page: address, timeout names, the EOI and EOS bits, the EOS byte text,
// values the controls cannot show, and the secondary address left alone.
#include <gtest/gtest.h>

#include <string>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "model/setup.h"
#include "settings/gpib_page.h"
#include "support/test_frame.h"
#include "support/test_helpers.h"

namespace {

// Drives a live settings page through its controls. Apart from the check of the freshly created
// state, the tests fill a SetupRecord, pass it to LoadSettings, look at or change the controls,
// and compare what StoreSettings writes back. The fixture builds a new page on a new frame for
// each test, and small accessors find the controls by window id, so the ids are part of what is
// tested. One page may serve several records in a row, which means a load has to replace what the
// previous record left in the controls.
class GpibPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The frame is the page's parent and deletes it, so this raw pointer needs no cleanup and
        // is valid only while the frame lives.
        page = new gpib(frame.get(), wxID_ANY);
        frame->Show();
        PumpEvents();
    }

    // The cast gives null both when no window has the id and when the control is of another type.
    // ControlsAsCreated asserts on that; the other tests dereference the results of these
    // accessors directly.
    wxSpinCtrl* Address() { return dynamic_cast<wxSpinCtrl*>(page->FindWindow(10001)); }
    wxChoice* Timeout() { return dynamic_cast<wxChoice*>(page->FindWindow(10002)); }
    wxCheckBox* Check(int id) { return dynamic_cast<wxCheckBox*>(page->FindWindow(id)); }
    wxTextCtrl* EosText() { return dynamic_cast<wxTextCtrl*>(page->FindWindow(10007)); }

    gpib* page = nullptr;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"gpib", wxPoint(0, 0), wxSize(500, 400)};
};

} // namespace

TEST_F(GpibPageTest, ControlsAsCreated)
{
    ASSERT_NE(Address(), nullptr);
    EXPECT_EQ(Address()->GetMin(), 1);
    EXPECT_EQ(Address()->GetMax(), 31);
    EXPECT_EQ(Address()->GetValue(), 1);
    ASSERT_NE(Timeout(), nullptr);
    // Asserted rather than expected, because the reads below go up to index 17, the last of 18
    // entries, and must not run past the list.
    ASSERT_EQ(Timeout()->GetCount(), 18u);
    EXPECT_EQ(Timeout()->GetString(0), "None");
    EXPECT_EQ(Timeout()->GetString(12), "3s");
    EXPECT_EQ(Timeout()->GetString(17), "1000s");
    for (int id = 10003; id <= 10006; ++id) {
        ASSERT_NE(Check(id), nullptr) << id;
        EXPECT_FALSE(Check(id)->GetValue()) << id;
    }
    ASSERT_NE(EosText(), nullptr);
    EXPECT_EQ(EosText()->GetValue(), "");
}

TEST_F(GpibPageTest, EosModeBitsAreTickedAndStoredAsExactlyTheThree)
{
    // Only 0x04, 0x08 and 0x10 have a box. So 0x15 (0x10 + 0x04 + 0x01) comes back as 0x14, and
    // 0xE3, which contains none of the three, comes back as 0x00.
    const struct {
        uint8_t stored;
        bool read, write, eightBit;
        uint8_t back;
    } cases[] = {
        {0x00, false, false, false, 0x00}, {0x04, true, false, false, 0x04},
        {0x08, false, true, false, 0x08},  {0x10, false, false, true, 0x10},
        {0x14, true, false, true, 0x14},   {0x15, true, false, true, 0x14},
        {0x1C, true, true, true, 0x1C},    {0xE3, false, false, false, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stored));
        SetupRecord record;
        // Boxes ticked by an earlier load are cleared by this one.
        for (int id = 10004; id <= 10006; ++id)
            Check(id)->SetValue(true);
        record.gpib.eosMode = c.stored;
        page->LoadSettings(record);
        EXPECT_EQ(Check(10004)->GetValue(), c.read);
        EXPECT_EQ(Check(10005)->GetValue(), c.write);
        EXPECT_EQ(Check(10006)->GetValue(), c.eightBit);
        // The record still holds the loaded byte here, so a surplus bit such as the 0x01 of 0x15
        // has to be dropped by the store and not carried over.
        page->StoreSettings(record);
        EXPECT_EQ(int(record.gpib.eosMode), int(c.back));
    }
}

TEST_F(GpibPageTest, EosByteIsTheFieldReadAsADecimalNumber)
{
    SetupRecord record;
    record.gpib.eosChar = 10;
    page->LoadSettings(record);
    EXPECT_EQ(EosText()->GetValue(), "10");
    // Leading blanks and a sign are accepted, and reading stops at the first character that is no
    // digit: "12abc" gives 12, "0x0A" gives 0. Text without a number gives 0. Larger values keep
    // their low eight bits: 266 - 256 = 10, and -1 becomes 255.
    const struct {
        const char* text;
        int stored;
    } cases[] = {
        {"10", 10}, {"13", 13}, {"0x0A", 0}, {"266", 10}, {"-1", 255}, {"", 0},
        {"abc", 0}, {"  42", 42}, {"+7", 7}, {"12abc", 12}, {"255", 255}, {"256", 0},
    };
    for (const auto& c : cases) {
        EosText()->ChangeValue(c.text);
        // No row expects 99, so a store that skipped the field would be noticed, above all in the
        // rows that expect 0.
        record.gpib.eosChar = 99;
        page->StoreSettings(record);
        EXPECT_EQ(int(record.gpib.eosChar), c.stored) << '"' << c.text << '"';
    }
}

TEST_F(GpibPageTest, TimeoutIsTheEntryIndex)
{
    SetupRecord record;
    record.gpib.timeout = 12;
    page->LoadSettings(record);
    EXPECT_EQ(Timeout()->GetStringSelection(), "3s");
    page->StoreSettings(record);
    EXPECT_EQ(record.gpib.timeout, 12);
    // Selecting from code sends no event, so the store has to read the control itself to see the
    // change.
    Timeout()->SetStringSelection("1000s");
    page->StoreSettings(record);
    EXPECT_EQ(record.gpib.timeout, 17);
    Timeout()->SetStringSelection("None");
    page->StoreSettings(record);
    EXPECT_EQ(record.gpib.timeout, 0);
}

TEST_F(GpibPageTest, ValuesTheControlsCannotShowAreKeptUntilChanged)
{
    // The address control spans 1 to 31, so 0 and -5 show as 1 and 40 shows as 31. The timeout
    // list has indices 0 to 17, so 18, -1 and 100 leave nothing selected.
    const struct {
        int adr1, timeout;
        int shownAddress, shownTimeout;
    } cases[] = {
        {0, 18, 1, wxNOT_FOUND},
        {40, -1, 31, wxNOT_FOUND},
        {-5, 100, 1, wxNOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adr1 << " " << c.timeout);
        SetupRecord record;
        record.gpib.adr1 = c.adr1;
        record.gpib.timeout = c.timeout;
        // From the second row on, the controls still hold the 5 and 3 set at the end of the row
        // before; the load must replace them and treat the result as unchanged.
        page->LoadSettings(record);
        EXPECT_EQ(Address()->GetValue(), c.shownAddress);
        EXPECT_EQ(Timeout()->GetSelection(), c.shownTimeout);
        // A store that merely copied the controls would turn address 40 into 31 and timeout 18
        // into wxNOT_FOUND, altering a record nobody edited.
        page->StoreSettings(record);
        EXPECT_EQ(record.gpib.adr1, c.adr1);
        EXPECT_EQ(record.gpib.timeout, c.timeout);
        // Changed by the user: the controls' values are stored.
        Address()->SetValue(5);
        Timeout()->SetSelection(3);
        page->StoreSettings(record);
        EXPECT_EQ(record.gpib.adr1, 5);
        EXPECT_EQ(record.gpib.timeout, 3);
    }
}

TEST_F(GpibPageTest, StoreWritesEveryFieldButTheSecondaryAddress)
{
    SetupRecord record;
    record.gpib.adr1 = 22;
    // The test touches no control for this field; 96 must survive because the store writes into
    // the given record and leaves this one alone.
    record.gpib.adr2 = 96;
    record.gpib.timeout = 9;
    record.gpib.eot = 0;
    record.gpib.eosChar = 13;
    record.gpib.eosMode = 0x08;
    page->LoadSettings(record);
    EXPECT_EQ(Address()->GetValue(), 22);
    EXPECT_FALSE(Check(10003)->GetValue());
    Address()->SetValue(3);
    Timeout()->SetSelection(13);
    Check(10003)->SetValue(true);
    // Swapping the two ticks takes the mode from 0x08 to 0x04, which shows that an unticked bit is
    // cleared as well as a new one set.
    Check(10004)->SetValue(true);
    Check(10005)->SetValue(false);
    EosText()->ChangeValue("10");
    page->StoreSettings(record);
    EXPECT_EQ(record.gpib.adr1, 3);
    EXPECT_EQ(record.gpib.adr2, 96);
    EXPECT_EQ(record.gpib.timeout, 13);
    EXPECT_EQ(record.gpib.eot, 1);
    EXPECT_EQ(record.gpib.eosMode, 0x04);
    EXPECT_EQ(record.gpib.eosChar, 10);
    // The text joins the new address 3, the untouched 96 and the name of timeout index 13.
    EXPECT_EQ(record.gpib.Text(), "Adr: (3,96) to:10s");
}

TEST_F(GpibPageTest, ControllerAndAdapterPort)
{
    auto* controller = dynamic_cast<wxChoice*>(page->FindWindow(ID_GPIB_CONTROLLER));
    auto* port = dynamic_cast<wxComboBox*>(page->FindWindow(ID_GPIB_ADAPTER_PORT));
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(controller->GetCount(), 2u);
    EXPECT_EQ(controller->GetString(0), "GPIB library");
    EXPECT_EQ(controller->GetString(1), "Adapter (++ commands)");
    EXPECT_EQ(controller->GetSelection(), 0);

    // The library in use: the stored adapter port is shown, nothing is searched.
    SetupRecord r;
    r.gpib.controller = GPIB_CONTROLLER_LIBRARY;
    r.gpib.adapterPort = "/dev/ttyUSB7";
    page->LoadSettings(r);
    EXPECT_EQ(controller->GetSelection(), 0);
    EXPECT_EQ(port->GetValue(), "/dev/ttyUSB7");
    // Stores go into copies, so r keeps the loaded values as the starting point for the second
    // half.
    SetupRecord kept = r;
    page->StoreSettings(kept);
    EXPECT_EQ(kept.gpib.controller, GPIB_CONTROLLER_LIBRARY);
    EXPECT_EQ(kept.gpib.adapterPort, "/dev/ttyUSB7");

    // The user picks the adapter and types a network adapter's address.
    controller->SetSelection(1);
    // The two leading blanks and the trailing one must be gone from the stored port.
    port->SetValue("  socket://192.168.1.50:1234 ");
    SetupRecord chosen = r;
    page->StoreSettings(chosen);
    EXPECT_EQ(chosen.gpib.controller, GPIB_CONTROLLER_ADAPTER);
    EXPECT_EQ(chosen.gpib.adapterPort, "socket://192.168.1.50:1234");
}
