// The numbers the chart takes from received lines.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "views/chart_numbers.h"

namespace {

std::vector<double> Numbers(const std::string& line)
{
    std::vector<double> out;
    NumbersInLine(line.data(), line.data() + line.size(), out);
    return out;
}

TEST(ChartNumbers, FindsEveryNumberOfALine)
{
    const struct {
        const char* line;
        std::vector<double> numbers;
    } cases[] = {
        {"+1.2E+00,3.4", {1.2, 3.4}},
        {"-5", {-5}},
        {"  42  ", {42}},
        {"0.5 .25 5. -.75", {0.5, 0.25, 5.0, -0.75}},
        {"1e3 2E-2 -3.5e+1", {1000, 0.02, -35}},
        {"+9.9E37", {9.9e37}},                    // SCPI's overflow reading is a number
        {"1e 2e+ 3E-", {1, 2, 3}},                // an exponent without digits is no exponent
        {"V=1.5;I=-0.25", {1.5, -0.25}},
        {"12.5V 3A", {12.5, 3}},                  // units after a number
        {"CH1: 7", {7}},                          // a digit inside a word is no number
        {"abc12 x_3 v2.5", {}},
        {"inf -inf nan NaN +INF infinity", {}},   // not numbers
        {"1e999 -1e999 2", {2}},                  // too large for a double: skipped
        {"1e-400", {0}},                          // too small: zero
        {"no numbers here", {}},
        {"", {}},
        {"+ - . +. -.e5 e5", {}},
        {"1.2.3", {1.2}},
        {"3-4", {3, 4}},
        {"\xC2\xB5" "5 \xC2\xB0" "20", {}},       // after a non-ASCII letter
        {"(1.5) [2] {3}", {1.5, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Numbers(c.line), c.numbers) << "\"" << c.line << "\"";
}

TEST(ChartNumbers, PicksEveryNumberTheFirstOrOneField)
{
    const std::string line = "CH1, +1.5E+00 V; -2 ,,3.25\t4 x";
    const struct {
        NumberPick pick;
        std::vector<double> values;
    } cases[] = {
        {{NumberPick::every_number, 1}, {1.5, -2, 3.25, 4}},
        {{NumberPick::first_only, 1}, {1.5}},
        {{NumberPick::one_field, 1}, {}},     // "CH1," holds none
        {{NumberPick::one_field, 2}, {1.5}},  // "+1.5E+00"
        {{NumberPick::one_field, 3}, {}},     // "V;"
        {{NumberPick::one_field, 4}, {-2}},
        {{NumberPick::one_field, 5}, {3.25}}, // separators in a row count as one
        {{NumberPick::one_field, 6}, {4}},
        {{NumberPick::one_field, 8}, {}},     // beyond the last field
        {{NumberPick::one_field, 0}, {}},
    };
    for (const auto& c : cases) {
        std::vector<double> out = {99};
        PickNumbers(line.data(), line.data() + line.size(), c.pick, out);
        EXPECT_EQ(out, c.values) << "mode " << c.pick.mode << " field " << c.pick.field;
    }
}

/// Lines fed in pieces: (bytes, arrival ms) in, (ms, values) out.
TEST(ChartNumbers, LinesAcrossReadsTakeTheTimeOfTheirEnd)
{
    const struct {
        const char* name;
        std::vector<std::pair<std::string, int64_t>> pieces;
        std::vector<LineNumbers::Line> lines;
    } cases[] = {
        {"one piece", {{"1.5\r\n", 10}}, {{10, {1.5}}}},
        {"split number", {{"+1.2", 10}, {"5E+0", 20}, {"1,3\n", 30}}, {{30, {12.5, 3}}}},
        {"end split from CR LF", {{"7\r", 10}, {"\n8\n", 20}}, {{10, {7}}, {20, {8}}}},
        {"LF CR and lone CR", {{"1\n\r2\r3", 10}, {"\n", 40}}, {{10, {1}}, {10, {2}}, {40, {3}}}},
        {"lines without numbers", {{"OK\r\nready\n\n-1\n", 5}}, {{5, {-1}}}},
        {"no end yet", {{"4.5", 10}, {"6", 20}}, {}},
        {"several in one read", {{"1,2\n3\n", 9}}, {{9, {1, 2}}, {9, {3}}}},
    };
    for (const auto& c : cases) {
        LineNumbers numbers;
        std::vector<LineNumbers::Line> lines;
        for (const auto& piece : c.pieces)
            numbers.Feed(piece.first.data(), piece.first.size(), piece.second, lines);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].ms, c.lines[i].ms) << c.name << " line " << i;
            EXPECT_EQ(lines[i].values, c.lines[i].values) << c.name << " line " << i;
        }
    }
}

