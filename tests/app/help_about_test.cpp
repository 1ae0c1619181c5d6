// The window title, the manual's text and the About text.
#include <string>

#include <functional>

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/weakref.h>

#include "app/about_box.h"
#include "app/help_window.h"
#include "app/message_text.h"
#include "model/setup.h"
#include "support/test_helpers.h"

namespace {

TEST(WindowTitle, SaysWhereTheWindowIsConnected)
{
    const wxString dash = wxString::FromUTF8(" \u2014 ");
    // Only the port and the speed are set below, so the 8N1 in the first title comes from a fresh
    // record's word length, parity and stop bits.
    SetupRecord s;
    s.winport = "/dev/ttyUSB0";
    s.serial.baudrate = 115200;
    EXPECT_EQ(WindowTitle("vantri 0.5.8", s, true), "vantri 0.5.8" + dash + "/dev/ttyUSB0 115200 8N1");
    EXPECT_EQ(WindowTitle("vantri 0.5.8", s, false), "vantri 0.5.8" + dash + "not connected");
    // The title puts word length first, then parity as a letter, then stop bits: 7, parity 2 and 2
    // read as 7E2.
    s.serial.parity = 2;
    s.serial.wordlen = 7;
    s.serial.stopbits = 2;
    EXPECT_EQ(WindowTitle("v", s, true), "v" + dash + "/dev/ttyUSB0 115200 7E2");
    s.winport = "rfc2217://bench-pi:2001"; // the line settings travel with the port
    EXPECT_EQ(WindowTitle("v", s, true), "v" + dash + "rfc2217://bench-pi:2001 115200 7E2");
    s.winport = "socket://10.0.0.5:5025"; // a byte stream has none
    EXPECT_EQ(WindowTitle("v", s, true), "v" + dash + "socket://10.0.0.5:5025");
    // The record still holds the socket address and the 7E2 settings, so it is the page number
    // that picks the GPIB wording, not an empty port.
    s.page = 1;
    s.gpib.adr1 = 7;
    EXPECT_EQ(WindowTitle("v", s, true), "v" + dash + "GPIB 0, address 7");
    EXPECT_EQ(WindowTitle("v", s, false), "v" + dash + "not connected");
}

TEST(Manual, OverstrikesBecomePlainText)
{
    // Bold is a letter, a backspace and the same letter again; underlining is an underscore, a
    // backspace and the letter. The character after the backspace is the one kept, so both forms
    // come out as plain words.
    EXPECT_EQ(PlainText("N\bNA\bAM\bME\bE x"), "NAME x");
    EXPECT_EQ(PlainText("_\bf_\bi_\bl_\be"), "file");
    // A backspace with nothing before it has no character to take away and is dropped itself.
    EXPECT_EQ(PlainText("\bplain"), "plain");
}

TEST(Manual, TheFormattedPageFirstThenTheReadmeThenANote)
{
    TempDir dir;
    // The build tree: the compressed page beside the program.
    const std::string program = std::string(VANTRI_BIN);
    // ManualText reports through this string which file the text came from, and leaves it empty
    // when it used none.
    std::string source;
    const ManualPlaces places = ManualPlacesFor(program);
    ASSERT_FALSE(places.pages.empty());
    const std::string page = places.pages[0];
    ASSERT_FALSE(ReadFileBytes(page).empty()) << page << " is not built";

    // Formatting the page relies on the man program, so what comes of the page is checked only
    // where man can be run.
    const bool have_man = access("/usr/bin/man", X_OK) == 0;
    std::string text = ManualText(places, &source);
    if (have_man) {
        EXPECT_EQ(source, page);
        EXPECT_NE(text.find("NAME"), std::string::npos) << text.substr(0, 200);
        EXPECT_NE(text.find("Ctrl+Q"), std::string::npos);
        EXPECT_EQ(text.find('\b'), std::string::npos);
        EXPECT_EQ(text.find(".TH"), std::string::npos); // formatted, not the source
    }

    // No page: the first README that is there.
    WriteFileBytes(dir.file("README.md"), "# vantri\nread me\n");
    // The first list holds pages, the second READMEs. The page and the first README do not exist,
    // so the search has to go through both lists to reach the last entry.
    ManualPlaces readme_only{{dir.file("missing.1.gz")}, {dir.file("nope.md"), dir.file("README.md")}};
    EXPECT_EQ(ManualText(readme_only, &source), "# vantri\nread me\n");
    EXPECT_EQ(source, dir.file("README.md"));

    // A page that gives no text (an empty file) is passed over.
    WriteFileBytes(dir.file("empty.1.gz"), "");
    readme_only.pages = {dir.file("empty.1.gz")};
    EXPECT_EQ(ManualText(readme_only, &source), "# vantri\nread me\n");

    // Nothing at all: a note that says where the manual is.
    ManualPlaces none{{dir.file("a")}, {dir.file("b")}};
    // The string still names the README from the calls before, so finding it empty afterwards
    // shows that ManualText clears it.
    text = ManualText(none, &source);
    EXPECT_TRUE(source.empty());
    EXPECT_NE(text.find("man vantri"), std::string::npos);
}

TEST(About, NamesVersionSettingsFileGpibLibraryAndLicence)
{
    wxString text = AboutText("/home/ann/lab.db", true, "libgpib.so.0");
    // The line break straight after the version makes sure that nothing else stands on the first
    // line.
    EXPECT_TRUE(text.StartsWith("vantri " VANTRI_VERSION "\n")) << text;
    EXPECT_NE(text.Find("Settings file: /home/ann/lab.db\n"), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find("GPIB library: libgpib.so.0\n"), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find("Licence: "), wxNOT_FOUND) << text;
    // An empty library name has two meanings, told apart by the flag: true says the search found
    // nothing, false that there was no search.
    EXPECT_NE(AboutText("/x.db", true, "").Find("GPIB library: none found"), wxNOT_FOUND);
    EXPECT_NE(AboutText("/x.db", false, "").Find("GPIB library: not looked for (started with -x)"),
              wxNOT_FOUND);
}

TEST(About, TheSettingsFileIsShownWithItsFullPath)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The expected paths are built from the current directory, so the test holds wherever it is
    // started. A leading "./" disappears from the result, and an absolute path stays as it is.
    EXPECT_EQ(FullPath("vantri.db"), std::string(cwd) + "/vantri.db");
    EXPECT_EQ(FullPath("./sub/lab.db"), std::string(cwd) + "/sub/lab.db");
    EXPECT_EQ(FullPath("/etc/lab.db"), "/etc/lab.db");
    // An empty name stays empty and does not turn into the current directory.
    EXPECT_EQ(FullPath(""), "");
}

