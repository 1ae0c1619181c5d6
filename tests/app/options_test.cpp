/*
 * Checks the command line at three levels: next_option() letter by letter, apply_options() by the
 * state it leaves, and the built program run as a child process. The scanner keeps its place and
 * its results in globals, so a scan has to begin with reset_option_scanner(). Scan() also puts the
 * settings file and the two flags back to their defaults, but not start_port and start_baudrate,
 * which a test using them clears itself.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/options.h"
#include "support/test_helpers.h"

namespace {

// What a scan leaves behind. The tables fill it by position, so changing the order of the fields
// changes the meaning of every row.
struct StartState {
    std::string settings_file;
    bool debug_mode;
    bool gpib_probe;
    StartAction action;
};

/// Scans an argument list from a fresh start state.
StartState Scan(std::vector<std::string> args)
{
    // Results of an earlier scan would otherwise remain. gpib_probe starts as true because -x
    // switches it off.
    settings_file = "vantri.db";
    debug_mode = false;
    gpib_probe = true;
    reset_option_scanner();
    args.insert(args.begin(), "vantri");
    // Built only after the program name has been inserted, since that insertion moves the strings
    // the pointers refer to. args is a copy owned by this function and outlives the call below.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // Ends the list as main() receives it; the count passed below leaves this entry out.
    argv.push_back(nullptr);
    StartAction action = apply_options(static_cast<int>(args.size()), argv.data());
    return {settings_file, debug_mode, gpib_probe, action};
}

struct OptionCase {
    std::vector<std::string> args;
    StartState expected;
};

class OptionTable : public testing::TestWithParam<OptionCase> {};

TEST_P(OptionTable, AppliesOptionsAndTrailingFile)
{
    // Unknown options write a message. It is captured and dropped, since the table judges only the
    // resulting state.
    testing::internal::CaptureStderr();
    StartState got = Scan(GetParam().args);
    testing::internal::GetCapturedStderr();
    const StartState& want = GetParam().expected;
    EXPECT_EQ(got.settings_file, want.settings_file);
    EXPECT_EQ(got.debug_mode, want.debug_mode);
    EXPECT_EQ(got.gpib_probe, want.gpib_probe);
    EXPECT_EQ(got.action, want.action);
}

// Scanning ends at the first argument that is no option, so "-d" after "cfg.db" has no effect, and
// "--" makes even "-d" a file name. A trailing file wins over -f unless it is empty. Letters may
// share a dash, and the rest of a cluster after f is its value: "-xfa.db" is -x and the file a.db.
// Help and version end the scan: "-x -h" has gpib_probe off, "-h -x" still has it on.
INSTANTIATE_TEST_SUITE_P(
    Scanner, OptionTable,
    testing::Values(
        OptionCase{{}, {"vantri.db", false, true, StartAction::Run}},
        OptionCase{{"cfg.db"}, {"cfg.db", false, true, StartAction::Run}},
        OptionCase{{"-f", "a.db", "b.db"}, {"b.db", false, true, StartAction::Run}},
        OptionCase{{"cfg.db", "-d"}, {"cfg.db", false, true, StartAction::Run}},
        OptionCase{{"-dx"}, {"vantri.db", true, false, StartAction::Run}},
        OptionCase{{"-d", "-x"}, {"vantri.db", true, false, StartAction::Run}},
        OptionCase{{"-fa.db"}, {"a.db", false, true, StartAction::Run}},
        OptionCase{{"-xfa.db", "-d"}, {"a.db", true, false, StartAction::Run}},
        OptionCase{{"--", "-d"}, {"-d", false, true, StartAction::Run}},
        OptionCase{{"-"}, {"-", false, true, StartAction::Run}},
        OptionCase{{"-f"}, {"", false, true, StartAction::Run}},
        OptionCase{{"-f", "a.db", ""}, {"a.db", false, true, StartAction::Run}},
        OptionCase{{"-q", "-d"}, {"vantri.db", true, true, StartAction::Run}},
        OptionCase{{"-d:x"}, {"vantri.db", true, false, StartAction::Run}},
        OptionCase{{"-x", "-h"}, {"vantri.db", false, false, StartAction::Usage}},
        OptionCase{{"-h", "-x"}, {"vantri.db", false, true, StartAction::Usage}},
        OptionCase{{"--version"}, {"vantri.db", false, true, StartAction::Version}},
        OptionCase{{"-V", "-h"}, {"vantri.db", false, true, StartAction::Version}},
        OptionCase{{"-dV"}, {"vantri.db", true, true, StartAction::Version}},
        OptionCase{{"--help", "-V"}, {"vantri.db", false, true, StartAction::Usage}},
        OptionCase{{"--frobnicate", "-d", "cfg.db"}, {"cfg.db", true, true, StartAction::Run}},
        OptionCase{{"--", "--version"}, {"--version", false, true, StartAction::Run}}));

TEST(PortArgument, APortOnTheCommandLineIsOpenedAtStartAnyOtherArgumentIsTheSettingsFile)
{
    TempDir dir;
    const std::string notes = dir.file("notes.db");
    // The file must exist with some content, so that the row using it tests an existing regular
    // file.
    WriteFileBytes(notes, "x");
    struct Case {
        std::vector<std::string> args;
        std::string port, file;
        int baudrate;
        StartAction action;
    };
    // A device name counts as a port even if nothing is plugged in, but being under /dev is not
    // enough: /dev/shm/lab.db is a settings file. Likewise "com3" is a port and "computer.db" is
    // not, and the scheme may be in capitals. An argument after the port is the settings file. A
    // rate that is not a positive number, or one given without a port, fails.
    const Case cases[] = {
        {{"/dev/null"}, "/dev/null", "vantri.db", 0, StartAction::Run}, // a character device
        {{"/dev/ttyUSB9"}, "/dev/ttyUSB9", "vantri.db", 0, StartAction::Run}, // not plugged in
        {{"/dev/serial/by-id/usb-FTDI-if00-port0", "lab.db"},
         "/dev/serial/by-id/usb-FTDI-if00-port0", "lab.db", 0, StartAction::Run},
        {{"rfc2217://localhost:2000"}, "rfc2217://localhost:2000", "vantri.db", 0,
         StartAction::Run},
        {{"SOCKET://10.0.0.2:5025"}, "SOCKET://10.0.0.2:5025", "vantri.db", 0, StartAction::Run},
        {{"com3"}, "com3", "vantri.db", 0, StartAction::Run},
        {{"--baud", "57600", "/dev/null"}, "/dev/null", "vantri.db", 57600, StartAction::Run},
        {{"--baud=250000", "-f", "a.db", "/dev/null"}, "/dev/null", "a.db", 250000,
         StartAction::Run},
        {{"-b", "9600", "/dev/null"}, "/dev/null", "vantri.db", 9600, StartAction::Run},
        {{notes}, "", notes, 0, StartAction::Run},           // a file: the settings
        {{"/dev/shm/lab.db"}, "", "/dev/shm/lab.db", 0, StartAction::Run},
        {{"computer.db"}, "", "computer.db", 0, StartAction::Run},
        {{"--baud", "fast", "/dev/null"}, "", "vantri.db", 0, StartAction::Fail},
        {{"--baud", "-5", "/dev/null"}, "", "vantri.db", 0, StartAction::Fail},
        {{"--baud"}, "", "vantri.db", 0, StartAction::Fail},
        {{"--baud", "9600", "lab.db"}, "", "lab.db", 9600, StartAction::Fail}, // no port
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Scan() does not touch these two, so a port or rate from the row before would carry over.
        start_port.clear();
        start_baudrate = 0;
        testing::internal::CaptureStderr();
        const StartState got = Scan(c.args);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got.action, c.action);
        // A message must appear exactly when the start fails: silence on failure is as wrong as a
        // complaint on success.
        EXPECT_EQ(err.empty(), c.action != StartAction::Fail) << err;
        // After a failure there is no start to use the values, so the port, file and rate in those
        // rows are not compared.
        if (c.action != StartAction::Run)
            continue;
        EXPECT_EQ(start_port, c.port);
        EXPECT_EQ(got.settings_file, c.file);
        EXPECT_EQ(start_baudrate, c.baudrate);
    }
    // Cleared for the tests that run later in the same process.
    start_port.clear();
    start_baudrate = 0;
}

TEST(OptionScanner, ReportsUnknownLetterAndScansRestOfCluster)
{
    std::vector<std::string> args = {"./prog", "-qd", "-f"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    reset_option_scanner();
    testing::internal::CaptureStderr();
    // An unknown letter gives '?', and the next call goes on with the d in the same argument. The
    // argv here has no null at its end, so the count of 3 is its only bound.
    EXPECT_EQ(next_option(3, argv.data(), "df:hx"), '?');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "./prog: unknown option -q\n");
    EXPECT_EQ(next_option(3, argv.data(), "df:hx"), 'd');
    EXPECT_EQ(next_option(3, argv.data(), "df:hx"), 'f');
    // The f takes a value, but the arguments end there. The letter is still returned, with a null
    // argument for the caller to deal with.
    EXPECT_EQ(option_argument, nullptr);
    EXPECT_EQ(option_index, 4); // one past the end, as for a consumed value
    EXPECT_EQ(next_option(3, argv.data(), "df:hx"), -1);
}

TEST(OptionScanner, UnknownLongOptionIsOneMessage)
{
    std::vector<std::string> args = {"./prog", "--verbose", "-d"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    reset_option_scanner();
    testing::internal::CaptureStderr();
    EXPECT_EQ(next_option(3, argv.data(), "df:hxV"), '?');
    EXPECT_EQ(next_option(3, argv.data(), "df:hxV"), 'd');
    EXPECT_EQ(next_option(3, argv.data(), "df:hxV"), -1);
    // Collected over all three calls: the word is reported once as a whole, not letter by letter
    // as -v, -e and so on, and the -d behind it is still read.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "./prog: unknown option --verbose\n");
    // A long option the program does not take (not in optstring) is unknown too.
    reset_option_scanner();
    std::vector<std::string> only = {"./prog", "--version"};
    std::vector<char*> argv2 = {only[0].data(), only[1].data(), nullptr};
    testing::internal::CaptureStderr();
    // A long option counts only if its letter is in the option string: "dx" has no V, so --version
    // is unknown here.
    EXPECT_EQ(next_option(2, argv2.data(), "dx"), '?');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "./prog: unknown option --version\n");
}

TEST(Program, VersionPrintsNameAndVersionWithoutAWindowOrAFile)
{
    TempDir dir;
    for (auto args : {std::vector<std::string>{"--version"}, std::vector<std::string>{"-V"},
                      std::vector<std::string>{"-x", "-V", "other.db"}}) {
        // Without a display: a window could not even be tried.
        args.insert(args.begin(), {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", VANTRI_BIN});
        // The program runs in the empty temporary directory, where a settings file with a relative
        // name would be created and found by the checks below.
        ProcessResult r = RunProcess("/usr/bin/env", args, dir.path());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "vantri " VANTRI_VERSION "\n");
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(std::string(VANTRI_VERSION), "0.5.8");
    EXPECT_TRUE(ReadFileBytes(dir.file("vantri.db")).empty());
    EXPECT_TRUE(ReadFileBytes(dir.file("other.db")).empty());
}

TEST(Program, HelpPrintsUsageAndExitsZero)
{
    TempDir dir;
    for (auto args : {std::vector<std::string>{"vantri", "-h"},
                      std::vector<std::string>{"vantri", "-x", "-h"},
                      std::vector<std::string>{"vantri", "-h", "-x"}}) {
        // The list includes the program's own name as its first entry, so a real option starts at
        // the second.
        ProcessResult r = RunProcess(VANTRI_BIN, args, dir.path());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, usage_text);
        EXPECT_EQ(r.err, "");
    }
    // 36 is the length of this first line with its line feed, so only that line is compared and
    // the option list may grow.
    EXPECT_EQ(std::string(usage_text).substr(0, 36), "usage vantri [options] [configfile]\n");
    for (const char* listed : {"-V, --version", "-b N, --baud N", "PORT", "-h, --help"})
        EXPECT_NE(std::string(usage_text).find(listed), std::string::npos) << listed;
    // Nothing is created or saved by -h.
    EXPECT_TRUE(ReadFileBytes(dir.file("vantri.db")).empty());
}

TEST(Program, UnknownOptionMessageUsesProgramNameOnStandardError)
{
    TempDir dir;
    // The first entry differs from the path that is run, which shows that the message takes the
    // name as it was called, directory included. The -h ends the run with the usage text, and the
    // unknown option does not spoil the exit code.
    ProcessResult r = RunProcess(VANTRI_BIN, {"my/vantri-name", "-q", "-h"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "my/vantri-name: unknown option -q\n");
    EXPECT_EQ(r.out, usage_text);
}

} // namespace
