// What a macro slot sends and how the Macros menu names it.
#include <gtest/gtest.h>

#include <string>

#include "model/macro.h"

namespace {

struct BytesCase {
    const char* text; ///< as typed (UTF-8)
    std::string bytes;
};

TEST(Macro, BytesDecodeTheEscapesOfTheText)
{
    const BytesCase cases[] = {
        {"*IDN?", "*IDN?"},
        {"$FF$00$7f", std::string("\xFF\x00\x7F", 3)},
        {"cost $$5", "cost $5"},
        {"\xC3\xBF", "\xFF"},            // a character up to U+00FF is its byte
        {"\xE2\x82\xAC", "?"},           // others cannot be sent
        {"two\nlines", "two\nlines"},
        {"", ""},
    };
    for (const BytesCase& c : cases)
        EXPECT_EQ(MacroBytes({"", c.text}), c.bytes) << c.text;
}

TEST(Macro, MenuLabelsNumberTheSlotAndKeepTheNameLiteral)
{
    EXPECT_EQ(MacroMenuLabel(0, {"Identify", "*IDN?"}), "&1 Identify\tCtrl+1");
    EXPECT_EQ(MacroMenuLabel(8, {"", "MEAS?"}), "&9 MEAS?\tCtrl+9"); // the text stands in
    EXPECT_EQ(MacroMenuLabel(3, {"R&D\tnow\nthen", "x"}), "&4 R&&D now then\tCtrl+4");
    EXPECT_EQ(MacroMenuLabel(4, {"", ""}), "&5 (empty)\tCtrl+5");
    EXPECT_FALSE(Macro().IsUsed());
    EXPECT_TRUE((Macro{"", "x"}.IsUsed()));
    EXPECT_TRUE((Macro{"x", ""}.IsUsed()));
    const wxString longName = MacroMenuLabel(1, {std::string(100, 'x'), "x"});
    EXPECT_LT(longName.length(), 60u);
    EXPECT_TRUE(longName.EndsWith(wxString::FromUTF8("\xE2\x80\xA6\tCtrl+2"))) << longName;
}

} // namespace
