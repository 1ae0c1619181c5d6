// The port selector against real pseudo-terminals listed in a made-up sysfs tree: the
// probe, ports in use, the stored port, typed names and the progress dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/progdlg.h>

#include "io/serial_port.h"
#include "settings/port_selector.h"
#include "support/pty_pair.h"
#include "support/test_frame.h"
#include "support/test_helpers.h"
#include "port_tree.h"

namespace {

/// Watches progress dialogs being shown and hidden.
class ProgressWatcher : public wxEventFilter {
public:
    ProgressWatcher() { wxEvtHandler::AddFilter(this); }
    ~ProgressWatcher() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_SHOW) {
            if (auto* dialog = dynamic_cast<wxGenericProgressDialog*>(event.GetEventObject())) {
                bool shown = static_cast<wxShowEvent&>(event).IsShown();
                if (shown) {
                    ranges.push_back(dialog->GetRange());
                    titles.push_back(dialog->GetTitle().ToStdString());
                } else {
                    hiddenAt.push_back(dialog->GetValue());
                }
            }
        }
        return Event_Skip;
    }

    std::vector<int> ranges;         ///< maximum of each dialog shown
    std::vector<std::string> titles; ///< title of each dialog shown
    std::vector<int> hiddenAt;       ///< value of each dialog when it was hidden
};

/// Three pseudo-terminals listed as ttyUSB0, ttyUSB1 and ttyACM0, with ttyUSB1 held open by
/// another serial device; and a selector on a frame.
class PortSelectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        usb0 = tree.Add("ttyUSB0", a.path());
        usb1 = tree.Add("ttyUSB1", b.path());
        acm0 = tree.Add("ttyACM0", c.path());
        ASSERT_EQ(holder.Open(usb1.c_str()), PortResult::Ok);
        selector = new wxPortSelector(frame.get(), 10001);
        frame->Show();
        PumpEvents();
    }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> entries;
        for (const wxString& s : selector->GetStrings())
            entries.push_back(s.ToStdString());
        return entries;
    }

    PortTree tree;
    PtyPair a, b, c;
    std::string usb0, usb1, acm0;
    wxSerialPort holder; ///< the program that has ttyUSB1 open
    wxPortSelector* selector = nullptr;
    /// Last, so that its windows go before what they use.
    TestFrame frame{"ports", wxPoint(0, 0), wxSize(400, 200)};
};

} // namespace

TEST_F(PortSelectorTest, SearchListsThePortsThatOpenAndLeavesOutThoseInUse)
{
    ProgressWatcher watcher;
    wxArrayString found = SearchPorts();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], acm0);
    EXPECT_EQ(found[1], usb0);
    // One progress dialog over the three candidates, hidden once it reached the end.
    EXPECT_EQ(watcher.ranges, std::vector<int>{3});
    EXPECT_EQ(watcher.titles, std::vector<std::string>{"Please wait"});
    EXPECT_EQ(watcher.hiddenAt, std::vector<int>{3});

    // The probe closed what it opened...
    wxSerialPort again;
    EXPECT_EQ(again.Open(usb0.c_str()), PortResult::Ok);
    again.Close();
    EXPECT_EQ(again.Open(acm0.c_str()), PortResult::Ok);
    again.Close();
    // ...and left the holder's connection working.
    ASSERT_EQ(holder.IsOpen(), 1);
    b.Send("ping");
    std::string got;
    PollUntil([&] {
        char buf[16];
        int n = holder.Read(buf, sizeof buf);
        if (n > 0)
            got.append(buf, size_t(n));
        return got.size() >= 4;
    });
    EXPECT_EQ(got, "ping");
}

