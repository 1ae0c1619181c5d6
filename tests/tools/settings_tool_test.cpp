// vantri-settings: settings files made and changed from the command line, read back through
// the program's own settings store.

#include "support/test_helpers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "model/settings_store.h"
#include "model/setup.h"

namespace {

// Runs the settings tool as a child process and checks the files it makes or changes.
// `RunSettings` starts the tool with name=value arguments, and the tests load the result with
// `LoadSettingsFile` and `LoadTabSettings`, so both sides must agree on the format. `Sql` goes
// round that store to plant and read a table the store does not know. Most tests run the tool
// twice on one file, since a later run must keep whatever it was not told to change. Each test has
// its own temporary folder.
const char* const settings_bin = TOOLS_DIR "/settings_tool/vantri-settings";

/// Runs `sql` on `file`; the rows it gave, a line each, values separated by '|'.
std::string Sql(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::string rows;
    // sqlite3_open usually gives a handle even when it fails, so it is closed on this path too;
    // closing a null handle does nothing.
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open";
    }
    // Captures nothing, so that it converts to the plain function pointer sqlite3_exec takes; the
    // text reaches it through the `void*` argument instead.
    auto row = [](void* out, int n, char** values, char**) {
        auto* text = static_cast<std::string*>(out);
        // Two rows of two columns come out as "1|a\n2|b\n". A NULL is written as nothing, just
        // like an empty text.
        for (int i = 0; i < n; ++i)
            *text += std::string(i ? "|" : "") + (values[i] ? values[i] : "");
        *text += "\n";
        // Anything but 0 would make SQLite abort the query.
        return 0;
    };
    // On an error the message takes the place of the rows, so a comparison with the expected rows
    // fails and shows why. It belongs to the connection and has to be copied before the close.
    if (sqlite3_exec(db, sql.c_str(), row, &rows, nullptr) != SQLITE_OK)
        rows = sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
}

