#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/options.h"
#include "support/test_helpers.h"

namespace {

struct StartState {
    std::string settings_file;
    bool debug_mode;
    bool gpib_probe;
    StartAction action;
};

/// Scans an argument list from a fresh start state.
StartState Scan(std::vector<std::string> args)
{
    settings_file = "vantri.db";
    debug_mode = false;
    gpib_probe = true;
    reset_option_scanner();
    args.insert(args.begin(), "vantri");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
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
    testing::internal::CaptureStderr();
    StartState got = Scan(GetParam().args);
    testing::internal::GetCapturedStderr();
    const StartState& want = GetParam().expected;
    EXPECT_EQ(got.settings_file, want.settings_file);
    EXPECT_EQ(got.debug_mode, want.debug_mode);
    EXPECT_EQ(got.gpib_probe, want.gpib_probe);
    EXPECT_EQ(got.action, want.action);
}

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

TEST(OptionScanner, ReportsUnknownLetterAndScansRestOfCluster)
{
    std::vector<std::string> args = {"./prog", "-qd", "-f"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    reset_option_scanner();
    testing::internal::CaptureStderr();
    EXPECT_EQ(next_option(3, argv.data(), "df:hx"), '?');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "./prog: unknown option -q\n");
    EXPECT_EQ(next_option(3, argv.data(), "df:hx"), 'd');
    EXPECT_EQ(next_option(3, argv.data(), "df:hx"), 'f');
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
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "./prog: unknown option --verbose\n");
    // A long option the program does not take (not in optstring) is unknown too.
    reset_option_scanner();
    std::vector<std::string> only = {"./prog", "--version"};
    std::vector<char*> argv2 = {only[0].data(), only[1].data(), nullptr};
    testing::internal::CaptureStderr();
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
        ProcessResult r = RunProcess(VANTRI_BIN, args, dir.path());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, usage_text);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(std::string(usage_text).substr(0, 36), "usage vantri [options] [configfile]\n");
    // Nothing is created or saved by -h.
    EXPECT_TRUE(ReadFileBytes(dir.file("vantri.db")).empty());
}

TEST(Program, UnknownOptionMessageUsesProgramNameOnStandardError)
{
    TempDir dir;
    ProcessResult r = RunProcess(VANTRI_BIN, {"my/vantri-name", "-q", "-h"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "my/vantri-name: unknown option -q\n");
    EXPECT_EQ(r.out, usage_text);
}

} // namespace
