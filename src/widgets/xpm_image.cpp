/*
 * Turns XPM text arrays into wxWidgets images, bitmaps and icons. A direct decoder handles
 * pictures with one or two characters per pixel and plain hexadecimal or None colours; whatever it
 * refuses goes to wxImage's own XPM reader. Bitmaps are kept in a map keyed by the array's
 * address, which icons draw on too, and a wxModule empties that map at shutdown. Asking for the
 * size reads just the header and touches neither decoder nor map.
 */
#include "widgets/xpm_image.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <wx/module.h>

namespace {

/// Value of a hexadecimal digit, or -1.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct Colour {
    unsigned char rgb[3] = {0, 0, 0};
    bool transparent = false;
};

/// Reads the colour of one colour-table line after its pixel characters: " c #RRGGBB" or
/// " c None"; false for anything else (named colours, other visuals).
bool ParseColour(const char* text, Colour& colour)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    // Only a line whose first key is c is taken; one that starts with another key, such as a
    // symbolic name, makes the whole picture fall back to the toolkit.
    if (text[0] != 'c' || (text[1] != ' ' && text[1] != '\t'))
        return false;
    text += 2;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (std::strcmp(text, "None") == 0 || std::strcmp(text, "none") == 0) {
        colour.transparent = true;
        return true;
    }
    // The length must be exactly 7, so further keys after the colour, or 12-digit colours, are
    // refused as well.
    if (text[0] != '#' || std::strlen(text) != 7)
        return false;
    for (int i = 0; i < 3; ++i) {
        const int high = HexDigit(text[1 + 2 * i]);
        const int low = HexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0)
            return false;
        // For "#FF8000" the pairs FF, 80 and 00 give 255, 128 and 0.
        colour.rgb[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

/// A colour that no opaque pixel of the table has, for the mask.
std::array<unsigned char, 3> FreeColour(const std::vector<Colour>& table)
{
    // Candidates start at 255, 0, 255, then 254, 0, 255; after 256 steps green rises to 1.
    // Transparent entries are skipped because their rgb is never drawn.
    for (int candidate = 0; candidate < 256 * 256; ++candidate) {
        const std::array<unsigned char, 3> rgb{static_cast<unsigned char>(255 - candidate % 256),
                                               static_cast<unsigned char>(candidate / 256), 255};
        bool used = false;
        for (const Colour& c : table)
            if (!c.transparent && c.rgb[0] == rgb[0] && c.rgb[1] == rgb[1] && c.rgb[2] == rgb[2])
                used = true;
        if (!used)
            return rgb;
    }
    // Reached only when the table uses all 65536 candidates.
    return {255, 0, 255};
}

/// The direct decoder; false when the data needs the toolkit's decoder.
bool DecodeSimple(const char* const* xpm, wxImage& image)
{
    int width = 0, height = 0, colours = 0, perPixel = 0;
    char* end = nullptr;
    const char* header = xpm[0];
    // Each strtol goes on where the last one stopped. A missing number reads as 0, which the check
    // below refuses.
    width = static_cast<int>(std::strtol(header, &end, 10));
    height = static_cast<int>(std::strtol(end, &end, 10));
    colours = static_cast<int>(std::strtol(end, &end, 10));
    perPixel = static_cast<int>(std::strtol(end, &end, 10));
    if (width <= 0 || height <= 0 || colours <= 0 || perPixel < 1 || perPixel > 2)
        return false;

    // Pixel characters to colour-table index: one or two characters form the key. The
    // second character's tables are made only for first characters the colours use (a
    // table for every pair would be filled anew for each picture).
    std::vector<int> index(256, -1);
    std::vector<std::array<int, 256>> second;
    std::vector<Colour> table(colours);
    for (int i = 0; i < colours; ++i) {
        const char* line = xpm[1 + i];
        if (!line || std::strlen(line) < static_cast<size_t>(perPixel))
            return false;
        if (!ParseColour(line + perPixel, table[i]))
            return false;
        const unsigned char first = static_cast<unsigned char>(line[0]);
        if (perPixel == 1) {
            index[first] = i;
            continue;
        }
        if (index[first] < 0) {
            index[first] = static_cast<int>(second.size());
            second.emplace_back();
            second.back().fill(-1);
        }
        second[index[first]][static_cast<unsigned char>(line[1])] = i;
    }

    bool anyTransparent = false;
    for (const Colour& c : table)
        anyTransparent = anyTransparent || c.transparent;
    const auto mask = FreeColour(table);

    image.Create(width, height, false);
    unsigned char* out = image.GetData();
    for (int y = 0; y < height; ++y) {
        const char* row = xpm[1 + colours + y];
        // Checked before the pixels are read, so the loop cannot run past the end of a short row;
        // extra characters in a long one are ignored.
        if (!row || std::strlen(row) < static_cast<size_t>(width * perPixel))
            return false;
        for (int x = 0; x < width; ++x, row += perPixel) {
            int colour = index[static_cast<unsigned char>(row[0])];
            if (perPixel == 2 && colour >= 0)
                colour = second[colour][static_cast<unsigned char>(row[1])];
            // The image is already partly filled here; the caller replaces it with the toolkit's
            // result.
            if (colour < 0)
                return false;
            const unsigned char* rgb =
                table[colour].transparent ? mask.data() : table[colour].rgb;
            *out++ = rgb[0];
            *out++ = rgb[1];
            *out++ = rgb[2];
        }
    }
    if (anyTransparent)
        image.SetMaskColour(mask[0], mask[1], mask[2]);
    return true;
}

/// Decoded pictures by their data; emptied when the toolkit shuts down.
std::map<const char* const*, wxBitmap>& Decoded()
{
    // The key is the pointer, not the text, so an array must stay in place and unchanged while its
    // entry exists.
    static std::map<const char* const*, wxBitmap> decoded;
    return decoded;
}

/// Lets the shared pictures go before the toolkit does.
class XpmCacheModule : public wxModule {
public:
    // Returning false would make the toolkit's start-up fail.
    bool OnInit() override { return true; }
    // Left to the static map's own destructor, the bitmaps would be freed only after the toolkit
    // has shut down.
    void OnExit() override { Decoded().clear(); }

private:
    wxDECLARE_DYNAMIC_CLASS(XpmCacheModule);
};

// Registers the class with wxWidgets' run-time type information, through which the toolkit finds
// and creates its modules; nothing here creates one by hand.
wxIMPLEMENT_DYNAMIC_CLASS(XpmCacheModule, wxModule);

}  // namespace

