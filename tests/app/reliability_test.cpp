// What the main window says when the settings cannot be saved, about long names, and the
// texts it builds for that.
#include <csignal>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <wx/infobar.h>

#include "app/frame_fixture.h"
#include "app/message_text.h"

namespace {

/// Notes when a window is destroyed.
class WindowWatch {
public:
    // The flag is shared between the watch and the handler bound to the window, so it can still be
    // asked after the window, with its handlers, is gone, and the handler can still write to it if
    // the watch goes first.
    explicit WindowWatch(wxWindow* window) : destroyed(std::make_shared<bool>(false))
    {
        auto flag = destroyed;
        window->Bind(wxEVT_DESTROY, [window, flag](wxWindowDestroyEvent& event) {
            // Destroy events of child windows propagate up to their parents, so a button going
            // away would reach this handler too. Only the event about the watched window itself
            // counts.
            if (event.GetEventObject() == window)
                *flag = true;
            // Skip passes the event on, so that the window's other handlers for its destruction
            // still run.
            event.Skip();
        });
    }
    bool IsDestroyed() const { return *destroyed; }

private:
    std::shared_ptr<bool> destroyed;
};

TEST(MessageText, LongNamesKeepTheirStartAndEnd)
{
    EXPECT_EQ(ShortName("/dev/ttyUSB0"), "/dev/ttyUSB0");
    // A name of exactly the limit must come back whole; the cut starts one character later.
    const std::string exact(message_name_length, 'p');
    EXPECT_EQ(ShortName(exact), wxString(exact));
    // 5 + 5000 + 3 = 5008 characters: far over the limit, with a start and an end that can be told
    // from the middle.
    const std::string huge = "/dev/" + std::string(5000, 'x') + "END";
    const wxString shown = ShortName(huge);
    EXPECT_LE(shown.length(), message_name_length);
    EXPECT_TRUE(shown.StartsWith("/dev/xx")) << shown;
    EXPECT_TRUE(shown.EndsWith("xxEND")) << shown;
    // The cut is marked by one ellipsis character, which counts towards the limit checked above.
    EXPECT_NE(shown.Find(wxString::FromUTF8("\xE2\x80\xA6")), wxNOT_FOUND);
    // Bytes that are not UTF-8 are shown, not dropped.
    EXPECT_EQ(ShortName("/dev/caf\xE9"), wxString::FromUTF8("/dev/caf\xC3\xA9"));
}

TEST(MessageText, ByteCountsAreGroupedInThousands)
{
    // The cases sit on both sides of the first separator (999 and 1,000), and -1234 shows that the
    // minus sign is not counted as a digit when grouping.
    const struct {
        long long n;
        const char* text;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {12345, "12,345"},
                 {400000000, "400,000,000"}, {-1234, "-1,234"}};
    for (const auto& c : cases)
        EXPECT_EQ(ByteCount(c.n), c.text) << c.n;
}

TEST(MessageText, TheStartSaysOnceWhyTheSettingsWillNotBeSaved)
{
    // A fresh report, with nothing set, stands for a clean load and gives an empty text.
    LoadReport fine;
    EXPECT_EQ(SettingsProblemText("vantri.db", true, fine), "");

    // Without a reason the text has the short form, which speaks of saving alone and not of
    // defaults.
    LoadReport folder;
    folder.save_allowed = false;
    folder.folder_not_writable = true;
    EXPECT_EQ(SettingsProblemText("/etc/vantri/vantri.db", true, folder),
              "Settings will not be saved: /etc/vantri/vantri.db (folder not writable)");

    // Only a reason is set here and saving stays allowed, so the text ends with the defaults.
    LoadReport missing;
    missing.reason = "the table has no column sashpos";
    EXPECT_EQ(SettingsProblemText("a.db", false, missing),
              "Settings file a.db: the table has no column sashpos; the defaults are used for "
              "what could not be read");
    // With both problems the same text gets a further clause after a semicolon, one message
    // instead of two.
    missing.save_allowed = false;
    missing.folder_not_writable = true;
    EXPECT_EQ(SettingsProblemText("a.db", false, missing),
              "Settings file a.db: the table has no column sashpos; the defaults are used for "
              "what could not be read; settings will not be saved (folder not writable)");

    // Saving is refused but the folder flag is unset, so the clause about saving comes without the
    // part in brackets.
    LoadReport hostile;
    hostile.save_allowed = false;
    hostile.reason = "the settings in the file are not a plain table";
    EXPECT_EQ(SettingsProblemText("a.db", false, hostile),
              "Settings file a.db: the settings in the file are not a plain table; the defaults "
              "are used for what could not be read; settings will not be saved");
}

TEST_F(Frame, ASaveThatFailsAtCloseIsSaidInTheWindowBeforeItGoes)
{
    Store(::Setup);
    Start();
    // Another program holds the file longer than the save waits for it.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(settings_file.c_str(), &holder), SQLITE_OK);
    // An exclusive transaction keeps the lock until the ROLLBACK below, so the save at the close
    // cannot get at the file however often it retries.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    LogCollector log;
    WindowWatch gone(frame);
    // Close returns true since the close is not vetoed, yet the window is still there: it stays to
    // show the message. The next two checks tell these two states apart.
    EXPECT_TRUE(frame->Close());
    EXPECT_TRUE(frame->IsClosing());
    EXPECT_FALSE(gone.IsDestroyed());
    const wxString said = "The settings could not be saved to " + settings_file +
                          ": the file is locked by another program";
    EXPECT_EQ(frame->GetMessageText(), said);
    EXPECT_NE(log.Text().find(said.ToStdString()), std::string::npos);
    // The window takes no more commands meanwhile, and goes by itself.
    EXPECT_FALSE(ActiveTab().GetConsole()->IsEnabled());
    // Returns as soon as the window is gone; the 20 s are only the most the test will wait.
    EXPECT_TRUE(PumpUntil([&] { return gone.IsDestroyed(); }, 20000));
    // The window has been destroyed, so the fixture's pointer is cleared before anything can use
    // it again.
    frame = nullptr;
    sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
}

TEST_F(Frame, ATabTableThatRefusesTheRowsCostsOnlyTheTabsAtTheClose)
{
    Store(::Setup);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(settings_file.c_str(), &db), SQLITE_OK);
    // CHECK (0) is false for whatever is inserted, so the table can be created but takes no row.
    // The setup table beside it still works, which lets the tabs fail on their own.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE tabs (position integer, CHECK (0));", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    Start();
    frame->AddTab();
    // Changed after the file was stored, and read back from the file at the end to show that the
    // first tab's settings were written at the close.
    frame->GetTab(0).GetSerialPanel()->SetInputMode(InputMode::Raw);
    WindowWatch gone(frame);
    EXPECT_TRUE(frame->Close());
    EXPECT_EQ(frame->GetMessageText(), "The settings could not be saved to " +
                                           ShortName(settings_file) +
                                           ": the tabs were refused (CHECK constraint failed: 0)");
    EXPECT_TRUE(PumpUntil([&] { return gone.IsDestroyed(); }, 20000));
    frame = nullptr;
    // The first tab's settings were saved all the same.
    SetupRecord first;
    ASSERT_TRUE(LoadSettingsFile(settings_file, first));
    EXPECT_EQ(first.term, InputMode::Raw);
}

