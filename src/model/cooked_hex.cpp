/*
 * Turns a typed line into the bytes to send. The text overload first narrows each character to one
 * byte through ConsoleLineBytes, and both it and the C string overload end in the single
 * left-to-right scan over std::string.
 */
#include "model/cooked_hex.h"

namespace {

bool IsHexDigit(unsigned char b)
{
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}

unsigned HexValue(unsigned char b)
{
    // Masking with 0x4F folds lower case onto upper: 'a' (0x61) becomes 0x41, and less 0x37 gives
    // 10. Valid only for bytes IsHexDigit accepts.
    return (b <= '9') ? b - 0x30u : (b & 0x4Fu) - 0x37u;
}

} // namespace

std::string DecodeCookedHex(const std::string& line, bool* kept_dollar)
{
    std::string out;
    out.reserve(line.size());
    bool kept = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '$') {
            out.push_back(line[i]);
            continue;
        }
        // Tested before the hex case, so "$$41" gives the text "$41".
        if (i + 1 < line.size() && line[i + 1] == '$') {
            out.push_back('$');
            ++i;
        } else if (i + 2 < line.size() && IsHexDigit(static_cast<unsigned char>(line[i + 1]))
                   && IsHexDigit(static_cast<unsigned char>(line[i + 2]))) {
            out.push_back(static_cast<char>(HexValue(static_cast<unsigned char>(line[i + 1])) * 16
                                            + HexValue(static_cast<unsigned char>(line[i + 2]))));
            i += 2;
        } else {
            // Not an escape: "cost $5" goes out as typed.
            out.push_back('$');
            // Only the '$' is consumed, so what follows is scanned afresh: "$5$41" gives "$5A".
            kept = true;
        }
    }
    if (kept_dollar)
        *kept_dollar = kept;
    return out;
}

std::string DecodeCookedHex(const wxString& line, bool* kept_dollar)
{
    return DecodeCookedHex(ConsoleLineBytes(line), kept_dollar);
}

std::string DecodeCookedHex(const char* line, bool* kept_dollar)
{
    // A null pointer counts as an empty line.
    return DecodeCookedHex(std::string(line ? line : ""), kept_dollar);
}

std::string ConsoleLineBytes(const wxString& line)
{
    std::string bytes;
    bytes.reserve(line.length());
    for (wxUniChar c : line) {
        wxUint32 code = c.GetValue();
        bytes.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
    }
    return bytes;
}