TEST_F(PortSelectorTest, TheStoredPortStaysListedAndSelected)
{
    PtyPair socat; // a pseudo-terminal no scan knows
    char real[4096];
    ASSERT_NE(realpath(a.path().c_str(), real), nullptr);
    const std::string gone = "/dev/ttyUSB_unplugged";
    struct Case {
        std::string stored;
        std::vector<std::string> entries;
        int selection;
        std::string port;
    };
    const Case cases[] = {
        {"", {acm0, usb0}, 0, acm0},                             // nothing stored: the first
        {usb0, {acm0, usb0}, 1, usb0},                           // found by the scan
        {socat.path(), {acm0, usb0, socat.path()}, 2, socat.path()}, // a typed path that opens
        {usb1, {acm0, usb0, usb1 + " (cannot open)"}, 2, usb1},  // in use right now
        {gone, {acm0, usb0, gone + " (missing)"}, 2, gone},      // unplugged right now
        {real, {acm0, real}, 1, real}, // another name of a listed port: listed once, as stored
        // a network port: listed as stored, never probed (that would connect)
        {"rfc2217://127.0.0.1:1", {acm0, usb0, "rfc2217://127.0.0.1:1"}, 2,
         "rfc2217://127.0.0.1:1"},
        {"socket://[::1]:5025", {acm0, usb0, "socket://[::1]:5025"}, 2, "socket://[::1]:5025"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        ProgressWatcher watcher;
        selector->SearchAndSelect(k.stored);
        EXPECT_EQ(Entries(), k.entries);
        EXPECT_EQ(selector->GetSelection(), k.selection);
        EXPECT_EQ(selector->GetPortName(), k.port);
        // The stored port is a candidate of the probe when it exists and no scan found it.
        int candidates = (k.stored == socat.path()) ? 4 : 3;
        EXPECT_EQ(watcher.ranges, std::vector<int>{candidates});
    }
}

TEST_F(PortSelectorTest, AMissingStoredPortIsKeptUntilAnotherIsPicked)
{
    selector->SearchAndSelect("/dev/ttyUSB_unplugged");
    EXPECT_EQ(selector->GetPortName(), "/dev/ttyUSB_unplugged");
    selector->SetSelection(1);
    EXPECT_EQ(selector->GetPortName(), usb0);
}

TEST_F(PortSelectorTest, ATypedPathIsThePort)
{
    selector->SearchAndSelect(usb0);
    const struct {
        const char* typed;
        std::string port;
    } cases[] = {
        {"/tmp/vpty/ttyV0", "/tmp/vpty/ttyV0"},
        {"  /dev/pts/77 \t", "/dev/pts/77"},
        {" rfc2217://bench-pi.local:2001 ", "rfc2217://bench-pi.local:2001"},
        {"", ""},
    };
    for (const auto& k : cases) {
        selector->ChangeValue(k.typed);
        EXPECT_EQ(selector->GetPortName(), k.port) << k.typed;
    }
    // Typing an entry's text is choosing that entry.
    selector->SearchAndSelect("/dev/ttyUSB_unplugged");
    selector->ChangeValue(acm0);
    EXPECT_EQ(selector->GetPortName(), acm0);
    selector->ChangeValue("/dev/ttyUSB_unplugged (missing)");
    EXPECT_EQ(selector->GetPortName(), "/dev/ttyUSB_unplugged");
}

TEST_F(PortSelectorTest, ShowOnlyListsThePortAloneWithoutProbing)
{
    ProgressWatcher watcher;
    selector->SearchAndSelect(usb0);
    selector->ShowOnly(usb1);
    EXPECT_EQ(Entries(), std::vector<std::string>{usb1});
    EXPECT_EQ(selector->GetSelection(), 0);
    EXPECT_EQ(selector->GetPortName(), usb1);
    EXPECT_EQ(watcher.ranges.size(), 1u); // from the search only
    ASSERT_EQ(holder.IsOpen(), 1);
}

TEST(PortSearchTest, NoCandidatesNoDialogAndAnEmptySelector)
{
    PortTree tree; // lists nothing
    ProgressWatcher watcher;
    EXPECT_TRUE(SearchPorts().empty());
    TestFrame frame("ports", wxDefaultPosition, wxDefaultSize);
    auto* selector = new wxPortSelector(frame.get(), 10001);
    selector->SearchAndSelect("");
    EXPECT_EQ(selector->GetCount(), 0u);
    EXPECT_EQ(selector->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(selector->GetPortName(), "");
    EXPECT_TRUE(watcher.ranges.empty());
}
