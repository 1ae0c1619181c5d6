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
    bool usage;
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
    bool go_on = apply_options(static_cast<int>(args.size()), argv.data());
    return {settings_file, debug_mode, gpib_probe, !go_on};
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
    EXPECT_EQ(got.usage, want.usage);
}

INSTANTIATE_TEST_SUITE_P(
    Scanner, OptionTable,
    testing::Values(
        OptionCase{{}, {"vantri.db", false, true, false}},
        OptionCase{{"cfg.db"}, {"cfg.db", false, true, false}},
        OptionCase{{"-f", "a.db", "b.db"}, {"b.db", false, true, false}},
        OptionCase{{"cfg.db", "-d"}, {"cfg.db", false, true, false}},
        OptionCase{{"-dx"}, {"vantri.db", true, false, false}},
        OptionCase{{"-d", "-x"}, {"vantri.db", true, false, false}},
        OptionCase{{"-fa.db"}, {"a.db", false, true, false}},
        OptionCase{{"-xfa.db", "-d"}, {"a.db", true, false, false}},
        OptionCase{{"--", "-d"}, {"-d", false, true, false}},
        OptionCase{{"-"}, {"-", false, true, false}},
        OptionCase{{"-f"}, {"", false, true, false}},
        OptionCase{{"-f", "a.db", ""}, {"a.db", false, true, false}},
        OptionCase{{"-q", "-d"}, {"vantri.db", true, true, false}},
        OptionCase{{"-d:x"}, {"vantri.db", true, false, false}},
        OptionCase{{"-x", "-h"}, {"vantri.db", false, false, true}},
        OptionCase{{"-h", "-x"}, {"vantri.db", false, true, true}}));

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