TEST_F(Frame, ASecondCloseWhileTheFailedSaveIsSaidEndsTheWindowAtOnce)
{
    Store(::Setup);
    Start();
    ASSERT_EQ(std::remove(settings_file.c_str()), 0); // the save fails: the file is gone
    WindowWatch gone(frame);
    EXPECT_TRUE(frame->Close());
    EXPECT_EQ(frame->GetMessageText(),
              "The settings could not be saved to " + settings_file + ": the file does not exist");
    // The first Close left the window up with its message; this one cuts that time short.
    EXPECT_TRUE(frame->Close());
    // Pumping once is enough here, unlike the other tests, which allow up to 20 s for the message
    // to be shown.
    PumpEvents();
    EXPECT_TRUE(gone.IsDestroyed());
    frame = nullptr;
}

TEST_F(Frame, AVeryLongPortNameIsShortenedInTheMessageLineAndWholeInTheLog)
{
    std::string name = dir.path(); // about 3,000 characters, in folders of legal length
    // Each round adds a slash and 199 letters, 200 characters, so 15 rounds add 3,000. Folder
    // names stay under 255 bytes and the path under 4,096, so the open fails for a missing file
    // and not for a name that is too long.
    for (int i = 0; i < 15; ++i)
        name += "/" + std::string(199, static_cast<char>('a' + i));
    ::Setup.winport = name;
    ::Setup.connect = true;
    LogCollector log;
    Start();
    const wxString shown = frame->GetMessageText();
    EXPECT_TRUE(shown.StartsWith("Cannot open ")) << shown;
    // The words around the name take 12 + 27 = 39 characters, which leaves at most 160 for the
    // name.
    EXPECT_LT(shown.length(), 200u);
    EXPECT_TRUE(shown.EndsWith(": No such file or directory")) << shown;
    EXPECT_NE(log.Text().find("Cannot open " + name + ": No such file or directory"),
              std::string::npos);
    // The window keeps to the screen.
    EXPECT_LE(frame->GetSize().x, 1280);
}

/// Files this process writes cannot grow past `bytes`, as on a full disk.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so an object of this class should live only around
    // the writes that are meant to fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process. Once ignored, the write returns the error EFBIG,
        // whose text is "File too large".
        old_handler = signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit now = old;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without special rights.
        now.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, so no write can meet it after the signal has its old handler
        // again.
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, old_handler);
    }

private:
    rlimit old;
    sighandler_t old_handler;
};

TEST_F(Frame, ASaveThatCannotFinishLeavesTheOldFileAsItWas)
{
    Start();
    // 2,500 bytes cannot fit under the limit of 1,000 set below, and they differ from the old file
    // in both letter and length, so a partly written or truncated file would show.
    std::string data(2500, 'd');
    ActiveTab().GetView()->AppendData(data.data(), data.size());
    const std::string path = dir.file("results.dat");
    const std::string old_contents(2000, 'o');
    WriteFileBytes(path, old_contents);
    {
        // Lives only in this block: the checks and the save after it run with the old limit.
        FileSizeLimit full(1000);
        EXPECT_EQ(ActiveTab().GetFileCommands().SaveOutput(path), -3);
        EXPECT_EQ(ActiveTab().GetFileCommands().SaveWithTimestamps(path), -3);
    }
    // Compared inside EXPECT_TRUE so that a failure does not print thousands of characters.
    EXPECT_TRUE(ReadFileBytes(path) == old_contents);
    EXPECT_EQ(frame->GetMessageText(),
              "Saving to " + path + " failed: File too large; nothing was saved");
    // With room the same save replaces the file whole.
    EXPECT_EQ(ActiveTab().GetFileCommands().SaveOutput(path), 0);
    // Exactly the 2,500 new bytes, with nothing of the old contents left.
    EXPECT_TRUE(ReadFileBytes(path) == data);
}

} // namespace