wxImage DecodeXpm(const char* const* xpm)
{
    wxImage image;
    if (!xpm || !xpm[0])
        return image;
    if (!DecodeSimple(xpm, image))
        image = wxImage(xpm);
    return image;
}

wxBitmap XpmBitmap(const char* const* xpm)
{
    auto& decoded = Decoded();
    if (!xpm)
        return wxBitmap();
    auto found = decoded.find(xpm);
    if (found != decoded.end())
        return found->second;
    const wxImage image = DecodeXpm(xpm);
    const wxBitmap bitmap = image.IsOk() ? wxBitmap(image) : wxBitmap();
    // A picture that failed to decode is stored too, as a bitmap that is not Ok, so it is not
    // tried again at each call.
    decoded.emplace(xpm, bitmap);
    return bitmap;
}

wxSize XpmSize(const char* const* xpm)
{
    if (!xpm || !xpm[0])
        return wxSize(0, 0);
    char* end = nullptr;
    const long width = std::strtol(xpm[0], &end, 10);
    const long height = std::strtol(end, &end, 10);
    if (width <= 0 || height <= 0)
        return wxSize(0, 0);
    return wxSize(static_cast<int>(width), static_cast<int>(height));
}

wxIcon XpmIcon(const char* const* xpm)
{
    wxIcon icon;
    const wxBitmap bitmap = XpmBitmap(xpm);
    if (bitmap.IsOk())
        icon.CopyFromBitmap(bitmap);
    return icon;
}
