#include "model/cooked_hex.h"

namespace {

bool IsHexDigit(unsigned char b)
{
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}

unsigned HexValue(unsigned char b)
{
    return (b <= '9') ? b - 0x30u : (b & 0x4Fu) - 0x37u;
}

} // namespace

std::string DecodeCookedHex(const std::string& line)
{
    std::string out;
    out.reserve(line.size());
    int state = 0;
    unsigned value = 0;
    for (char ch : line) {
        unsigned char b = static_cast<unsigned char>(ch);
        switch (state) {
        case 0:
            if (b == '$')
                state = 1;
            else
                out.push_back(ch);
            break;
        case 1:
            if (b == '$') {
                out.push_back('$');
                state = 0;
            } else if (IsHexDigit(b)) {
                value = HexValue(b);
                state = 2;
            } else {
                state = 0;
            }
            break;
        default:
            if (IsHexDigit(b))
                value = (value * 16 + HexValue(b)) & 0xFF;
            out.push_back(static_cast<char>(value));
            state = 0;
            break;
        }
    }
    return out;
}

std::string DecodeCookedHex(const wxString& line)
{
    return DecodeCookedHex(ConsoleLineBytes(line));
}

std::string DecodeCookedHex(const char* line)
{
    return DecodeCookedHex(std::string(line ? line : ""));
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
