/*
 * Puts a GPIB instrument's addresses and timeout code into short text.
 */
#include "io/gpib_settings.h"

#include <cstdio>

const char* GpibTimeoutName(int code)
{
    static const char* const names[GPIB_TIMEOUT_CODES] = {
        "None", "10us",  "30us",  "100us", "300us", "1ms", "3ms",  "10ms", "30ms",
        "100ms", "300ms", "1s",   "3s",    "10s",   "30s", "100s", "300s", "1000s"};
    // A negative code wraps to a huge unsigned value, so one comparison covers both ends: -1 and
    // 18 both give "1000s".
    unsigned index = static_cast<unsigned>(code);
    return names[index < GPIB_TIMEOUT_CODES ? index : GPIB_TIMEOUT_CODES - 1];
}

std::string GpibSettings::Text() const
{
    char text[64];
    std::snprintf(text, sizeof text, "Adr: (%i,%i) to:%s", adr1, adr2, GpibTimeoutName(timeout));
    return text;
}
