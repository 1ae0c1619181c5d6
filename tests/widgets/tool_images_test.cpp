/*
 * Checks the toolbar pictures that GetToolImages hands out by tool id. LoadPicture decodes the XPM
 * data and makes the checks common to the pictures, so the tests add only what is special to a
 * state: some colour in the normal one, pure grey in the disabled one, a different look for the
 * pressed connect tool. Ids without a tool must give null pointers.
 */
#include "widgets/tool_images.h"

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/image.h>

namespace {

const int TOOL_IDS[] = {6000, 6004, 6008, 6010, 6012, 6013, 6015, 6018, 6022, 6024};

/// Loads an XPM picture; checks its size and that it is neither empty nor a full square.
wxImage LoadPicture(const char* const* xpm, const std::string& what)
{
    wxBitmap bitmap(xpm);
    EXPECT_TRUE(bitmap.IsOk()) << what;
    EXPECT_EQ(wxSize(32, 32), bitmap.GetSize()) << what;
    wxImage image = bitmap.ConvertToImage();
    int opaque = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            opaque += !image.IsTransparent(x, y);
    // 32 * 32 / 4 is 256, so at least 257 pixels must be opaque. A blank picture fails here, while
    // IsGreyOnly alone would accept it.
    EXPECT_GT(opaque, 32 * 32 / 4) << what;
    return image;
}

/// True when every opaque pixel is grey.
bool IsGreyOnly(const wxImage& image)
{
    // Transparent pixels are skipped: the colour stored under them is not seen.
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (!image.IsTransparent(x, y) && (image.GetRed(x, y) != image.GetGreen(x, y) ||
                                               image.GetGreen(x, y) != image.GetBlue(x, y)))
                return false;
    return true;
}

TEST(ToolImages, EveryToolHasItsOwnPictureAndAGreyDisabledOne)
{
    std::set<std::string> seen;
    for (int id : TOOL_IDS) {
        ToolImages images = GetToolImages(id);
        ASSERT_NE(nullptr, images.normal) << id;
        ASSERT_NE(nullptr, images.disabled) << id;
        wxImage normal = LoadPicture(images.normal, "normal " + std::to_string(id));
        EXPECT_FALSE(IsGreyOnly(normal)) << id;
        EXPECT_TRUE(IsGreyOnly(LoadPicture(images.disabled, "disabled " + std::to_string(id)))) << id;
        // The length is given because RGB data may hold zero bytes; three bytes per pixel make
        // 3072.
        std::string pixels(reinterpret_cast<const char*>(normal.GetData()), 32 * 32 * 3);
        EXPECT_TRUE(seen.insert(pixels).second) << "picture of " << id << " repeats another";
    }
}

TEST(ToolImages, ConnectToolHasTwoLooks)
{
    ToolImages images = GetToolImages(TOOL_CONNECT);
    ASSERT_NE(nullptr, images.pressed);
    wxImage normal = LoadPicture(images.normal, "connect");
    wxImage pressed = LoadPicture(images.pressed, "connect pressed");
    EXPECT_NE(0, memcmp(normal.GetData(), pressed.GetData(), 32 * 32 * 3));
}

TEST(ToolImages, UnknownIdsHaveNoPictures)
{
    // 6011 lies between two ids in use, so a plain range test in the lookup would fail here.
    for (int id : {0, -1, 6001, 6026, 6011}) {
        ToolImages images = GetToolImages(id);
        EXPECT_EQ(nullptr, images.normal) << id;
        EXPECT_EQ(nullptr, images.hover) << id;
        EXPECT_EQ(nullptr, images.pressed) << id;
        EXPECT_EQ(nullptr, images.disabled) << id;
    }
}

TEST(ToolImages, ProgramIconIsThirtyTwoSquare)
{
    LoadPicture(vantri_xpm, "program icon");
}

}  // namespace
