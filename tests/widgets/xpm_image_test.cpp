/*
 * Compares the program's own XPM decoder with the one in wxWidgets, which serves as the reference.
 * ProgramPictures gathers the real pictures and ExpectSamePicture compares two decoded images
 * pixel by pixel; small hand-written pictures then cover named colours, two-character keys and
 * broken data. The last test checks that repeated requests for a bitmap share one decoded result.
 */
#include "widgets/xpm_image.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/colour.h>
#include <wx/log.h>

#include "widgets/led_images.h"
#include "widgets/tool_images.h"

namespace {

/// Every picture the main window shows at start.
std::vector<std::pair<std::string, const char* const*>> ProgramPictures()
{
    std::vector<std::pair<std::string, const char* const*>> pictures = {
        {"vantri", vantri_xpm},       {"led off", led_off_xpm},   {"led red", led_red_xpm},
        {"led green", led_green_xpm}, {"led yellow", led_yellow_xpm}};
    // The range also covers ids that have no tool; their null pointers are left out below, as are
    // states a tool has no picture for.
    for (int id = 6000; id < 6030; ++id) {
        const ToolImages tool = GetToolImages(id);
        const char* const* states[] = {tool.normal, tool.hover, tool.pressed, tool.disabled};
        for (int state = 0; state < 4; ++state)
            if (states[state])
                pictures.push_back({"tool " + std::to_string(id) + " state " +
                                        std::to_string(state),
                                    states[state]});
    }
    return pictures;
}

/// Same size, same transparent pixels, same colour on every opaque pixel.
void ExpectSamePicture(const wxImage& expected, const wxImage& actual, const std::string& what)
{
    // A failed ASSERT returns from this helper only. The calling test goes on, so one bad picture
    // does not hide the others.
    ASSERT_TRUE(expected.IsOk()) << what;
    ASSERT_TRUE(actual.IsOk()) << what;
    ASSERT_EQ(expected.GetSize(), actual.GetSize()) << what;
    int differences = 0;
    for (int y = 0; y < expected.GetHeight(); ++y)
        for (int x = 0; x < expected.GetWidth(); ++x) {
            // Where both images are transparent the stored colours are not compared, so the
            // decoders may use different mask colours.
            const bool clear = expected.IsTransparent(x, y);
            if (clear != actual.IsTransparent(x, y))
                ++differences;
            else if (!clear && (expected.GetRed(x, y) != actual.GetRed(x, y) ||
                                expected.GetGreen(x, y) != actual.GetGreen(x, y) ||
                                expected.GetBlue(x, y) != actual.GetBlue(x, y)))
                ++differences;
        }
    // Differences are counted first, so a wrong picture gives one failure and not one for each
    // pixel.
    EXPECT_EQ(0, differences) << what;
}

}  // namespace

TEST(XpmImage, DecodesEveryProgramPictureAsTheToolkitDoes)
{
    const auto pictures = ProgramPictures();
    // Keeps the loop below from passing on a nearly empty list. Five fixed pictures and two for
    // each of ten tools already make 25.
    ASSERT_GT(pictures.size(), 20u); // ten tools with two to four pictures each
    for (const auto& [name, xpm] : pictures) {
        ExpectSamePicture(wxImage(xpm), DecodeXpm(xpm), name);
        // Through the bitmap the windows draw: the mask survives the conversion.
        ExpectSamePicture(wxImage(xpm), XpmBitmap(xpm).ConvertToImage(), name + " (bitmap)");
    }
}

TEST(XpmImage, OtherColourFormsGoThroughTheToolkit)
{
    // Named colours, two characters per pixel and a "None" key of two characters.
    static const char* const named[] = {"3 2 3 2", "aa c red", "bb c #0000FF", "..  c None",
                                        "aabb..", "..bbaa"};
    ExpectSamePicture(wxImage(named), DecodeXpm(named), "named colour");
    const wxImage image = DecodeXpm(named);
    EXPECT_EQ(255, image.GetRed(0, 0));
    EXPECT_EQ(255, image.GetBlue(1, 0));
    EXPECT_TRUE(image.IsTransparent(2, 0));
}

TEST(XpmImage, TwoCharacterKeysSharingTheirFirstCharacter)
{
    // The key "a" begins three of the four colours, so a lookup must use both characters. The
    // first row reads aa, ab, ba: red, green, blue. The second reads a., ab, aa: clear, green,
    // red.
    static const char* const keys[] = {"3 2 4 2",     "aa c #FF0000", "ab c #00FF00",
                                       "ba c #0000FF", "a. c None",    "aaabba",
                                       "a.abaa"};
    const wxImage image = DecodeXpm(keys);
    ExpectSamePicture(wxImage(keys), image, "two-character keys");
    // Needed although the helper checks the same: its ASSERT does not end this test, and the
    // pixels are read next.
    ASSERT_TRUE(image.IsOk());
    auto rgb = [&](int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    };
    EXPECT_EQ(wxColour(255, 0, 0), rgb(0, 0));
    EXPECT_EQ(wxColour(0, 255, 0), rgb(1, 0));
    EXPECT_EQ(wxColour(0, 0, 255), rgb(2, 0));
    EXPECT_EQ(wxColour(0, 255, 0), rgb(1, 1));
    EXPECT_TRUE(image.IsTransparent(0, 1));
    EXPECT_FALSE(image.IsTransparent(1, 1));
}

TEST(XpmImage, BrokenDataGivesNoPicture)
{
    static const char* const badHeader[] = {"0 0 1 1", "a c #000000"};
    static const char* const unknownPixel[] = {"2 1 1 1", "a c #000000", "ab"};
    static const char* const shortRow[] = {"3 1 1 1", "a c #000000", "a"};
    // The row splits into "aa" and "ab": the second key starts like a known one and differs only
    // in its last character. The next picture has "ba", which differs in the first.
    static const char* const unknownSecond[] = {"2 1 1 2", "aa c #000000", "aaab"};
    static const char* const unknownFirst[] = {"2 1 1 2", "aa c #000000", "aaba"};
    const std::pair<const char*, const char* const*> cases[] = {
        {"empty size", badHeader},
        {"unknown pixel", unknownPixel},
        {"short row", shortRow},
        {"unknown second character", unknownSecond},
        {"unknown first character", unknownFirst}};
    for (const auto& [what, xpm] : cases) {
        // Silences wxWidgets logging until the end of this loop pass only.
        wxLogNull quiet; // the toolkit's decoder complains about what it cannot read
        EXPECT_FALSE(DecodeXpm(xpm).IsOk()) << what;
    }
    EXPECT_FALSE(XpmBitmap(nullptr).IsOk());
    EXPECT_FALSE(XpmIcon(nullptr).IsOk());
}

TEST(XpmImage, DecodesEachPictureOnce)
{
    const wxBitmap first = XpmBitmap(led_green_xpm);
    const wxBitmap second = XpmBitmap(led_green_xpm);
    // IsSameAs compares the shared data pointer, not the pixels, so two equal but separate decodes
    // would fail.
    EXPECT_TRUE(first.IsSameAs(second)); // the same shared data, not a second decode
    // Shows that the sharing goes by picture; one bitmap returned for everything would pass the
    // check above.
    EXPECT_FALSE(first.IsSameAs(XpmBitmap(led_red_xpm)));
}
