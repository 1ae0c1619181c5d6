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
        // Not UTF-8 (stored by another program): the bytes go out as they are.
        {"caf\xE9", "caf\xE9"},
        {"VOLT 5\xB5V", "VOLT 5\xB5V"},
        {"$41\xFF$$", "A\xFF$"},
        {"\xC3", "\xC3"}, // a sequence cut short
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

TEST(Macro, TextThatIsNotUtf8IsShownAndEditedAsTheBytesItSends)
{
    EXPECT_EQ(MacroMenuLabel(0, {"", "caf\xE9"}), wxString::FromUTF8("&1 caf\xC3\xA9\tCtrl+1"));
    EXPECT_EQ(MacroMenuLabel(1, {"\xB5V", "x"}), wxString::FromUTF8("&2 \xC2\xB5V\tCtrl+2"));
    for (const std::string stored : {"caf\xE9", "VOLT 5\xB5V$0D", "\xFF\xFE"}) {
        SCOPED_TRACE(stored);
        // Shown in the macros page, then kept as UTF-8 by it: the same bytes go out.
        const wxString shown = StoredText(stored);
        const wxScopedCharBuffer edited = shown.utf8_str();
        EXPECT_EQ(MacroBytes({"", std::string(edited.data(), edited.length())}),
                  MacroBytes({"", stored}));
    }
    EXPECT_EQ(StoredText(""), "");
    EXPECT_EQ(StoredText("plain"), "plain");
}

} // namespace