ProcessResult RunSettings(const std::vector<std::string>& args)
{
    // `RunProcess` leaves argv[0] to its caller, so the program's name goes in front.
    std::vector<std::string> argv{"vantri-settings"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(settings_bin, argv);
}

TEST(SettingsTool, MakesAFileTheProgramReadsAndChangesOnlyWhatItIsTold)
{
    TempDir dir;
    const std::string file = dir.file("demo.db");
    // The space and the apostrophe check that the value survives both the command line, which
    // passes through no shell, and the storing in SQL.
    ProcessResult made = RunSettings({file, "winport=/tmp/some dir/it's a port", "baudrate=9600",
                                      "eos=2", "connect=1", "connpage=1", "adr1=5", "gpibctl=1",
                                      "gpibport=socket://127.0.0.1:1234"});
    ASSERT_EQ(made.exit_code, 0) << made.err;

    SetupRecord loaded;
    LoadReport report;
    ASSERT_TRUE(LoadSettingsFile(file, loaded, &report)) << report.reason;
    EXPECT_TRUE(report.save_allowed);
    EXPECT_EQ(loaded.winport, "/tmp/some dir/it's a port");
    EXPECT_EQ(loaded.serial.baudrate, 9600);
    EXPECT_EQ(loaded.eos, 2);
    EXPECT_TRUE(loaded.connect);
    EXPECT_EQ(loaded.connpage, 1);
    EXPECT_EQ(loaded.gpib.adr1, 5);
    EXPECT_EQ(loaded.gpib.controller, GPIB_CONTROLLER_ADAPTER);
    EXPECT_EQ(loaded.gpib.adapterPort, "socket://127.0.0.1:1234");
    // Everything else has the program's defaults.
    const SetupRecord defaults;
    // Compared with a fresh record and not with fixed values, so the test still holds when a
    // default changes.
    EXPECT_EQ(loaded.term, defaults.term);
    EXPECT_EQ(loaded.serial.parity, defaults.serial.parity);
    EXPECT_EQ(loaded.gpib.timeout, defaults.gpib.timeout);
    EXPECT_EQ(loaded.c[4], defaults.c[4]);
    EXPECT_EQ(loaded.width, 0);

    // A second run changes what it names and keeps the rest.
    ASSERT_EQ(RunSettings({file, "eos=1", "connect=0"}).exit_code, 0);
    SetupRecord again;
    ASSERT_TRUE(LoadSettingsFile(file, again));
    EXPECT_EQ(again.eos, 1);
    EXPECT_FALSE(again.connect);
    // The port with the apostrophe has now been read back and kept by a second run as well.
    EXPECT_EQ(again.winport, loaded.winport);
    EXPECT_EQ(again.serial.baudrate, 9600);
}

TEST(SettingsTool, SetsMacrosTheirIntervalsAndTheChart)
{
    TempDir dir;
    const std::string file = dir.file("demo.db");
    ProcessResult made = RunSettings({file, "macro1=MEAS?", "macro1.every=500", "chart=1",
                                      "chartall=1", "showsent=1", "macro9=*IDN?",
                                      "macro9.name=Who"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    SetupRecord loaded;
    ASSERT_TRUE(LoadSettingsFile(file, loaded));
    // Macros count from 1 on the command line and from 0 in the record: macro1 is `macros[0]`,
    // macro9 is `macros[8]`. The fields are name, text and interval.
    EXPECT_EQ(loaded.macros[0], (Macro{"", "MEAS?", 500}));
    EXPECT_EQ(loaded.macros[8], (Macro{"Who", "*IDN?", 0}));
    EXPECT_TRUE(loaded.chart);
    EXPECT_TRUE(loaded.chartall);
    EXPECT_TRUE(loaded.showsent);
    // macro2 to macro8 were not named and must stay unused.
    for (int i = 1; i < 8; ++i)
        EXPECT_FALSE(loaded.macros[i].IsUsed()) << i;

    // The interval alone changes; the text stays.
    ASSERT_EQ(RunSettings({file, "macro1.every=0", "chart=0", "showsent=0"}).exit_code, 0);
    SetupRecord again;
    ASSERT_TRUE(LoadSettingsFile(file, again));
    EXPECT_EQ(again.macros[0], (Macro{"", "MEAS?", 0}));
    EXPECT_FALSE(again.chart);
    // This run did not name `chartall`, so the 1 from the first run remains.
    EXPECT_TRUE(again.chartall);
    EXPECT_FALSE(again.showsent);
}

TEST(SettingsTool, WritesFurtherTabsAndKeepsThemOnLaterRuns)
{
    TempDir dir;
    const std::string file = dir.file("tabs.db");
    // tab3 comes before tab2 on purpose: the tabs are stored by number, not in the order of the
    // arguments. `tab1.` means the first tab, whose settings are also set without a prefix.
    ProcessResult made = RunSettings({file, "winport=/dev/one", "connect=1", "baudrate=9600",
                                      "tab3.winport=/dev/three", "tab2.winport=/dev/two",
                                      "tab2.connect=1", "tab1.eos=2", "macro1=*IDN?"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    SetupRecord first;
    ASSERT_TRUE(LoadSettingsFile(file, first));
    EXPECT_EQ(first.winport, "/dev/one");
    EXPECT_EQ(first.eos, 2);
    std::vector<SetupRecord> tabs;
    std::string why;
    ASSERT_TRUE(LoadTabSettings(file, first, tabs, &why)) << why;
    // The first tab is not in the list, so tab 2 is `tabs[0]` and tab 3 is `tabs[1]`.
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].winport, "/dev/two");
    EXPECT_TRUE(tabs[0].connect);
    EXPECT_EQ(tabs[1].winport, "/dev/three");
    EXPECT_FALSE(tabs[1].connect); // named for the first time: not connected
    // A new tab starts as the file's first tab was.
    EXPECT_EQ(tabs[1].serial.baudrate, SetupRecord().serial.baudrate);

    // A later run changes one tab and keeps the others; a run without tabs keeps them all.
    ASSERT_EQ(RunSettings({file, "tab3.baudrate=57600"}).exit_code, 0);
    ASSERT_EQ(RunSettings({file, "eos=1"}).exit_code, 0);
    // `first` is loaded again before the tabs because `LoadTabSettings` takes it as input.
    ASSERT_TRUE(LoadSettingsFile(file, first));
    EXPECT_EQ(first.eos, 1);
    ASSERT_TRUE(LoadTabSettings(file, first, tabs, &why)) << why;
    // `tabs` still held two records before the call, so a load that appended would give four.
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].winport, "/dev/two");
    EXPECT_EQ(tabs[1].winport, "/dev/three");
    EXPECT_EQ(tabs[1].serial.baudrate, 57600);
    EXPECT_EQ(tabs[1].macros[0].text, "*IDN?"); // the macros are every tab's
}

TEST(SettingsTool, LeavesAMacroTableItCannotReadAsItIs)
{
    // Another program's macros table (other columns): the tool sets what it is told and
    // writes nothing over that table.
    TempDir dir;
    const std::string file = dir.file("kept.db");
    ASSERT_EQ(RunSettings({file, "baudrate=9600"}).exit_code, 0);
    // Neither statement yields a row, so the empty text also says that no error came up.
    ASSERT_EQ(Sql(file, "DROP TABLE IF EXISTS macros; CREATE TABLE macros (what TEXT); "
                        "INSERT INTO macros VALUES ('theirs');"),
              "");
    ProcessResult run = RunSettings({file, "baudrate=19200"});
    // A macros table of another shape is no reason to fail: the setting asked for is still
    // written.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    SetupRecord first;
    ASSERT_TRUE(LoadSettingsFile(file, first));
    EXPECT_EQ(first.serial.baudrate, 19200);
    EXPECT_EQ(Sql(file, "SELECT * FROM macros;"), "theirs\n");
}

TEST(SettingsTool, RefusesWhatItCannotDoAndLeavesFilesAlone)
{
    TempDir dir;
    const std::string file = dir.file("new.db");
    // Names it does not know, values that are no numbers or have something after the number, a
    // missing '=', and numbers out of range. Macros 0 and 10 lie just outside 1 to 9.
    // `tab2.macro1` is refused although `macro1` is accepted, because the macros are shared by all
    // tabs.
    const std::vector<std::string> bad[] = {
        {file, "baud=9600"}, {file, "baudrate=fast"}, {file, "baudrate"}, {file, "eos=2x"},
        {file, "macro0=X"}, {file, "macro10=X"}, {file, "macro1.when=5"},
        {file, "macro1.every=-1"}, {file, "macro1.every=86400001"}, {file, "macro1.every=soon"},
        {file, "tab0.winport=/dev/x"}, {file, "tab65.winport=/dev/x"}, {file, "tabX.eos=1"},
        {file, "tab2.macro1=*IDN?"}, {file, "tab2.speed=9600"}, {file, "tab2.baudrate=fast"},
    };
    for (const auto& args : bad) {
        ProcessResult r = RunSettings(args);
        // 2 stands for arguments the tool refuses; a file it cannot use gives 1, as checked below.
        EXPECT_EQ(r.exit_code, 2) << args[1];
        EXPECT_NE(r.err, "") << args[1];
        // `ReadFileBytes` gives an empty text for a missing file. All cases share the one path, so
        // each must leave nothing there for the next.
        EXPECT_EQ(ReadFileBytes(file), "") << args[1] << ": a file was made";
    }

    const std::string text = dir.file("notes.db");
    WriteFileBytes(text, "these are not settings\n");
    ProcessResult r = RunSettings({text, "eos=1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err, "");
    // The bytes are compared, since a file that is not a settings database must not be overwritten
    // or turned into one.
    EXPECT_EQ(ReadFileBytes(text), "these are not settings\n");
}

}  // namespace