TEST(HelpAndAbout, EscClosesHelpAndReturnOrEscClosesAbout)
{
    struct Case {
        const char* name;
        // A function and not a ready window, so that each window is created only when its case
        // runs and no two cases are open together.
        std::function<wxWindow*()> open;
        int key;
        bool closes;
    };
    const Case cases[] = {
        {"help, Esc", [] { return new HelpWindow(nullptr, "manual"); }, WXK_ESCAPE, true},
        {"help, Return", [] { return new HelpWindow(nullptr, "manual"); }, WXK_RETURN, false},
        {"help, a", [] { return new HelpWindow(nullptr, "manual"); }, 'A', false},
        {"about, Return", [] { return new AboutBox(nullptr, "about"); }, WXK_RETURN, true},
        {"about, keypad Enter", [] { return new AboutBox(nullptr, "about"); }, WXK_NUMPAD_ENTER, true},
        {"about, Esc", [] { return new AboutBox(nullptr, "about"); }, WXK_ESCAPE, true},
        {"about, a", [] { return new AboutBox(nullptr, "about"); }, 'A', false},
    };
    for (const Case& c : cases) {
        wxWindow* opened = c.open();
        // The weak reference turns null when the window is deleted, which is how the close is
        // noticed. The plain pointer may dangle once the key has been handled, so the code after
        // that uses only the reference.
        wxWeakRef<wxWindow> window(opened);
        opened->Show();
        PumpEvents();
        // The key as the window sees it first, whichever of its controls has the keyboard.
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = c.key;
        key.SetEventObject(opened);
        opened->GetEventHandler()->ProcessEvent(key);
        // A closing key gets up to 3 seconds, and the wait ends as soon as the window is gone. For
        // the other keys the full 200 ms pass, giving a wrong close time to show itself.
        PumpUntil([&] { return !window; }, c.closes ? 3000 : 200);
        EXPECT_EQ(c.closes, !window) << c.name;
        // Windows that rightly stayed open are removed here, and the events pumped next let a
        // deferred deletion finish before the next case.
        if (window)
            window->Destroy();
        PumpEvents();
    }
}

} // namespace
