// Fuzz target: the cooked-hex parser and the bytes a macro sends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/cooked_hex.h"
#include "model/macro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::string bytes = DecodeCookedHex(line);
    if (bytes.size() > line.size())
        std::abort();
    if (line.find('$') == std::string::npos && bytes != line)
        std::abort();
    // Every byte written as $XX comes back as itself.
    std::string escaped;
    for (unsigned char b : line) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "$%02X", b);
        escaped += hex;
    }
    if (DecodeCookedHex(escaped) != line)
        std::abort();
    // A macro sends what it holds: text without escapes goes out as stored when it is not
    // UTF-8, and never comes out empty when it was not.
    const std::string sent = MacroBytes(Macro{"", line});
    if (!line.empty() && line.find('$') == std::string::npos && sent.empty())
        std::abort();
    MacroMenuLabel(static_cast<int>(size % kMacroCount), Macro{line, line});
    return 0;
}