TEST(ChartNumbers, AnOverlongLineGivesNothingAndTheNextIsRead)
{
    LineNumbers numbers;
    std::vector<LineNumbers::Line> lines;
    const std::string noise(5000, '7'); // no line end for 5000 bytes: not a reading
    numbers.Feed("1,", 2, 1, lines);
    numbers.Feed(noise.data(), noise.size(), 2, lines);
    numbers.Feed("\n2.5\n", 5, 3, lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].values, std::vector<double>{2.5});
    // The pick applies from the next line on; Clear drops a line begun.
    numbers.SetPick({NumberPick::first_only, 1});
    numbers.Feed("9", 1, 4, lines);
    numbers.Clear();
    numbers.Feed("1 2\n", 4, 5, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].values, std::vector<double>{1});
}

/// Only the answers to polls: a poll goes out at a time, and the first line begun by bytes
/// that arrived at or after it is its answer. Steps: a poll ("P", at ms) or bytes at ms.
TEST(ChartNumbers, OnlyTheLinesThatAnswerAPollAreCharted)
{
    struct Step {
        bool poll;
        std::string bytes;
        int64_t ms;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<LineNumbers::Line> lines;
    } cases[] = {
        {"identification, then a poll's answer",
         {{false, "VANTRI,Simulated Instrument,0,1.0\r\n", 5},
          {true, "", 10},
          {false, "+5.000000E+00\r\n", 12}},
         {{12, {5}}}},
        {"an answer in pieces, CR LF split",
         {{true, "", 10}, {false, "+1.2", 11}, {false, "5E+00\r", 12}, {false, "\n7\n", 13}},
         {{12, {1.25}}}},
        {"a line begun before the poll is not its answer",
         {{false, "3,", 5}, {true, "", 10}, {false, "4\n", 11}, {false, "6\n", 12}},
         {{12, {6}}}},
        {"bytes that arrived before the poll, handed over after it",
         {{true, "", 10}, {false, "1\n", 9}, {false, "2\n", 10}},
         {{10, {2}}}},
        {"an answer without numbers uses up the poll",
         {{true, "", 10}, {false, "ERR\n", 11}, {false, "8\n", 12}},
         {}},
        {"each poll one answer",
         {{true, "", 10}, {false, "1\n", 11}, {true, "", 20}, {false, "2\n3\n", 21}},
         {{11, {1}}, {21, {2}}}},
    };
    for (const auto& c : cases) {
        LineNumbers numbers;
        numbers.SetAnswersOnly(true);
        std::vector<LineNumbers::Line> lines;
        for (const Step& step : c.steps) {
            if (step.poll)
                numbers.ExpectAnswer(step.ms);
            else
                numbers.Feed(step.bytes.data(), step.bytes.size(), step.ms, lines);
        }
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].ms, c.lines[i].ms) << c.name << " line " << i;
            EXPECT_EQ(lines[i].values, c.lines[i].values) << c.name << " line " << i;
        }
    }
    // Off, every line counts, polls or not.
    LineNumbers every;
    std::vector<LineNumbers::Line> lines;
    every.ExpectAnswer(10);
    const std::string both = "VANTRI,Simulated Instrument,0,1.0\r\n+5.0\r\n";
    every.Feed(both.data(), both.size(), 11, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].values, (std::vector<double>{0, 1.0}));
}

} // namespace
